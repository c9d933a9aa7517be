#pragma once

// The server under test (tdslite, or the one QKQ_TEST_SERVER names) with the fixture databases
// loaded, the tool's connections pointed at it, and an operator who confirms. Each test gets
// fresh databases.

#include "BackendSql.h"
#include "RecordingOperator.h"
#include "ServerUnderTest.h"
#include "migration/Run.h"
#include "migration/link/Connections.h"
#include "ui/FieldDefaults.h"

#include <QProcess>

#include <memory>

namespace qkq::testing_categories {

class CategoryRunFixture
{
public:
    // With seedRows, the source's card and vehicle tables are doubled until each holds that many
    // rows, for copies that run a while. `version` is the SQL Server version tdslite presents.
    // The databases are named as asked on tdslite; sourceName and targetName say what they are
    // called on the server.
    CategoryRunFixture(const std::string &sourceDatabase, const std::string &targetDatabase,
                       long long seedRows = 0, tdslite::ServerVersion version = {});

    RunOutcome run(const std::vector<CategoryId> &ticked);
    // The check alone, for what op has ticked. On a named server the warnings that a rule could
    // not run because the server did not answer its query (a view it lacks) are printed to the
    // test's output instead of kept in the findings, so that the findings compare with tdslite's;
    // each of them names what it did not check and the server's answer. On tdslite every finding
    // stays.
    JobResult check();
    // The window's fields for this server and these databases.
    ui::FieldDefaults windowFields() const;
    RunOutcome runAll();
    // Starts the headless program at `programPath` on this server and these databases, the
    // password in its environment, for `categories` with the further `arguments`.
    void startHeadless(QProcess &program, const QString &programPath, const QString &categories,
                       const QStringList &arguments) const;

    // Columns both fixture tables have, less those named in except: the ones a copy by name
    // carries across unchanged.
    static std::string sharedColumns(const std::string &sourceTable, const std::string &targetTable,
                                     std::initializer_list<std::string> except = {});

    // Every target table of the catalogue as its rows in a fixed order, without the identity
    // values the server hands out itself.
    std::vector<Rows> targetSnapshot();

    ServerUnderTest server;
    std::string sourceName;
    std::string targetName;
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
