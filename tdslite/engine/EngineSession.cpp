#include "EngineSession.h"

#include "Conversion.h"
#include "SessionMessage.h"
#include "TextCodec.h"
#include "sql/Lexer.h"
#include "sql/Parser.h"
#include "sql/SyntaxError.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace tdslite::engine {

namespace {

// sys.dm_exec_requests.command of a statement, as the server names the common ones.
std::string commandOf(const sql::Statement &statement)
{
    const auto &node = statement.node;
    if (std::holds_alternative<sql::Select>(node))
        return "SELECT";
    if (std::holds_alternative<sql::Insert>(node))
        return "INSERT";
    if (std::holds_alternative<sql::Update>(node))
        return "UPDATE";
    if (std::holds_alternative<sql::Delete>(node))
        return "DELETE";
    if (std::holds_alternative<sql::Truncate>(node))
        return "TRUNCATE TABLE";
    if (std::holds_alternative<sql::CommitTransaction>(node))
        return "COMMIT TRANSACTION";
    return "EXECUTE";
}

bool endsStatementWithNotice(const Failure &failure)
{
    int number = failure.number();
    // A constraint's conflict ends a statement that changes rows that way, not ALTER TABLE's.
    if (number == 547)
        return std::string_view(failure.what()).rfind("The ALTER TABLE", 0) != 0;
    return number == 515 || number == 2628 || number == 2601 || number == 2627 || number == 8152;
}

} // namespace

EngineSession::EngineSession(DatabaseRegistry &databases, const ServerVersion &version,
                             SessionRegistry &sessions, LockTable &locks,
                             const ServerConditions &conditions, SessionRow identity)
    : databases_(databases), version_(version), sessions_(sessions), locks_(locks),
      conditions_(conditions),
      sessionId_(sessions.enter([&] {
          identity.loginTime = currentDateTime();
          return identity;
      }())),
      hostName_(identity.hostName), connection_(std::make_unique<Connection>(":memory:")),
      attached_(*connection_), database_(identity.database)
{
    registerFunctions(connection_->handle(), &functions_);
    installLockWaits();
    sqlite3_progress_handler(
        connection_->handle(), 4000,
        [](void *self) -> int {
            auto *session = static_cast<EngineSession *>(self);
            // The statement runs again: whatever it waited for, it has.
            if (std::exchange(session->waitingForLock_, false))
                session->locks_.waitEnded(session->sessionId_);
            return session->sink_ && session->sink_->cancelRequested() ? 1 : 0;
        },
        this);
    auto entry = databases_.find(database_);
    if (entry)
        schemaFor(*entry);
    databases_.enter(database_);
}

EngineSession::~EngineSession()
{
    if (trancount_ > 0) {
        try {
            connection_->execute("ROLLBACK");
            keepUsedIdentities();
        } catch (const SqliteError &) {
            // The connection closes next; SQLite discards the transaction with it.
        }
    }
    locks_.waitEnded(sessionId_);
    locks_.releaseAll(sessionId_);
    databases_.leave(database_);
    sessions_.leave(sessionId_);
}

std::u16string EngineSession::currentDatabase() const
{
    return toUtf16(database_);
}

// ---- batches -------------------------------------------------------------------------------

void EngineSession::executeBatch(const std::u16string &batch, ResultSink &sink)
{
    sink_ = &sink;
    sessions_.setRunning(sessionId_, true);
    struct SinkReset
    {
        EngineSession &session;
        ~SinkReset()
        {
            session.sink_ = nullptr;
            session.variables_.clear();
            session.sessions_.setRunning(session.sessionId_, false);
        }
    } reset {*this};
    runBatch(toUtf8(batch));
}

EngineSession::Flow EngineSession::runBatch(const std::string &text)
{
    struct BatchText
    {
        EngineSession &session;
        const std::string *outer = session.batchText_;
        ~BatchText() { session.batchText_ = outer; }
    } restore {*this};
    batchText_ = &text;

    std::vector<sql::StatementPtr> statements;
    try {
        statements = sql::parseBatch(text);
    } catch (const sql::SyntaxError &e) {
        sink_->message(messageOf(e.number(), e.what(), e.line(),
                                 e.number() == sql::kNotSupportedError ? 16 : 15, e.state()));
        statementFailed();
        return Flow::Stop;
    }
    try {
        declareVariables(statements);
        precheck(statements);
    } catch (const Failure &f) {
        return fail(f, statementLine_);
    } catch (const Cancelled &) {
        return Flow::Abort;
    }
    for (const sql::StatementPtr &statement : statements) {
        if (sink_->cancelRequested())
            return Flow::Abort;
        if (Flow flow = run(*statement); flow != Flow::Continue)
            return flow;
    }
    return Flow::Continue;
}

// Names bound before any statement runs: an invalid column in a table that exists stops the
// whole batch before it changes anything, as compiling the batch does on the server. Checking
// ends at the first statement that changes schemas or the current database.
void EngineSession::precheck(const std::vector<sql::StatementPtr> &statements)
{
    for (const sql::StatementPtr &statement : statements) {
        const auto &node = statement->node;
        if (!(std::holds_alternative<sql::Select>(node) || std::holds_alternative<sql::Insert>(node)
              || std::holds_alternative<sql::Update>(node)
              || std::holds_alternative<sql::Delete>(node)
              || std::holds_alternative<sql::SetIdentityInsert>(node)
              || std::holds_alternative<sql::SetOption>(node)
              || std::holds_alternative<sql::BeginTransaction>(node)
              || std::holds_alternative<sql::CommitTransaction>(node)
              || std::holds_alternative<sql::RollbackTransaction>(node)))
            return;
        statementLine_ = statement->line;
        attached_.beginStatement();
        precheckStatement(*statement);
    }
}

void EngineSession::precheckStatement(const sql::Statement &statement)
{
    // Inside a transaction a statement that changes a database takes its write lock before
    // binding reads the database's catalogue: one that has read it first cannot wait there. A
    // wait that ends without the lock ends the batch here.
    if (const auto *insert = std::get_if<sql::Insert>(&statement.node))
        lockForWriting(insert->table);
    else if (const auto *update = std::get_if<sql::Update>(&statement.node))
        lockForWriting(update->table);
    else if (const auto *del = std::get_if<sql::Delete>(&statement.node))
        lockForWriting(del->table);
    try {
        if (const auto *select = std::get_if<sql::Select>(&statement.node)) {
            Translator(*this).query(*select);
        } else if (const auto *insert = std::get_if<sql::Insert>(&statement.node)) {
            planInsert(*insert);
        } else if (const auto *update = std::get_if<sql::Update>(&statement.node)) {
            TableMeta table;
            planUpdate(*update, table);
        } else if (const auto *del = std::get_if<sql::Delete>(&statement.node)) {
            TableMeta table;
            planDelete(*del, table);
        }
    } catch (const Failure &f) {
        if (f.scope() == FailureScope::Compile)
            throw;
    } catch (const SqliteError &) {
        // Reported when the statement runs.
    }
}

EngineSession::Flow EngineSession::run(const sql::Statement &statement)
{
    statementLine_ = statement.line;
    attached_.beginStatement();
    functions_.duplicateIgnored = false;
    askedLock_ = {};
    lockWaitEnd_.reset();
    sessions_.setCommand(sessionId_, commandOf(statement));
    struct LocksAtTheEnd
    {
        EngineSession &session;
        ~LocksAtTheEnd() { session.statementLocksEnded(); }
    } locksAtTheEnd {*this};
    try {
        return dispatch(statement);
    } catch (const Failure &f) {
        if (!runningTriggers_.empty())
            throw; // the statement that fired the trigger fails with it
        return fail(f, statement.line);
    } catch (const ConversionError &e) {
        if (!runningTriggers_.empty())
            throw;
        return fail(Failure(e.number(), e.what(),
                            e.abortsBatch() ? FailureScope::Transaction : FailureScope::Statement),
                    statement.line);
    } catch (const Cancelled &) {
        if (!runningTriggers_.empty())
            throw; // the firing statement is rolled back too
        return Flow::Abort;
    }
}

EngineSession::Flow EngineSession::fail(const Failure &failure, int line)
{
    sink_->message(
        messageOf(failure.number(), failure.what(), line, failure.severity(), failure.state()));
    if (failure.scope() == FailureScope::Statement && endsStatementWithNotice(failure))
        sink_->message(messageOf(3621, "The statement has been terminated.", line, 0, 0));
    statementFailed();
    if (failure.scope() == FailureScope::Compile)
        return Flow::Stop;
    if (xactAbort_ || failure.scope() == FailureScope::Transaction) {
        if (trancount_ > 0)
            rollbackUserTransaction();
        return Flow::Abort;
    }
    return failure.scope() == FailureScope::Statement ? Flow::Continue : Flow::Stop;
}

void EngineSession::statementFailed()
{
    if (execDepth_ == 0)
        sink_->statementDone(std::nullopt, true);
}

void EngineSession::done(std::optional<std::uint64_t> rows)
{
    if (!rows)
        rowcount_ = 0; // statements without a row count (SET, USE, BEGIN TRAN, DDL) reset it
    if (!runningTriggers_.empty() || execDepth_ > 0) {
        if (rows)
            sink_->innerStatementDone(nocount_ ? std::nullopt : rows);
        return;
    }
    sink_->statementDone(nocount_ ? std::nullopt : rows, false);
}

void EngineSession::refreshRowCount(std::uint64_t rows, bool reported)
{
    rowcount_ = rows;
    done(reported ? std::optional<std::uint64_t>(rows) : std::nullopt);
}

EngineSession::Flow EngineSession::dispatch(const sql::Statement &statement)
{
    return std::visit(
        [this](const auto &node) {
            if constexpr (std::is_same_v<decltype(this->execute(node)), Flow>) {
                return this->execute(node);
            } else {
                this->execute(node);
                return Flow::Continue;
            }
        },
        statement.node);
}

// ---- statement atomicity and errors ---------------------------------------------------------

void EngineSession::atomically(const std::function<void()> &body)
{
    bool own = trancount_ == 0;
    const std::uint64_t openedIn = transactionDescriptor_;
    connection_->execute(own ? "BEGIN" : "SAVEPOINT tds_statement");
    try {
        body();
        // A trigger that ran COMMIT and then BEGIN TRANSACTION took the savepoint with the
        // transaction it committed: the statement's work is committed already.
        if (own || transactionDescriptor_ == openedIn)
            connection_->execute(own ? "COMMIT" : "RELEASE tds_statement");
        if (own)
            usedIdentities_.forget();
    } catch (...) {
        functions_.identity = nullptr;
        if (own) {
            if (!sqlite3_get_autocommit(connection_->handle()))
                connection_->execute("ROLLBACK");
        } else if (sqlite3_get_autocommit(connection_->handle())) {
            // SQLite gave up the whole transaction (a full disk, an I/O error), unless a
            // trigger's ROLLBACK ended it already.
            if (trancount_ > 0) {
                trancount_ = 0;
                sink_->transactionChanged(TransactionEvent::RolledBack, transactionDescriptor_);
            }
        } else {
            connection_->execute("ROLLBACK TO tds_statement; RELEASE tds_statement");
        }
        keepUsedIdentities();
        try {
            throw;
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
    }
}

void EngineSession::rethrowSqlite(const SqliteError &error)
{
    if (auto f = decodeFunctionError(error.what()))
        throw Failure(f->number, f->text,
                      f->abortsBatch ? FailureScope::Transaction : FailureScope::Statement);
    int primary = error.code() & 0xFF;
    if (primary == SQLITE_INTERRUPT)
        throw Cancelled {};
    if (error.code() == SQLITE_CONSTRAINT_PRIMARYKEY || error.code() == SQLITE_CONSTRAINT_UNIQUE) {
        // SQLite names the key's columns but not the value, so the text stops before it.
        std::string constraint = writeTarget_ ? writeTarget_->primaryKeyName : "PRIMARY KEY";
        std::string object = writeTarget_ ? "dbo." + writeTarget_->name : "the table";
        throw Failure(2627,
                      "Violation of PRIMARY KEY constraint '" + constraint
                          + "'. Cannot insert duplicate key in object '" + object + "'.");
    }
    if (primary == SQLITE_BUSY && lockWaitEnd_)
        endLockWait(*std::exchange(lockWaitEnd_, std::nullopt));
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw Failure(1222, "Lock request time out period exceeded.");
    throw Failure(50000, std::string("tdslite storage error: ") + error.what(),
                  FailureScope::Batch);
}

void EngineSession::rollbackUserTransaction()
{
    if (!sqlite3_get_autocommit(connection_->handle()))
        connection_->execute("ROLLBACK");
    keepUsedIdentities();
    trancount_ = 0;
    locks_.releaseAll(sessionId_);
    // A statement's own transaction, rolled back in its trigger, was never announced.
    if (!std::exchange(statementTransaction_, false))
        sink_->transactionChanged(TransactionEvent::RolledBack, transactionDescriptor_);
}

void EngineSession::keepUsedIdentities()
{
    usedIdentities_.restore(*connection_);
    if (sqlite3_get_autocommit(connection_->handle()))
        usedIdentities_.forget();
}

} // namespace tdslite::engine
