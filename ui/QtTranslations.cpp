#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace qkq::ui {

namespace {
Q_LOGGING_CATEGORY(lcTranslations, "qkq.ui.translations", QtInfoMsg)
}

bool installChineseQtTexts()
{
    const QString folders[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    // Owned by the application, which reads it for as long as it runs.
    auto *translator = new QTranslator(QCoreApplication::instance());
    for (const QString &folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    qCWarning(lcTranslations) << "qtbase_zh_CN.qm is in none of" << folders[0] << folders[1]
                              << "- Qt's own texts stay English";
    return false;
}

} // namespace qkq::ui
