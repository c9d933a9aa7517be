#pragma once

// What a dialog of the window says, for tests that answer its dialogs without showing them: a
// message box's text, or the confirmation's review as the command line prints it.

#include "ui/ConfirmationDialog.h"

#include <QMessageBox>

namespace qkq::testing_support {

inline QString shownText(const QDialog &dialog)
{
    if (const auto *box = qobject_cast<const QMessageBox *>(&dialog))
        return box->text();
    if (const auto *question = qobject_cast<const ui::ConfirmationDialog *>(&dialog))
        return question->text();
    return {};
}

} // namespace qkq::testing_support
