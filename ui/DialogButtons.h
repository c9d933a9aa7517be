#pragma once

class QMessageBox;

namespace qkq::ui {

// Gives a message box's standard buttons the texts a Chinese Windows shows (确定, 取消, 是, 否)
// whatever the system's language, so the dialogs read the same as the rest of the window.
void useChineseButtonTexts(QMessageBox &box);

} // namespace qkq::ui
