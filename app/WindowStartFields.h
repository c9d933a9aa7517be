#pragma once

// The texts the window's fields show when it opens, field by field: the window program's command
// line over what the user's last confirmed run left remembered over the settings file's defaults.
// The password only ever comes from the settings file.

#include "cli/HeadlessOptions.h"
#include "ui/FieldDefaults.h"
#include "ui/RememberedFields.h"

namespace qkq::app {

ui::FieldDefaults windowStartFields(const ui::FieldDefaults &fromSettingsFile,
                                    const ui::RememberedFields &remembered,
                                    const cli::WindowStartValues &given);

} // namespace qkq::app
