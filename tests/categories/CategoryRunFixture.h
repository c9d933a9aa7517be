#pragma once

// A tdslite server with the fixture databases loaded, the tool's connections pointed at it, and
// an operator who confirms. Each test gets fresh databases.

#include "BackendSql.h"
#include "RecordingOperator.h"
#include "TdsliteInstance.h"
#include "migration/Run.h"
#include "migration/link/Connections.h"
#include "ui/FieldDefaults.h"

#include <memory>

namespace qkq::testing_categories {

class CategoryRunFixture
{
public:
    // With seedRows, the source's card and vehicle tables are doubled until each holds that many
    // rows, for copies that run a while. `version` is the SQL Server version tdslite presents.
    CategoryRunFixture(const std::string &sourceDatabase, const std::string &targetDatabase,
                       long long seedRows = 0, tdslite::ServerVersion version = {});

    RunOutcome run(const std::vector<CategoryId> &ticked);
    // The window's fields for this server and these databases.
    ui::FieldDefaults windowFields() const;
    RunOutcome runAll();

    // Columns both fixture tables have, less those named in except: the ones a copy by name
    // carries across unchanged.
    static std::string sharedColumns(const std::string &sourceTable, const std::string &targetTable,
                                     std::initializer_list<std::string> except = {});

    // Every target table of the catalogue as its rows in a fixed order, without the identity
    // values the server hands out itself.
    std::vector<Rows> targetSnapshot();

    TdsliteInstance server;
    SqlSession source;
    SqlSession target;
    RecordingOperator op;
    std::unique_ptr<Connections> connections;
};

struct TargetTable
{
    std::string name;
    std::string orderBy; // a column that orders its rows the same way after every copy
    // The plain copies leave the identity to the server, which numbers on from the last run.
    bool serverNumbered = false;
};

// The target tables of all six categories, in catalogue order.
const std::vector<TargetTable> &allTargetTables();

} // namespace qkq::testing_categories
