#pragma once

// What the program reads at start-up from qiankuqiao.ini beside the executable: the window's
// default field texts and how ODBC reaches the server. A missing file or key keeps the built-in
// value; the password has none.

#include "db/ClientSettings.h"
#include "ui/FieldDefaults.h"

#include <QString>

namespace qkq::app {

struct LaunchSettings
{
    ui::FieldDefaults fields;
    db::ClientSettings client;
};

LaunchSettings readLaunchSettings(const QString &iniPath);

// qiankuqiao.ini in the executable's folder.
QString shippedSettingsPath();

} // namespace qkq::app
