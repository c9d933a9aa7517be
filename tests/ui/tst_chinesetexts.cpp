// Qt's own controls speak Chinese like the rest of the window: the result window's close button,
// and, once Qt's Chinese translation is installed, a text field's standard context menu and the
// standard buttons.

#include "ui/QtTranslations.h"
#include "ui/ReviewDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// A menu text without its keyboard accelerator: "剪切(&T)" → "剪切", "&Copy" → "Copy".
QString withoutAccelerator(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(QLatin1Char('&'));
    return text.section(QLatin1Char('\t'), 0, 0).trimmed();
}

QStringList buttonTexts(const QWidget &window)
{
    QStringList texts;
    for (const QPushButton *button : window.findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

} // namespace

class ChineseTextsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, before Qt's translation is installed: the window gives its button the Chinese
    // text itself, so it reads 关闭 even where the translation file is missing.
    void resultWindowClosesWithChineseButton()
    {
        QWidget owner;
        qkq::ui::ReviewDialog dialog(QStringLiteral("导入前检查"), QStringLiteral("检查通过"),
                                     &owner);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(buttonTexts(dialog), QStringList {QStringLiteral("关闭")});

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QPushButton *>()->click();
        QVERIFY(!dialog.isVisible());
    }

    void textFieldMenuSpeaksChinese()
    {
        QVERIFY2(qkq::ui::installChineseQtTexts(),
                 "qtbase_zh_CN.qm not found (package qt6-translations-l10n)");
        QLineEdit field(QStringLiteral("127.0.0.1"));
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << withoutAccelerator(action->text());
        }
        // Qt's translation writes 撤消 for Undo.
        const QStringList expected = {
            QStringLiteral("撤消"), QStringLiteral("重做"), QStringLiteral("剪切"),
            QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("删除"),
            QStringLiteral("全选"),
        };
        QCOMPARE(texts, expected);
    }

    // Standard buttons Qt names itself, e.g. in a button box no code of ours relabels.
    void standardButtonsSpeakChinese()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QStringList texts = buttonTexts(buttons);
        texts.sort();
        QCOMPARE(texts, (QStringList {QStringLiteral("取消"), QStringLiteral("确定")}));
    }
};

QTEST_MAIN(ChineseTextsTest)
#include "tst_chinesetexts.moc"
