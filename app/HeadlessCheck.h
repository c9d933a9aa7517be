#pragma once

// --check and --print-sql: the check before a run and the preview of its batches, printed.

#include "Console.h"
#include "migration/Category.h"

namespace qkq {
class Connections;
class Operator;
} // namespace qkq

namespace qkq::app {

// Prints the findings; 0 when a run may start, 1 when an error blocks it, 2 when a connection
// failed.
int printCheck(Operator &op, Connections &connections, const Catalogue &catalogue,
               Console &console);
// Prints the batches a run would send; 0, or 2 when a connection the probe needs failed, 1 when
// the probe failed.
int printSql(Operator &op, Connections &connections, const Catalogue &catalogue, Console &console);

} // namespace qkq::app
