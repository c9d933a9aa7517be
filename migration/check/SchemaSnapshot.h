#pragma once

// The tables a run touches in one database, as SQL Server's catalogue views describe them, read
// with one query per database.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qkq {

struct ColumnShape
{
    QString name;
    QString typeName; // sys.types name: varchar, nvarchar, int, ...
    int maxLength = 0; // bytes as sys.columns counts them; -1 for (max)
    bool nullable = true;
    bool identity = false;
    bool hasDefault = false;
    bool computed = false;
};

// What the login may do to a table; empty where the server could not tell.
struct TableRights
{
    std::optional<bool> select;
    std::optional<bool> insert;
    std::optional<bool> remove;
    std::optional<bool> alter;
};

struct TableShape
{
    QString name; // as the database spells it
    QList<ColumnShape> columns;
    TableRights rights;

    const ColumnShape *column(const QString &name) const; // case-insensitive, as the server's
    ColumnShape *column(const QString &name);
    const ColumnShape *identityColumn() const;
};

// char, varchar, nchar, nvarchar, text and ntext.
bool isTextType(const QString &typeName);
// The text types that hold Unicode: nchar, nvarchar and ntext.
bool isUnicodeText(const QString &typeName);
// The most characters an integer type's values take as text ("-2147483648" for int), all of them
// ASCII; empty for the other types.
std::optional<int> integerTextLength(const QString &typeName);
// The type as the column declares it, e.g. varchar(100), nvarchar(max), int.
QString declaredType(const ColumnShape &column);

class SchemaSnapshot
{
public:
    const TableShape *table(const QString &name) const;
    TableShape *table(const QString &name);
    void add(TableShape table);

private:
    QHash<QString, TableShape> tables_; // keyed by the lower-cased name
};

// The one catalogue query for the given dbo tables of the database the connection is open on.
// Table names become N'' constants, quotes doubled.
QString catalogueQuery(const QStringList &tables);
// Reads the query's rows; throws std::runtime_error on a row of another shape.
SchemaSnapshot snapshotFromRows(const QList<QStringList> &rows);

} // namespace qkq
