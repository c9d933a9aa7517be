#pragma once

// Qt's own Chinese texts: the standard context menu of a text field (撤销, 剪切, 复制, 粘贴 …),
// the file dialog and the standard buttons speak Chinese like the rest of the window, whatever
// the system's language. The translation file is looked for in a translations folder beside the
// program (where the Windows package puts it), then where Qt's installation keeps it.

namespace qkq::ui {

// Installs the translation on the running application, which must exist; call once, before the
// window is built. False, and Qt's texts stay English, when no translation file was found.
bool installChineseQtTexts();

} // namespace qkq::ui
