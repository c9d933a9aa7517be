#include "DialogButtons.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace qkq::ui {

namespace {

// QMessageBox::StandardButton has the same values as QDialogButtonBox::StandardButton.
constexpr std::pair<QDialogButtonBox::StandardButton, const char16_t *> chineseTexts[] = {
    {QDialogButtonBox::Ok, u"确定"},    {QDialogButtonBox::Cancel, u"取消"},
    {QDialogButtonBox::Yes, u"是"},     {QDialogButtonBox::No, u"否"},
    {QDialogButtonBox::Close, u"关闭"},
};

template<typename Dialog, typename Button> void relabel(Dialog &dialog)
{
    for (const auto &[button, text] : chineseTexts) {
        if (QAbstractButton *shown = dialog.button(static_cast<Button>(button)))
            shown->setText(QString::fromUtf16(text));
    }
}

} // namespace

void useChineseButtonTexts(QMessageBox &box)
{
    relabel<QMessageBox, QMessageBox::StandardButton>(box);
}

void useChineseButtonTexts(QDialogButtonBox &buttons)
{
    relabel<QDialogButtonBox, QDialogButtonBox::StandardButton>(buttons);
}

} // namespace qkq::ui
