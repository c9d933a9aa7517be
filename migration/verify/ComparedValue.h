#pragma once

// One copied column as the comparison reads it on both sides: the target's stored value, and the
// copy's select item converted to the column's type and collation as the insert converted it;
// each compared by its bytes and its length, so that NULL, trailing blanks, trailing 0x00 bytes
// and case all count. The collation matters to varchar: its code page decides the bytes.

#include "TargetShape.h"

#include <QString>

#include <optional>

namespace qkq {

// The type a value of the column is converted to before its bytes are taken: the column's own
// type, the (max) type for text, ntext and image; nullopt for a type the comparison cannot
// convert (xml, sql_variant, timestamp, CLR types).
std::optional<QString> comparedType(const TargetColumn &column);

// Whether the column's collation may go into SQL: letters, digits and underscores.
bool hasUsableCollation(const TargetColumn &column);

struct ComparedValue
{
    QString target; // over the target table's columns
    QString source; // over the source table's columns
};

// `sourceItem` is the copy's select item. `rowCondition`, the copy's filter without its WHERE,
// guards the conversion: only rows the copy read are converted, whatever order the server
// evaluates the query in. Needs comparedType() and hasUsableCollation().
ComparedValue comparedValue(const TargetColumn &column, const QString &sourceItem,
                            const QString &rowCondition);

// The value's bytes (0x for NULL) and its length (-1 for NULL): equal pairs mean equal values.
// For a number or a datetime of a type whose equal values have equal bytes, the value itself
// (0 for NULL) stands for its bytes.
QString bytesOf(const QString &value, const TargetColumn &column);
QString lengthOf(const QString &value);

} // namespace qkq
