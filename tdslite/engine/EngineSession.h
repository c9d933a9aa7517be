#pragma once

// One client connection: its SQLite connection with the databases it uses attached, the
// current database, the open transaction and the SET options. Runs batches statement by
// statement with the server's rules for errors, transactions and identity.

#include "AttachedDatabases.h"
#include "Catalogue.h"
#include "ConstraintGuard.h"
#include "DatabaseRegistry.h"
#include "Failure.h"
#include "Functions.h"
#include "LockTable.h"
#include "ServerConditions.h"
#include "SessionRegistry.h"
#include "Translator.h"
#include "TriggerCatalogue.h"
#include "UsedIdentities.h"
#include "backend/Backend.h"
#include "sql/Ast.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tdslite::engine {

namespace indexes {
struct IndexMeta;
}

class EngineSession : public tdslite::Session, private Environment
{
public:
    // `identity` names who logged in and the database the session starts in.
    EngineSession(DatabaseRegistry &databases, const ServerVersion &version,
                  SessionRegistry &sessions, LockTable &locks,
                  const ServerConditions &conditions, SessionRow identity);
    ~EngineSession() override;

    void executeBatch(const std::u16string &batch, ResultSink &sink) override;
    std::u16string currentDatabase() const override;

private:
    // What follows a statement: the next one; the end of the running batch (the client's, or an
    // EXEC's string, after which its caller goes on); or the end of the client's batch with
    // every EXEC inside it.
    enum class Flow { Continue, Stop, Abort };
    // How a wait for another session's lock ended, when it did not end with the lock.
    enum class LockWaitEnd { TimedOut, Cancelled, Deadlocked };
    // The client asked to stop: the statement under way is rolled back and the batch ends.
    struct Cancelled
    {
    };

    struct IdentityInsertState
    {
        std::string database;
        std::int64_t objectId = 0;
        std::string table;
    };

    struct InsertPlan
    {
        TableMeta table;
        std::string sql;
    };

    // Environment, in SessionNames.cpp with the other lookups of names.
    TableMeta resolveTable(const sql::ObjectName &name) override;
    std::optional<Typed> systemVariable(const std::string &lowerName) override;
    // In VariableStatements.cpp, with the statements that assign variables.
    std::optional<Typed> localVariable(const std::string &lowerName) override;
    std::optional<std::int64_t> objectIdOf(const std::vector<std::string> &parts,
                                           const std::string &type) override;
    std::optional<int> databaseIdOf(const std::string &name) override;
    std::optional<std::string> databaseNameOf(std::optional<int> id) override;
    std::optional<std::int64_t> scopeIdentity() override;
    std::int64_t currentTransactionId() override;
    std::optional<IdentityOfTable> identityOf(const std::vector<std::string> &parts) override;
    const ServerVersion &serverVersion() override { return version_; }
    int compatibilityLevel() override; // in DatabaseStatements.cpp
    // In ServerStateNames.cpp, with the views of the server's sessions and files.
    std::string hostName() override { return hostName_; }
    bool hasViewServerState() override { return conditions_.viewServerState; }
    std::optional<std::vector<std::pair<std::string, std::int64_t>>>
    filePropertyValues(const std::string &property) override;
    TableMeta resolveTableFunction(const sql::ObjectName &name,
                                   const std::vector<Typed> &arguments) override;
    // sys.dm_exec_sessions, sys.sysprocesses and sys.dm_exec_connections; nullopt for another
    // name.
    std::optional<TableMeta> serverStateView(const sql::ObjectName &name);

    // Parses and runs a batch of T-SQL: the client's, or an EXEC's string.
    Flow runBatch(const std::string &text);
    Flow run(const sql::Statement &statement);
    Flow fail(const Failure &failure, int line);
    // Ends a statement that failed: DONE with the error flag, or nothing inside an EXEC's string.
    void statementFailed();
    void precheck(const std::vector<sql::StatementPtr> &statements);
    void precheckStatement(const sql::Statement &statement);

    // Runs the statement's handler: one `execute` overload per statement type, each in the file
    // of its family. A statement type without an overload stops the build at the fallback below,
    // so a new statement in the grammar cannot be skipped without a word.
    Flow dispatch(const sql::Statement &statement);
    template<typename Unhandled> void execute(const Unhandled &)
    {
        static_assert(sizeof(Unhandled) == 0,
                      "EngineSession has no execute overload for this statement type");
    }

    // SelectStatement.cpp
    void execute(const sql::Select &select);

    // DataChangeStatements.cpp
    void execute(const sql::Insert &insert);
    void execute(const sql::Update &statement);
    void execute(const sql::Delete &statement);
    void execute(const sql::Truncate &statement);
    InsertPlan planInsert(const sql::Insert &insert);
    std::string planUpdate(const sql::Update &statement, TableMeta &table);
    std::string planDelete(const sql::Delete &statement, TableMeta &table);

    // TableStatements.cpp
    void execute(const sql::CreateTable &statement);
    void execute(const sql::DropTable &statement);
    void execute(const sql::AlterColumn &statement);
    void execute(const sql::AddColumns &statement);
    void execute(const sql::DropColumns &statement);
    ColumnMeta columnFromDefinition(const sql::ColumnDefinition &definition);
    void rebuildTable(const TableMeta &before, const TableMeta &after,
                      const std::vector<std::string> &sourceExpressions);

    // IndexStatements.cpp
    void execute(const sql::CreateIndex &statement);
    void execute(const sql::AddConstraint &statement);
    void execute(const sql::DropIndex &statement);
    // Records and installs an index or key constraint of `table`, refusing one whose name is
    // taken or whose key the rows already repeat.
    void addIndex(const TableMeta &table, const sql::IndexDefinition &definition);

    // ConstraintStatements.cpp
    void execute(const sql::AddCheckedConstraint &statement);
    void execute(const sql::SetConstraintsEnabled &statement);
    void execute(const sql::DropConstraint &statement);
    // Records a FOREIGN KEY or CHECK constraint of `table`, refusing one the catalogue does not
    // allow or, with checkExisting, one the table's rows already break (547).
    void addForeignKey(const TableMeta &table, const sql::ForeignKeyDefinition &definition,
                       bool checkExisting);
    void addCheck(const TableMeta &table, const sql::CheckDefinition &definition,
                  bool checkExisting);
    // The check of a data change against the constraints it can break, read before the
    // statement's transaction begins.
    ConstraintGuard constraintGuard(const TableMeta &table, ConstraintGuard::Change change,
                                    const std::vector<std::string> &assigned = {});
    // TRUNCATE TABLE (4712) or DROP TABLE (3726) of a table another table's key references.
    void refuseIfReferenced(const TableMeta &table, const sql::ObjectName &name, bool truncate);
    // ALTER or DROP COLUMN of a column a FOREIGN KEY or CHECK constraint uses: 5074, then 4922.
    void refuseDependentColumns(const TableMeta &table, const std::vector<std::string> &columns,
                                const std::string &action);
    // A condition over `table`'s columns as SQLite SQL naming them unqualified, for checks that
    // evaluate it over the table itself or over a row being written.
    std::string unqualifiedCondition(const TableMeta &table, const sql::Expr &condition);
    // Whether a FOREIGN KEY references `table` by the index's columns and no other unique key
    // of the table has them.
    bool keyOfForeignKey(const TableMeta &table, const indexes::IndexMeta &index);
    // The server's pair for a constraint that cannot be made: `number` as a message, then 1750.
    [[noreturn]] void constraintNotCreated(int number, const std::string &text);

    // DatabaseStatements.cpp
    void execute(const sql::CreateDatabase &statement);
    void execute(const sql::DropDatabase &statement);
    void execute(const sql::Use &statement);
    void execute(const sql::AlterDatabaseCompatibility &statement);

    // SetStatements.cpp
    void execute(const sql::SetOption &statement);
    void execute(const sql::SetIdentityInsert &statement);

    // DbccStatements.cpp
    void execute(const sql::CheckIdent &statement);

    // TransactionStatements.cpp
    void execute(const sql::BeginTransaction &statement);
    void execute(const sql::CommitTransaction &statement);
    void execute(const sql::RollbackTransaction &statement);

    // TriggerStatements.cpp
    void execute(const sql::CreateTrigger &statement);
    void execute(const sql::DropTrigger &statement);
    void execute(const sql::SetTriggerState &statement);
    // The enabled triggers of `table` that `event` fires, with the rows the statement writes
    // captured for them; nothing when there are none. Call inside the statement's atomic block,
    // before the statement is prepared; then fireTriggers once it has run.
    std::optional<triggers::Capture> captureForTriggers(const TableMeta &table,
                                                        triggers::Event event);
    void fireTriggers(std::optional<triggers::Capture> &capture, std::uint64_t rows);
    void runTriggerBody(const triggers::TriggerMeta &trigger);
    // `inserted` or `deleted` inside a trigger's body.
    std::optional<TableMeta> triggerPseudoTable(const sql::ObjectName &name) const;

    // BackupStatements.cpp
    void execute(const sql::BackupDatabase &statement);
    void execute(const sql::RestoreDatabase &statement);
    void execute(const sql::AlterDatabaseAccess &statement);
    void informational(int number, const std::string &text);
    // Sends the error that stopped a BACKUP or RESTORE, then ends the statement with 3013.
    [[noreturn]] void terminateBackup(const std::string &statement, int number,
                                      const std::string &text);
    // Runs T-SQL of the engine's own with its results and messages discarded; throws a Failure
    // when one of its statements failed.
    void runQuietly(const std::string &batch);

    // VariableStatements.cpp
    void execute(const sql::Declare &statement);
    void execute(const sql::SetVariable &statement);
    Flow execute(const sql::ExecuteString &statement);
    // SELECT @a = …, @b = … [FROM …]: the last row's values; no row leaves the variables as
    // they are.
    void assignFromQuery(const sql::Select &select);
    // Gives every variable the statements declare its type and NULL, before any of them runs:
    // a declaration holds from where it is written, whether or not it runs.
    void declareVariables(const std::vector<sql::StatementPtr> &statements);
    void assign(const std::string &name, const sql::Expr &value);

    // FlowStatements.cpp
    Flow execute(const sql::If &statement);
    Flow execute(const sql::Block &block);
    void execute(const sql::Print &statement);

    // Runs `body` atomically: in its own SQLite transaction, or a savepoint inside the user's.
    void atomically(const std::function<void()> &body);
    [[noreturn]] void rethrowSqlite(const SqliteError &error);
    void rollbackUserTransaction();
    // After any rollback: identity values the transaction used stay used.
    void keepUsedIdentities();
    void refreshRowCount(std::uint64_t rows, bool reported = true);
    void done(std::optional<std::uint64_t> rows);

    std::string schemaFor(const DatabaseEntry &entry);
    void lockForWriting(const sql::ObjectName &name);

    // LockWaits.cpp: waiting for another session's lock as the server does, until LOCK_TIMEOUT
    // (forever by default), a cancel, or a deadlock that chooses this session.
    void installLockWaits();
    // SQLite's busy handler: nonzero to go on waiting.
    int keepWaiting();
    // Records this session's wait for a lock in `databaseId`; how it must end, or nullopt to go
    // on waiting.
    std::optional<LockWaitEnd> lockWaitVerdict(int databaseId, std::int64_t objectId,
                                               const std::string &mode, bool holdsRead);
    [[noreturn]] void endLockWait(LockWaitEnd end);
    // Takes the database's write lock in the open transaction, after this transaction has read
    // the database (SQLite will not wait for it then): tries again until the holder lets go.
    void retryWriteLock(const std::string &schema, int databaseId);
    // The lock the running statement asks for next, for the views and the waits-for graph.
    void willLock(int databaseId, const std::string &schema, std::int64_t objectId,
                  const std::string &mode);
    // At a statement's end: a session outside a transaction holds nothing.
    void statementLocksEnded();
    // A table the statement changes, its database locked for writing first.
    TableMeta userTable(const sql::ObjectName &name);
    // The same for statements that change a setting of the table: a missing one is 1088.
    TableMeta tableForSetting(const sql::ObjectName &name);
    TableMeta databaseList();

    DatabaseRegistry &databases_;
    const ServerVersion version_;
    SessionRegistry &sessions_;
    LockTable &locks_;
    const ServerConditions &conditions_;
    const int sessionId_;
    const std::string hostName_;
    std::unique_ptr<Connection> connection_;
    AttachedDatabases attached_;
    FunctionContext functions_;
    std::string database_;

    ResultSink *sink_ = nullptr;
    int statementLine_ = 1;
    int trancount_ = 0;
    std::uint64_t transactionDescriptor_ = 0;
    std::uint64_t nextDescriptor_ = 1;
    bool xactAbort_ = false;
    bool ansiPadding_ = true; // what CREATE and ALTER TABLE give a new column
    int lockTimeoutMs_ = -1; // SET LOCK_TIMEOUT: -1 waits forever, 0 not at all
    struct AskedLock
    {
        int databaseId = 0;
        std::string schema; // the database as attached here; empty when not known
        std::int64_t objectId = 0;
        std::string mode = "S";
    };
    AskedLock askedLock_;
    std::optional<LockWaitEnd> lockWaitEnd_; // set by the busy handler when it stops waiting
    bool waitingForLock_ = false;
    bool nocount_ = false;
    std::uint64_t rowcount_ = 0;
    std::optional<std::int64_t> scopeIdentity_;
    std::optional<IdentityInsertState> identityInsert_;
    UsedIdentities usedIdentities_;
    const TableMeta *writeTarget_ = nullptr; // the table the running INSERT or UPDATE writes

    // The triggers whose bodies are running, innermost last, with the rows they see.
    struct RunningTrigger
    {
        std::int64_t objectId = 0;
        const triggers::Capture *rows = nullptr;
    };
    std::vector<RunningTrigger> runningTriggers_;
    // A trigger fired by a statement outside a user transaction runs in the statement's own.
    bool statementTransaction_ = false;
    const std::string *batchText_ = nullptr; // the batch being run, as CREATE TRIGGER keeps it

    // A local variable: its declared type and its value as a SQLite literal ("NULL", "12",
    // "'text'", "X'0A'").
    struct Variable
    {
        SqlType type;
        std::string literal = "NULL";
    };
    // The variables of the running batch; an EXEC's string and a trigger's body have their own.
    std::map<std::string, Variable> variables_;
    int execDepth_ = 0; // EXEC strings running inside one another
    // Gives a batch run inside another (an EXEC's string, a trigger's body) variables of its own
    // for as long as it lives.
    struct OwnVariables
    {
        explicit OwnVariables(EngineSession &session)
            : session(session), saved(std::exchange(session.variables_, {}))
        { }
        ~OwnVariables() { session.variables_ = std::move(saved); }
        EngineSession &session;
        std::map<std::string, Variable> saved;
    };
};

} // namespace tdslite::engine
