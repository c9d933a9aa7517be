/*
 * Builds the demo databases and checks target row counts after a run. copiedTables() scans the
 * standard catalogue once for each Copy step's target table and status text. targetCounts() counts
 * those tables through a session. noTableMixed() and everyTableAsBefore() compare the count maps
 * table by table and gather every mismatch into a single failure message.
 */
#include "Demo.h"

#include "BackendSql.h"
#include "Scripts.h"
#include "migration/catalogue/StandardCatalogue.h"

#include <QStringList>

namespace qkq::testing_reliability {

const std::vector<CopiedTable> &copiedTables()
{
    // The static local is built on first call only, in catalogue order, and includes only steps
    // whose action is a Copy.
    static const std::vector<CopiedTable> tables = [] {
        std::vector<CopiedTable> list;
        for (const Category &category : standardCatalogue())
            for (const CopyStep &step : category.steps)
                if (const auto *copy = std::get_if<Copy>(&step.action))
                    list.push_back({copy->spec.targetTable, step.statusText});
        return list;
    }();
    return tables;
}

// Returns the status text of the last Copy step in the category that has non-empty text, or an
// empty string if there is none. at() throws if index is out of range.
QString statusAfterCategory(int index)
{
    QString status;
    for (const CopyStep &step : standardCatalogue().at(index).steps)
        if (std::holds_alternative<Copy>(step.action) && !step.statusText.isEmpty())
            status = step.statusText;
    return status;
}

void loadDemo(tdslite::Backend &backend, const std::string &source,
              const std::vector<std::string> &targets, long long rows)
{
    using namespace tdslite::fixtures;
    // The schemas come before the seed, because the seed script fills tables the schema script
    // creates.
    testing_categories::runScript(backend, schemaScript(source, sourceTables()));
    for (const std::string &target : targets)
        testing_categories::runScript(backend, schemaScript(target, targetTables()));
    testing_categories::runScript(backend, seedScript(source, rows));
}

void loadDemo(testing_categories::ServerUnderTest &server, const std::string &source,
              const std::vector<std::string> &targets, long long rows)
{
    using namespace tdslite::fixtures;
    server.runScript(schemaScript(source, sourceTables()));
    for (const std::string &target : targets)
        server.runScript(schemaScript(target, targetTables()));
    server.runScript(seedScript(source, rows));
}

// Each table's count is keyed by table name, so a table copied by two steps appears once.
static Counts counted(testing_categories::SqlSession &&session)
{
    Counts counts;
    for (const CopiedTable &copied : copiedTables())
        counts[copied.table] = session.count(copied.table.toStdString());
    return counts;
}

Counts targetCounts(tdslite::Backend &backend, const std::string &target)
{
    return counted(testing_categories::SqlSession(backend, target));
}

Counts targetCounts(testing_categories::ServerUnderTest &server, const std::string &target)
{
    return counted(server.session(target));
}

::testing::AssertionResult noTableMixed(const Counts &before, const Counts &reference,
                                        const Counts &after, const QString &output)
{
    // Status texts are matched against whole output lines, so partial matches do not count.
    const QStringList lines = output.split(u'\n');
    QStringList faults;
    for (const CopiedTable &copied : copiedTables()) {
        // at() throws if a copied table is missing from a map, so every map must come from
        // targetCounts.
        const long long now = after.at(copied.table);
        const bool reported = !copied.statusText.isEmpty() && lines.contains(copied.statusText);
        const bool asBefore = now == before.at(copied.table);
        const bool asCopied = now == reference.at(copied.table);
        // A reported table must hold exactly the full copy's count. An unreported one may equal
        // either the before count or the reference count. For example, before 0 and reference
        // 50000: a reported table with 50000 passes, while 12000 fails whether reported or not.
        if (reported ? !asCopied : !(asBefore || asCopied))
            faults << QStringLiteral("%1: %2 rows (before %3, a full copy %4%5)")
                          .arg(copied.table)
                          .arg(now)
                          .arg(before.at(copied.table))
                          .arg(reference.at(copied.table))
                          .arg(reported ? QStringLiteral(", reported done") : QString());
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    // All faults are joined into one failure, one table per line.
    return ::testing::AssertionFailure() << faults.join(u'\n').toStdString();
}

::testing::AssertionResult everyTableAsBefore(const Counts &before, const Counts &after)
{
    QStringList faults;
    // Any difference from the count before the run is a fault, including a full copy.
    for (const CopiedTable &copied : copiedTables())
        if (after.at(copied.table) != before.at(copied.table))
            faults << QStringLiteral("%1: %2 rows, before the run %3")
                          .arg(copied.table)
                          .arg(after.at(copied.table))
                          .arg(before.at(copied.table));
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(u'\n').toStdString();
}

} // namespace qkq::testing_reliability
