#include "DialogButtons.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace qkq::ui {

void useChineseButtonTexts(QMessageBox &box)
{
    static const std::pair<QMessageBox::StandardButton, const char16_t *> texts[] = {
        {QMessageBox::Ok, u"确定"},
        {QMessageBox::Cancel, u"取消"},
        {QMessageBox::Yes, u"是"},
        {QMessageBox::No, u"否"},
    };
    for (const auto &[button, text] : texts) {
        if (QAbstractButton *shown = box.button(button))
            shown->setText(QString::fromUtf16(text));
    }
}

} // namespace qkq::ui
