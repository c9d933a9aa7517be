// The catalogue checked against the test databases' tables: every column a copy writes exists on
// the target, every column it reads exists on the source, the identity shape matches the target
// table, and the target columns a copy leaves out can stay empty. A misspelt column or a wrong
// shape shows here by name instead of as a server error in the middle of a run.

#include "TableDefinitions.h"
#include "migration/catalogue/StandardCatalogue.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace qkq {
namespace {

using tdslite::fixtures::ColumnDefinition;
using tdslite::fixtures::findTable;
using tdslite::fixtures::sourceTables;
using tdslite::fixtures::TableDefinition;
using tdslite::fixtures::targetTables;

// One copy spec from the catalogue, labelled for SCOPED_TRACE; a Copy that has a whenProbeFound
// spec yields two of these.
struct NamedCopy
{
    QString name; // category key and target table, for failure messages
    const CopySpec *spec;
    // True for the whenProbeFound spec, which ReadsOnlySourceColumnsThatExist skips because it
    // reads a column the fixture source lacks.
    bool probedForm;
};

// Walks every category's steps in catalogue order and keeps only those whose action holds a Copy,
// adding its spec and then, when present, its whenProbeFound spec with " (probed)" appended to the
// label.
std::vector<NamedCopy> allCopies()
{
    std::vector<NamedCopy> copies;
    for (const Category &category : standardCatalogue()) {
        for (const CopyStep &step : category.steps) {
            if (const Copy *copy = std::get_if<Copy>(&step.action)) {
                copies.push_back(
                    {category.key + u'/' + copy->spec.targetTable, &copy->spec, false});
                if (copy->whenProbeFound)
                    copies.push_back(
                        {category.key + u'/' + copy->spec.targetTable + QStringLiteral(" (probed)"),
                         &*copy->whenProbeFound, true});
            }
        }
    }
    return copies;
}

// Matches ignoring case, so a feed targeting "deptname" counts as writing the column "DeptName".
bool writes(const CopySpec &spec, const ColumnDefinition &column)
{
    return std::ranges::any_of(spec.columns, [&](const ColumnFeed &feed) {
        return tdslite::fixtures::equalsIgnoringCase(feed.target.toStdString(), column.name);
    });
}

// Column names a select item or filter reads: its identifiers outside quotes, less SQL words.
QStringList columnsRead(const QString &expression)
{
    // Compared after toLower, so "CASE" and "Case" are both dropped; any other word, such as a
    // function name, is reported as a column and must then exist on the source.
    static const QSet<QString> sqlWords
        = {QStringLiteral("case"),       QStringLiteral("when"), QStringLiteral("then"),
           QStringLiteral("else"),       QStringLiteral("end"),  QStringLiteral("isnull"),
           QStringLiteral("row_number"), QStringLiteral("over"), QStringLiteral("order"),
           QStringLiteral("by"),         QStringLiteral("desc"), QStringLiteral("where")};
    // Literals go first so words inside them are not read, e.g. "ISNULL(Mobile, 'x')" becomes
    // "ISNULL(Mobile, )", whose identifiers ISNULL and Mobile leave just Mobile.
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    // A name cannot start with a digit, so numeric constants such as 0 or 1 are never taken for
    // columns.
    static const QRegularExpression identifier(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));

    QStringList names;
    QString unquoted = expression;
    unquoted.remove(quoted);
    for (const QRegularExpressionMatch &match : identifier.globalMatch(unquoted)) {
        if (!sqlWords.contains(match.captured().toLower()))
            names << match.captured();
    }
    return names;
}

// Each feed's target must exist on the target table, and no target may be named twice, lowercased
// so "CardNo" and "cardno" count as the same.
TEST(CatalogueSchema, WritesOnlyTargetColumnsThatExistAndEachOnce)
{
    for (const NamedCopy &copy : allCopies()) {
        SCOPED_TRACE(copy.name.toStdString());
        const TableDefinition *target
            = findTable(targetTables(), copy.spec->targetTable.toStdString());
        // ASSERT inside the loop ends the whole test at the first copy whose target table is
        // unknown, not just that copy.
        ASSERT_NE(target, nullptr);
        QSet<QString> seen;
        for (const ColumnFeed &feed : copy.spec->columns) {
            EXPECT_NE(target->find(feed.target.toStdString()), nullptr)
                << feed.target.toStdString();
            EXPECT_FALSE(seen.contains(feed.target.toLower()))
                << "twice: " << feed.target.toStdString();
            seen.insert(feed.target.toLower());
        }
    }
}

// The Identity shape inserts explicit identity values, so it must write the identity column; any
// other shape must leave that column to the server.
TEST(CatalogueSchema, IdentityShapeMatchesTheTargetIdentityColumn)
{
    for (const NamedCopy &copy : allCopies()) {
        SCOPED_TRACE(copy.name.toStdString());
        const TableDefinition *target
            = findTable(targetTables(), copy.spec->targetTable.toStdString());
        ASSERT_NE(target, nullptr);
        const ColumnDefinition *identity = target->identityColumn();
        if (copy.spec->shape == CopyShape::Identity) {
            // Identity insert needs an identity column, and the insert must then name it.
            ASSERT_NE(identity, nullptr);
            EXPECT_TRUE(writes(*copy.spec, *identity)) << identity->name;
        } else if (identity) {
            EXPECT_FALSE(writes(*copy.spec, *identity)) << identity->name;
        }
    }
}

TEST(CatalogueSchema, ReadsOnlySourceColumnsThatExist)
{
    for (const NamedCopy &copy : allCopies()) {
        if (copy.probedForm)
            continue; // reads HasSend, which the source only has when a test adds it
        SCOPED_TRACE(copy.name.toStdString());
        const TableDefinition *source
            = findTable(sourceTables(), copy.spec->sourceTable.toStdString());
        ASSERT_NE(source, nullptr) << copy.spec->sourceTable.toStdString();

        // The filter's columns plus each feed's; a feed with an empty select reads the source
        // column named like its target.
        QStringList read = columnsRead(copy.spec->filter);
        for (const ColumnFeed &feed : copy.spec->columns)
            read << (feed.select.isEmpty() ? QStringList {feed.target} : columnsRead(feed.select));
        for (const QString &column : read)
            EXPECT_NE(source->find(column.toStdString()), nullptr) << column.toStdString();
    }
}

// Every target column a copy does not write must be able to take no value, or the insert fails on
// the server.
TEST(CatalogueSchema, TargetColumnsLeftOutMayStayEmpty)
{
    for (const NamedCopy &copy : allCopies()) {
        SCOPED_TRACE(copy.name.toStdString());
        const TableDefinition *target
            = findTable(targetTables(), copy.spec->targetTable.toStdString());
        ASSERT_NE(target, nullptr);
        for (const ColumnDefinition &column : target->columns) {
            // Read from the definition text: identity, no "NOT NULL" anywhere in it, or a DEFAULT;
            // so "int NOT NULL DEFAULT 0" may stay empty and "int NOT NULL" may not.
            const bool mayBeEmpty = column.identity
                || column.definition.find("NOT NULL") == std::string::npos
                || column.definition.find("DEFAULT") != std::string::npos;
            EXPECT_TRUE(writes(*copy.spec, column) || mayBeEmpty) << column.name;
        }
    }
}

// Takes the last category of the catalogue and, if several copies there have a probed form, the
// last of them.
TEST(CatalogueSchema, WiderEntryCopyAddsHasSendOnly)
{
    const Copy *entry = nullptr;
    for (const CopyStep &step : standardCatalogue().back().steps) {
        if (const Copy *copy = std::get_if<Copy>(&step.action); copy && copy->whenProbeFound)
            entry = copy;
    }
    ASSERT_NE(entry, nullptr);
    // Each feed as "target=select", so a feed with an empty select shows as e.g. "HasSend=".
    QStringList narrow, wide;
    for (const ColumnFeed &feed : entry->spec.columns)
        narrow << feed.target + u'=' + feed.select;
    for (const ColumnFeed &feed : entry->whenProbeFound->columns)
        wide << feed.target + u'=' + feed.select;
    const qsizetype at = wide.indexOf(QStringLiteral("HasSend="));
    // Greater than 0 both proves HasSend is present and keeps at - 1 a valid index.
    ASSERT_GT(at, 0);
    EXPECT_EQ(wide.at(at - 1), QStringLiteral("CarPlace="));
    wide.removeAt(at);
    // With HasSend taken out, the wide form must equal the narrow one in content and order.
    EXPECT_EQ(wide, narrow);
    // The fixture source has no HasSend, which is why the probed form is skipped when checking
    // source columns.
    EXPECT_EQ(findTable(sourceTables(), "Park_InData")->find("HasSend"), nullptr);
}

} // namespace
} // namespace qkq
