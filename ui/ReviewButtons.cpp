#include "ReviewButtons.h"

#include "ReviewDialog.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/preflight/Preflight.h"

#include <QPushButton>

namespace qkq::ui {

ReviewButtons::ReviewButtons(QWidget *panel, Operator &op, Connections &connections)
    : QObject(panel), btnCheck(new QPushButton(QStringLiteral("检查"), panel)),
      btnSql(new QPushButton(QStringLiteral("SQL…"), panel)), panel_(panel), op_(op),
      connections_(connections)
{
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnSql->setObjectName(QStringLiteral("btnSql"));
    btnCheck->setGeometry(53, 283, 136, 87);
    btnSql->setGeometry(204, 283, 136, 87);
    connect(btnCheck, &QPushButton::clicked, this, &ReviewButtons::check);
    connect(btnSql, &QPushButton::clicked, this, &ReviewButtons::showSql);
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

void ReviewButtons::check()
{
    const CheckResult result = checkOnly(op_, connections_, standardCatalogue());
    if (result.connectFailed)
        return;
    show(QStringLiteral("导入前检查"), checkReportText(result.report.findings));
}

void ReviewButtons::showSql()
{
    const Preview preview = previewRun(op_, connections_, standardCatalogue());
    if (preview.connectFailed)
        return;
    if (!preview.failure.isEmpty()) {
        op_.showMessage(QStringLiteral("出错:") + preview.failure);
        return;
    }
    show(QStringLiteral("将要执行的SQL"), preview.text);
}

void ReviewButtons::show(const QString &title, const QString &text)
{
    if (lastDialog_)
        lastDialog_->close();
    lastDialog_ = new ReviewDialog(title, text, panel_->window());
    lastDialog_->open();
}

} // namespace qkq::ui
