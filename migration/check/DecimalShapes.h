#pragma once

// The precision and scale of the decimal and numeric columns of the tables a run copies, which
// the catalogue query leaves out. Read from sys.columns with one query per database, and only
// where a copy meets such a column: a server that cannot answer costs only the rules for numbers.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qkq {

// decimal and numeric, the types whose values keep a precision and scale of their column's.
bool isDecimalType(const QString &typeName);

struct DecimalShape
{
    int precision = 18;
    int scale = 0;
};

class DecimalShapes
{
public:
    // Shapes the server was not asked for or did not give: no column has one, and the caller has
    // named the side's decimal columns as not checked.
    static DecimalShapes unread();

    // Empty when the column is no decimal or numeric, or its shape was not read.
    std::optional<DecimalShape> of(const QString &table, const QString &column) const;
    void add(const QString &table, const QString &column, DecimalShape shape);
    // Whether the server answered: then a decimal column without a shape is one its answer left
    // out, which each rule needing it names.
    bool answered() const { return answered_; }

private:
    QHash<QString, QHash<QString, DecimalShape>> shapes_; // lower-cased table → column
    bool answered_ = true;
};

// The query for the given dbo tables of the database the connection is open on.
QString decimalShapeQuery(const QStringList &tables);
// Throws std::runtime_error on a row of another shape.
DecimalShapes decimalShapesFromRows(const QList<QStringList> &rows);

} // namespace qkq
