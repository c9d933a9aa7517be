#pragma once

// The one rule for a collation name read from a catalogue before it goes into SQL text, where no
// quoting applies: every statement and query that names a collation asks it.

class QString;

namespace qkq {

// Letters, digits and underscores only, and not empty.
bool isUsableCollationName(const QString &name);

} // namespace qkq
