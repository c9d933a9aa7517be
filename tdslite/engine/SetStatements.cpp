// SET options and SET IDENTITY_INSERT. Options whose other setting would change results are
// accepted only at the server's defaults; the rest are refused as not supported.

#include "EngineSession.h"

#include "TextCodec.h"

namespace tdslite::engine {

namespace {

// SET LOCK_TIMEOUT's milliseconds: -1 (and any negative value) waits forever.
int lockTimeoutOf(const std::string &value)
{
    try {
        std::size_t used = 0;
        const long long milliseconds = std::stoll(value, &used);
        if (used == value.size())
            return milliseconds < 0 ? -1
                                    : static_cast<int>(std::min<long long>(milliseconds, INT32_MAX));
    } catch (const std::exception &) {
    }
    throw errors::notSupported("SET LOCK_TIMEOUT " + value);
}

} // namespace

void EngineSession::execute(const sql::SetIdentityInsert &statement)
{
    TableMeta table = tableForSetting(statement.table);
    if (table.identityIndex() < 0)
        throw Failure(8106,
                      "Table '" + statement.table.display()
                          + "' does not have the identity property. Cannot perform SET "
                            "operation.");
    bool same = identityInsert_ && identityInsert_->objectId == table.objectId
        && foldCase(identityInsert_->database) == foldCase(table.database);
    if (statement.on) {
        if (identityInsert_ && !same)
            throw Failure(8107,
                          "IDENTITY_INSERT is already ON for table '" + identityInsert_->database
                              + ".dbo." + identityInsert_->table
                              + "'. Cannot perform SET operation for table '"
                              + statement.table.display() + "'.");
        identityInsert_ = IdentityInsertState {table.database, table.objectId, table.name};
    } else if (same) {
        identityInsert_.reset();
    }
    done(std::nullopt);
}

void EngineSession::execute(const sql::SetOption &statement)
{
    const std::string &option = statement.option;
    const std::string &value = statement.value;
    if (option == "nocount") {
        nocount_ = value == "on";
    } else if (option == "xact_abort") {
        xactAbort_ = value == "on";
    } else if (option == "ansi_padding") {
        ansiPadding_ = value == "on";
    } else if (option == "ansi_nulls" || option == "ansi_warnings"
               || option == "concat_null_yields_null" || option == "quoted_identifier"
               || option == "ansi_null_dflt_on" || option == "arithabort") {
        if (value != "on")
            throw errors::notSupported("SET " + option + " OFF");
    } else if (option == "implicit_transactions" || option == "cursor_close_on_commit"
               || option == "numeric_roundabort" || option == "ansi_null_dflt_off"
               || option == "arithignore" || option == "fmtonly" || option == "noexec"
               || option == "parseonly" || option == "showplan_all" || option == "statistics") {
        if (value != "off")
            throw errors::notSupported("SET " + option + " ON");
    } else if (option == "lock_timeout") {
        lockTimeoutMs_ = lockTimeoutOf(value);
    } else if (option == "rowcount") {
        if (value != "0")
            throw errors::notSupported("SET ROWCOUNT");
    } else if (option == "textsize" || option == "language" || option == "dateformat"
               || option == "datefirst" || option == "transaction"
               || option == "deadlock_priority" || option == "concat_null_yields_null") {
        if (option == "dateformat" && value != "mdy" && value != "ymd")
            throw errors::notSupported("SET DATEFORMAT " + value);
    } else {
        throw errors::notSupported("SET " + option);
    }
    done(std::nullopt);
}

} // namespace tdslite::engine
