#include "LaunchSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace qkq::app {

namespace {

void readText(const QSettings &ini, const QString &key, QString &value)
{
    value = ini.value(key, value).toString();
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
    bool isNumber = false;
    const int timeout = ini.value(QStringLiteral("Odbc/LoginTimeoutSeconds")).toInt(&isNumber);
    if (isNumber && timeout > 0)
        settings.client.loginTimeoutSeconds = timeout;
    return settings;
}

QString shippedSettingsPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qiankuqiao.ini"));
}

} // namespace qkq::app
