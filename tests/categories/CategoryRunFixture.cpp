/*
 * Builds one test's setup: a server under test with source and target databases created from the
 * fixture scripts, a session on each, and an operator whose fields point the tool's connections at
 * them. The constructor loads the databases inside the source session's initialiser, so the
 * scripts finish before either session is opened. run, check, windowFields and startHeadless all
 * read the same op, and only run clears what it records. sharedColumns and targetSnapshot take
 * their column lists from the fixture table definitions, not from the server.
 */
#include "CategoryRunFixture.h"

#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/check/Check.h"

#include <iostream>

namespace qkq::testing_categories {

using namespace tdslite::fixtures;

// Returns sourceDatabase so it can sit inside the source session's initialiser; the target schema
// is created before the source is seeded.
static const std::string &loaded(ServerUnderTest &server, const std::string &sourceDatabase,
                                 const std::string &targetDatabase, long long seedRows)
{
    server.runScript(schemaScript(sourceDatabase, sourceTables()));
    server.runScript(schemaScript(targetDatabase, targetTables()));
    server.runScript(seedScript(sourceDatabase, seedRows));
    return sourceDatabase;
}

// Members initialise in declaration order (server, the two names, source, target, op,
// connections), so the server and names exist before loaded runs.
CategoryRunFixture::CategoryRunFixture(const std::string &sourceDatabase,
                                       const std::string &targetDatabase, long long seedRows,
                                       tdslite::ServerVersion version)
    : server(version), sourceName(server.databaseName(sourceDatabase)),
      targetName(server.databaseName(targetDatabase)),
      source(server.session(loaded(server, sourceName, targetName, seedRows))),
      target(server.session(targetName)),
      connections(std::make_unique<Connections>(db::ClientSettings {}))
{
    op.fields = {
        {Field::SqlAddress, server.address()},
        {Field::UserNo, server.login()},
        {Field::Password, server.password()},
        {Field::CsDbName, QString::fromStdString(sourceName)},
        {Field::BsDbName, QString::fromStdString(targetName)},
    };
}

RunOutcome CategoryRunFixture::run(const std::vector<CategoryId> &ticked)
{
    // ticked is replaced, not merged, and the recorded statuses, messages and confirmations are
    // cleared so each run's records hold only that run.
    op.ticked = QSet<CategoryId>(ticked.begin(), ticked.end());
    op.statuses.clear();
    op.messages.clear();
    op.confirmations.clear();
    return runMigration(op, *connections, standardCatalogue());
}

JobResult CategoryRunFixture::check()
{
    JobResult result = checkOnly(op, *connections, standardCatalogue());
    // On tdslite every finding is kept as the check gave it.
    if (server.isTdslite())
        return result;
    // A finding is dropped only if it is a warning holding all three phrases that mark a rule left
    // unchecked because the server did not answer its query; an error never matches.
    const auto serverLacks = [](const Finding &finding) {
        return finding.severity == Severity::Warning && finding.text.contains(u"未检查")
            && finding.text.contains(u"服务器没有回答") && finding.text.contains(u"服务器回答：");
    };
    // Printed before removeIf runs, so the test output still names each dropped warning.
    for (const Finding &finding : std::as_const(result.findings))
        if (serverLacks(finding))
            std::cout << "not checked on this server: " << findingText(finding).toStdString()
                      << '\n';
    result.findings.removeIf(serverLacks);
    return result;
}

ui::FieldDefaults CategoryRunFixture::windowFields() const
{
    // Brace initialisation is positional, so this order has to match the members of
    // ui::FieldDefaults, not the order of op.fields.
    return {op.fields.value(Field::SqlAddress), op.fields.value(Field::CsDbName),
            op.fields.value(Field::Password), op.fields.value(Field::UserNo),
            op.fields.value(Field::BsDbName)};
}

RunOutcome CategoryRunFixture::runAll()
{
    return run({CategoryId::Personnel, CategoryId::Cards, CategoryId::MonthlyFees,
                CategoryId::TempFees, CategoryId::Areas, CategoryId::InLot});
}

void CategoryRunFixture::startHeadless(QProcess &program, const QString &programPath,
                                       const QString &categories,
                                       const QStringList &arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password reaches the program only through its environment; the argument list carries no
    // password.
    environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), server.password());
    program.setProcessEnvironment(environment);
    program.start(programPath,
                  QStringList {"--headless", "--server", op.fields.value(Field::SqlAddress),
                               "--user", server.login(), "--source-db",
                               op.fields.value(Field::CsDbName), "--target-db",
                               op.fields.value(Field::BsDbName), "--categories", categories}
                      + arguments);
    // Closing standard input lets a program that reads it see end of input instead of waiting.
    program.closeWriteChannel();
}

// Keeps the target's column order. A column is kept only if the source table also has it and no
// name in except matches it, ignoring case: except {"remark"} drops Remark.
std::string CategoryRunFixture::sharedColumns(const std::string &sourceTable,
                                              const std::string &targetTable,
                                              std::initializer_list<std::string> except)
{
    const TableDefinition *from = findTable(sourceTables(), sourceTable);
    const TableDefinition *to = findTable(targetTables(), targetTable);
    std::string columns;
    for (const ColumnDefinition &column : to->columns) {
        const bool excluded = std::ranges::any_of(
            except, [&](const std::string &name) { return equalsIgnoringCase(name, column.name); });
        if (!excluded && from->find(column.name))
            columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column.name);
    }
    return columns;
}

const std::vector<TargetTable> &allTargetTables()
{
    static const std::vector<TargetTable> tables = {
        {"Pub_Hr_Dept", "DeptId"},
        {"Pub_HR_Duty", "DutyID"},
        {"Pub_HR_IdentityType", "ITID"},
        {"Pub_ExamineCompany", "AutoID"},
        {"Pub_HR_User", "AutoID"},
        {"Park_UserGroupM", "GroupID"},
        {"park_cardinfo", "AutoID"},
        {"Pub_CardInfo", "CardID", true},
        {"Park_CarInfo", "CarID"},
        {"Park_MonthTariff", "TariffID"},
        {"park_cartype", "CarTypeID"},
        {"Park_AreaParams", "AreaID"},
        {"Park_InData", "CardInID"},
        {"Park_InDataDetail", "AutoID"},
        {"Park_InChargeCenter", "BillSN", true},
    };
    return tables;
}

std::vector<Rows> CategoryRunFixture::targetSnapshot()
{
    std::vector<Rows> snapshot;
    for (const TargetTable &table : allTargetTables()) {
        std::string columns;
        for (const ColumnDefinition &column : findTable(targetTables(), table.name)->columns) {
            // An identity column is left out only where the server numbers it, since its values
            // continue from the last run; other identity columns are kept because the copy writes
            // them.
            if (!(column.identity && table.serverNumbered))
                columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column.name);
        }
        // Ordering by orderBy makes two snapshots comparable row by row.
        snapshot.push_back(target.query("SELECT " + columns + " FROM " + quoteIdentifier(table.name)
                                        + " ORDER BY " + quoteIdentifier(table.orderBy)));
    }
    return snapshot;
}

} // namespace qkq::testing_categories
