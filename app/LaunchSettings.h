#pragma once

// What the program reads at start-up from qiankuqiao.ini beside the executable: the window's
// default field texts, how ODBC reaches the server and where the runs' records go. A missing file
// or key keeps the built-in value; the password has none.

#include "db/ClientSettings.h"
#include "migration/record/RecordFile.h"
#include "ui/FieldDefaults.h"

#include <QString>

namespace qkq::app {

struct LaunchSettings
{
    ui::FieldDefaults fields;
    db::ClientSettings client;
    // [Record] Folder; a relative folder is taken from the settings file's folder.
    RecordPlace record;
};

LaunchSettings readLaunchSettings(const QString &iniPath);

// qiankuqiao.ini in the executable's folder.
QString shippedSettingsPath();

} // namespace qkq::app
