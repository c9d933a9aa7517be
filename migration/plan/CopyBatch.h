#pragma once

// The text of the copy batches: the two shapes every copy takes and the source reference.

#include "db/Batch.h"
#include "migration/catalogue/Category.h"

#include <QString>

namespace qkq {

// The source table as read from the target connection: the source database quoted as an
// identifier, so that any name reads exactly that database and cannot change the statement.
QString sourceReference(const QString &sourceDatabase, const QString &table);

// The column list a copy runs with, given whether the category's last probe found a row.
const CopySpec &chosenSpec(const Copy &copy, bool probeFound);

// Identity shape: identity insert on, delete, insert…select, identity insert off.
// Plain shape: delete, insert…select.
db::Batch copyBatch(const CopySpec &spec, const QString &sourceDatabase);

// Where the delete and the insert…select stand among the statements of a copy batch.
struct CopyStatementPlaces
{
    qsizetype remove;
    qsizetype insert;
};
CopyStatementPlaces copyStatementPlaces(CopyShape shape);

// The batch as one text, statements separated by CR LF; for display and logs.
QString batchText(const QStringList &statements);

} // namespace qkq
