#include "ReviewButtons.h"

#include "ReviewDialog.h"

#include <QPushButton>

namespace qkq::ui {

ReviewButtons::ReviewButtons(QWidget *panel)
    : QObject(panel), btnCheck(new QPushButton(QStringLiteral("检查"), panel)),
      btnSql(new QPushButton(QStringLiteral("SQL…"), panel)), panel_(panel)
{
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnSql->setObjectName(QStringLiteral("btnSql"));
    btnCheck->setGeometry(53, 283, 136, 87);
    btnSql->setGeometry(204, 283, 136, 87);
}

void ReviewButtons::setEnabled(bool enabled)
{
    btnCheck->setEnabled(enabled);
    btnSql->setEnabled(enabled);
}

ReviewDialog *ReviewButtons::lastDialog() const
{
    return lastDialog_;
}

void ReviewButtons::show(const QString &title, const QString &text)
{
    if (lastDialog_)
        lastDialog_->close();
    lastDialog_ = new ReviewDialog(title, text, panel_->window());
    lastDialog_->open();
}

} // namespace qkq::ui
