#include "WindowStartFields.h"

namespace qkq::app {

ui::FieldDefaults windowStartFields(const ui::FieldDefaults &fromSettingsFile,
                                    const ui::RememberedFields &remembered,
                                    const cli::WindowStartValues &given)
{
    ui::FieldDefaults fields = remembered.over(fromSettingsFile);
    fields.sqlAddress = given.server.value_or(fields.sqlAddress);
    fields.userNo = given.user.value_or(fields.userNo);
    fields.csDbName = given.sourceDb.value_or(fields.csDbName);
    fields.bsDbName = given.targetDb.value_or(fields.bsDbName);
    return fields;
}

} // namespace qkq::app
