#include "AttachedDatabases.h"

#include "Failure.h"
#include "TextCodec.h"

namespace tdslite::engine {

AttachedDatabases::AttachedDatabases(Connection &connection) : connection_(connection) { }

std::string AttachedDatabases::schemaFor(const DatabaseEntry &entry)
{
    std::string key = foldCase(entry.name);
    auto it = attached_.find(key);
    if (it != attached_.end() && it->second.databaseId == entry.id) {
        it->second.lastUse = ++useClock_;
        return it->second.schema;
    }
    if (it != attached_.end()) // dropped and created again under the same name: a new file
        detach(it);
    makeRoom();
    std::string schema = "db" + std::to_string(nextSchema_++);
    Statement attach(connection_, "ATTACH DATABASE ? AS " + quoteIdentifier(schema));
    attach.bind(1, entry.file.string());
    attach.step();
    attached_[key] = Attachment {schema, entry.id, ++useClock_};
    // SQLite changes the safety level only outside a transaction; a file attached inside one
    // keeps the default, fully synchronous level.
    if (sqlite3_get_autocommit(connection_.handle()))
        connection_.execute("PRAGMA " + quoteIdentifier(schema) + ".synchronous = NORMAL");
    return schema;
}

void AttachedDatabases::beginStatement()
{
    statementStart_ = useClock_;
}

void AttachedDatabases::forget(const std::string &name)
{
    auto it = attached_.find(foldCase(name));
    if (it != attached_.end())
        detach(it);
}

void AttachedDatabases::detach(Entries::iterator it)
{
    connection_.execute("DETACH DATABASE " + quoteIdentifier(it->second.schema));
    attached_.erase(it);
}

void AttachedDatabases::makeRoom()
{
    int limit = sqlite3_limit(connection_.handle(), SQLITE_LIMIT_ATTACHED, -1);
    while (static_cast<int>(attached_.size()) >= limit) {
        auto oldest = attached_.end();
        for (auto a = attached_.begin(); a != attached_.end(); ++a)
            if (evictable(a->second)
                && (oldest == attached_.end() || a->second.lastUse < oldest->second.lastUse))
                oldest = a;
        if (oldest == attached_.end())
            throw errors::notSupported("using more than " + std::to_string(limit)
                                       + " databases in one transaction or statement");
        detach(oldest);
    }
}

// A file the open transaction has read or written stays attached until the transaction ends
// (SQLite refuses to detach it, and its locks must be kept); so does every file the running
// statement has already been bound to.
bool AttachedDatabases::evictable(const Attachment &attachment) const
{
    return attachment.lastUse <= statementStart_
        && sqlite3_txn_state(connection_.handle(), attachment.schema.c_str()) == SQLITE_TXN_NONE;
}

} // namespace tdslite::engine
