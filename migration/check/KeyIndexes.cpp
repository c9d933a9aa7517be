/*
 * Builds the catalogue queries for the unique indexes and text-column collations of dbo tables,
 * and folds their rows into TableKeys. Every table and column key is lower-cased, so lookups
 * ignore case. addKeyIndexRows depends on keyIndexQuery ordering rows by table, index_id and
 * key_ordinal: consecutive rows of one index are gathered into one KeyIndex, with its columns in
 * key order.
 */
#include "KeyIndexes.h"

#include "db/SqlQuoting.h"

#include <algorithm>
#include <stdexcept>

namespace qkq {

namespace {

// The positions of keyIndexQuery's select list, in order. IndexColumnCount, 7, is the width each
// row must have.
enum IndexColumn {
    TableName,
    IndexName,
    IndexId,
    IsPrimaryKey,
    IgnoreDupKey,
    FilterDefinition,
    ColumnName,
    IndexColumnCount
};

} // namespace

const QList<KeyIndex> *TableKeys::of(const QString &table) const
{
    const auto found = indexes.constFind(table.toLower());
    // The pointer refers into the hash and stays valid only while the indexes are not changed.
    return found == indexes.cend() ? nullptr : &*found;
}

const KeyIndex *TableKeys::primaryKey(const QString &table) const
{
    if (const QList<KeyIndex> *all = of(table))
        for (const KeyIndex &index : *all)
            if (index.primaryKey)
                return &index;
    return nullptr;
}

QString TableKeys::collation(const QString &table, const QString &column) const
{
    // QHash::value gives an empty string when either the table or the column is not known.
    return collations.value(table.toLower()).value(column.toLower());
}

bool TableKeys::collationUnusable(const QString &table, const QString &column) const
{
    // Collations that could not be read make every column unusable. Otherwise only columns listed
    // as unusable are, matched without regard to case.
    return !collationsRead
        || std::any_of(unusableCollations.cbegin(), unusableCollations.cend(),
                       [&](const UnusableCollation &unusable) {
                           return unusable.table.compare(table, Qt::CaseInsensitive) == 0
                               && unusable.column.compare(column, Qt::CaseInsensitive) == 0;
                       });
}

IndexFilters indexFiltersOf(int serverMajorVersion)
{
    // A version of 0 or below is treated as Read. Version 9 gives Absent, and 10 or later gives
    // Read.
    return serverMajorVersion > 0 && serverMajorVersion < 10 ? IndexFilters::Absent
                                                             : IndexFilters::Read;
}

QString keyIndexQuery(const QStringList &tables, IndexFilters filters)
{
    // Without filtered indexes every unique index covers all of its table's rows.
    const QString filter = filters == IndexFilters::Read ? QStringLiteral("i.filter_definition")
                                                         : QStringLiteral("NULL");
    // is_unique covers primary keys and UNIQUE constraints as well as unique indexes. Disabled
    // indexes and included columns are left out. The ORDER BY is what addKeyIndexRows groups by.
    return QStringLiteral("select t.name, i.name, i.index_id, i.is_primary_key, i.ignore_dup_key, "
                          "%2, c.name "
                          "from sys.tables t "
                          "join sys.indexes i on i.object_id = t.object_id "
                          "join sys.index_columns ic on ic.object_id = i.object_id "
                          "and ic.index_id = i.index_id "
                          "join sys.columns c on c.object_id = ic.object_id "
                          "and c.column_id = ic.column_id "
                          "where t.schema_id = SCHEMA_ID(N'dbo') and t.name in (%1) "
                          "and i.is_unique = 1 and i.is_disabled = 0 "
                          "and ic.is_included_column = 0 "
                          "order by t.name, i.index_id, ic.key_ordinal")
        .arg(db::unicodeLiterals(tables), filter);
}

QString collationQuery(const QStringList &tables)
{
    // A NULL collation_name marks a column without text, so only text columns are returned.
    return QStringLiteral("select t.name, c.name, c.collation_name "
                          "from sys.tables t join sys.columns c on c.object_id = t.object_id "
                          "where t.schema_id = SCHEMA_ID(N'dbo') and t.name in (%1) "
                          "and c.collation_name is not null")
        .arg(db::unicodeLiterals(tables));
}

void addKeyIndexRows(TableKeys &keys, const QList<QStringList> &rows)
{
    QString lastTable;
    QString lastIndex;
    for (const QStringList &row : rows) {
        if (row.size() != IndexColumnCount)
            throw std::runtime_error("the index query answered with an unexpected shape");
        QList<KeyIndex> &indexes = keys.indexes[row.at(TableName).toLower()];
        // A new KeyIndex starts whenever the table or the index_id changes from the previous row.
        // Each row then adds its column to the last index of its table.
        if (row.at(TableName) != lastTable || row.at(IndexId) != lastIndex) {
            lastTable = row.at(TableName);
            lastIndex = row.at(IndexId);
            indexes << KeyIndex {row.at(IndexName),
                                 row.at(IsPrimaryKey).toInt() == 1,
                                 row.at(IgnoreDupKey).toInt() == 1,
                                 row.at(FilterDefinition),
                                 {}};
        }
        indexes.last().columns << row.at(ColumnName);
    }
}

void addCollationRows(TableKeys &keys, const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        if (row.size() != 3)
            throw std::runtime_error("the collation query answered with an unexpected shape");
        // A usable name is stored for use in SQL. An unusable one is kept with the table and
        // column as read, for the finding that names it.
        if (isUsableCollationName(row.at(2)))
            keys.collations[row.at(0).toLower()].insert(row.at(1).toLower(), row.at(2));
        else
            keys.unusableCollations
                << TableKeys::UnusableCollation {row.at(0), row.at(1), row.at(2)};
    }
}

} // namespace qkq
