#pragma once

// The window with every dialog answered OK at once and its text kept, for tests and tools that
// drive whole runs through it.

#include "ShownText.h"
#include "ui/MainForm.h"

#include <QMessageBox>
#include <QStringList>

namespace qkq::testing_support {

class AnsweringForm : public TForm2
{
public:
    using TForm2::TForm2;
    QStringList texts;

protected:
    int execDialog(QDialog &dialog) override
    {
        texts.append(shownText(dialog));
        return QMessageBox::Ok;
    }
};

} // namespace qkq::testing_support
