#pragma once

// Values the insert itself changed. The comparison converts the source's values to the target
// column's type before it compares them, so a value the column's type changes on the way in
// (fewer decimals or digits, a smaller integer, bit, real, smalldatetime or date, a code page
// without the character) compares equal. Here, for each column copied from a source column as
// it stands whose type can change a value, the copy's rows are counted whose value, converted to
// the column's type and back to the source column's own, is no longer the same bytes. Trailing
// blanks are left out: a char column's padding changes no value. A column fed by any other
// expression has no source type to go back to and is not counted here.

#include "TargetShape.h"

#include <QList>
#include <QString>

namespace qkq {

class DatabaseLink;
struct CopySpec;

struct ChangedColumn
{
    QString column; // the target column
    qint64 rows = 0;
    bool codePage = false; // characters the column's code page lacks, rather than a rounding
};

// Whether converting a value of `from`'s type to `to`'s can change it.
bool mayChangeValue(const TargetColumn &from, const TargetColumn &to);

// The columns with at least one changed row. `sourceFrom` is the copy's source as the comparison
// reads it ("[CS].dbo.T where …"), `rowCondition` the copy's filter without its WHERE. Throws
// what the link throws.
QList<ChangedColumn> valuesChangedByInsert(DatabaseLink &target, const CopySpec &spec,
                                           const QString &sourceDatabase, const TargetShape &shape,
                                           const QString &sourceFrom, const QString &rowCondition);

} // namespace qkq
