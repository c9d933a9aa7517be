#pragma once

// Two long database names typed from memory are easily typed the wrong way round. Where every
// error of the request as typed is a table or column that one of the databases lacks (or an
// identity column where a copy expects none, or the reverse), and the same request with the two
// names exchanged finds no error, the check adds one error saying the names may be the wrong way
// round and what each database holds. It never tells the operator to exchange
// them: many copies read and write tables of the same name, and a run in the wrong direction
// empties the source. Only reads, through the links already open on the two databases.

#include "Check.h"

namespace qkq {

class DatabaseLink;

// The error to put before `schemaFindings` (checkRun's, for the request as typed, whose catalogues
// are `asTyped`); nothing where those hold an error of another kind, or where the exchanged names
// fail the schema check too or cannot be read.
std::optional<Finding> swappedNamesFinding(DatabaseLink &conCS, DatabaseLink &conBS,
                                           const Catalogue &catalogue, const RunRequest &request,
                                           const Catalogues &asTyped,
                                           const QList<Finding> &schemaFindings);

} // namespace qkq
