#include "LaunchSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace qkq::app {

namespace {

void readText(const QSettings &ini, const QString &key, QString &value)
{
    value = ini.value(key, value).toString();
}

// yes/no, true/false or 1/0; anything else keeps the value.
void readYesNo(const QSettings &ini, const QString &key, bool &value)
{
    const QString text = ini.value(key).toString().trimmed().toLower();
    if (text == u"yes" || text == u"true" || text == u"1")
        value = true;
    else if (text == u"no" || text == u"false" || text == u"0")
        value = false;
}

} // namespace

LaunchSettings readLaunchSettings(const QString &iniPath)
{
    LaunchSettings settings;
    const QSettings ini(iniPath, QSettings::IniFormat);

    readText(ini, QStringLiteral("Fields/SqlAddress"), settings.fields.sqlAddress);
    readText(ini, QStringLiteral("Fields/CsDbName"), settings.fields.csDbName);
    readText(ini, QStringLiteral("Fields/Password"), settings.fields.password);
    readText(ini, QStringLiteral("Fields/UserNo"), settings.fields.userNo);
    readText(ini, QStringLiteral("Fields/BsDbName"), settings.fields.bsDbName);

    readText(ini, QStringLiteral("Odbc/Driver"), settings.client.driver);
    // Empty, or only blanks: the drivers are tried in turn (db::attemptPlan).
    settings.client.driver = settings.client.driver.trimmed();
    readYesNo(ini, QStringLiteral("Odbc/TrustServerCertificate"),
              settings.client.trustServerCertificate);
    bool isNumber = false;
    const int timeout = ini.value(QStringLiteral("Odbc/LoginTimeoutSeconds")).toInt(&isNumber);
    if (isNumber && timeout > 0)
        settings.client.loginTimeoutSeconds = timeout;

    const QString recordFolder = ini.value(QStringLiteral("Record/Folder")).toString().trimmed();
    if (!recordFolder.isEmpty())
        settings.record.folder = QFileInfo(iniPath).absoluteDir().absoluteFilePath(recordFolder);
    return settings;
}

QString shippedSettingsPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qiankuqiao.ini"));
}

} // namespace qkq::app
