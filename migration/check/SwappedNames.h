#pragma once

// Two long database names typed from memory are easily typed the wrong way round. Where the
// request as typed fails the schema check and the same request with the two names exchanged
// passes it, the check says so in one error instead of listing every table the target "lacks".
// Only reads, through the links already open on the two databases.

#include "Check.h"

namespace qkq {

class DatabaseLink;

// The error to give instead of `schemaFindings` (checkRun's, for the request as typed); nothing
// where those hold no error, or where the exchanged names fail the schema check too or cannot be
// read.
std::optional<Finding> swappedNamesFinding(DatabaseLink &conCS, DatabaseLink &conBS,
                                           const Catalogue &catalogue, const RunRequest &request,
                                           const QList<Finding> &schemaFindings);

} // namespace qkq
