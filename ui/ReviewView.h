#pragma once

// A Review laid out to be looked at rather than read: the lead sentence first, the target tables
// as a table (目标表, 现有行数, 将导入行数; sorted by a click on a header, the totals staying at
// the bottom), the notes, and the findings as a list, each marked with the style's error or warning
// icon. The confirmation before a run and the check's window show it. GUI thread only.

#include "migration/check/Review.h"

#include <QWidget>

class QDialogButtonBox;

namespace qkq::ui {

class ReviewView : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewView(const Review &review, QWidget *parent = nullptr);

    // The review as the command line prints it (reviewText).
    QString text() const;

private:
    QString text_;
};

// Adds 复制 to `buttons`, which puts `view`'s text on the clipboard and leaves the dialog open.
void addCopyButton(QDialogButtonBox &buttons, const ReviewView &view);

} // namespace qkq::ui
