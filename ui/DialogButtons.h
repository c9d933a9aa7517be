#pragma once

class QDialogButtonBox;
class QMessageBox;

namespace qkq::ui {

// Gives the standard buttons of a message box or a dialog's button box the texts a Chinese
// Windows shows (确定, 取消, 是, 否, 关闭) whatever the system's language and whether or not Qt's
// own translations were found, so the dialogs read the same as the rest of the window.
void useChineseButtonTexts(QMessageBox &box);
void useChineseButtonTexts(QDialogButtonBox &buttons);

} // namespace qkq::ui
