#pragma once

// One client connection: its SQLite connection with the databases it uses attached, the
// current database, the open transaction and the SET options. Runs batches statement by
// statement with the server's rules for errors, transactions and identity.

#include "AttachedDatabases.h"
#include "Catalogue.h"
#include "DatabaseRegistry.h"
#include "Failure.h"
#include "Functions.h"
#include "Translator.h"
#include "backend/Backend.h"
#include "sql/Ast.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tdslite::engine {

class EngineSession : public tdslite::Session, private Environment
{
public:
    EngineSession(DatabaseRegistry &databases, const std::string &database);
    ~EngineSession() override;

    void executeBatch(const std::u16string &batch, ResultSink &sink) override;
    std::u16string currentDatabase() const override;

private:
    enum class Flow { Continue, Stop };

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

    // Environment
    TableMeta resolveTable(const sql::ObjectName &name) override;
    std::optional<Typed> systemVariable(const std::string &lowerName) override;
    std::optional<std::int64_t> objectIdOf(const std::vector<std::string> &parts) override;
    std::optional<int> databaseIdOf(const std::string &name) override;
    std::optional<std::string> databaseNameOf(std::optional<int> id) override;
    std::optional<std::int64_t> scopeIdentity() override;

    Flow run(const sql::Statement &statement);
    Flow fail(const Failure &failure, int line);
    void precheck(const std::vector<sql::StatementPtr> &statements);
    void precheckStatement(const sql::Statement &statement);

    void dispatch(const sql::Statement &statement);
    void runSelect(const sql::Select &select);
    InsertPlan planInsert(const sql::Insert &insert);
    void runInsert(const sql::Insert &insert);
    std::string planDelete(const sql::Delete &statement, TableMeta &table);
    void runDelete(const sql::Delete &statement);
    std::string planUpdate(const sql::Update &statement, TableMeta &table);
    void runUpdate(const sql::Update &statement);
    void runTruncate(const sql::Truncate &statement);
    void runCreateTable(const sql::CreateTable &statement);
    void runDropTable(const sql::DropTable &statement);
    void runAlterColumn(const sql::AlterColumn &statement);
    void runAddColumns(const sql::AddColumns &statement);
    void runDropColumns(const sql::DropColumns &statement);
    void runCreateDatabase(const sql::CreateDatabase &statement);
    void runDropDatabase(const sql::DropDatabase &statement);
    void runUse(const sql::Use &statement);
    void runSetIdentityInsert(const sql::SetIdentityInsert &statement);
    void runSetOption(const sql::SetOption &statement);
    void runBegin();
    void runCommit();
    void runRollback();
    Flow runIf(const sql::If &statement);
    Flow runBlock(const sql::Block &statement);
    void runPrint(const sql::Print &statement);

    // Runs `body` atomically: in its own SQLite transaction, or a savepoint inside the user's.
    template<typename Body> void atomically(Body &&body);
    [[noreturn]] void rethrowSqlite(const SqliteError &error);
    void rollbackUserTransaction();
    void rebuildTable(const TableMeta &before, const TableMeta &after,
                      const std::vector<std::string> &sourceExpressions);
    void refreshRowCount(std::uint64_t rows, bool reported = true);
    void done(std::optional<std::uint64_t> rows);

    std::string schemaFor(const DatabaseEntry &entry);
    void lockForWriting(const sql::ObjectName &name);
    // A table the statement changes, its database locked for writing first.
    TableMeta userTable(const sql::ObjectName &name);
    TableMeta databaseList();
    ColumnMeta columnFromDefinition(const sql::ColumnDefinition &definition);

    DatabaseRegistry &databases_;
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
    bool nocount_ = false;
    std::uint64_t rowcount_ = 0;
    std::optional<std::int64_t> scopeIdentity_;
    std::optional<IdentityInsertState> identityInsert_;
    const TableMeta *writeTarget_ = nullptr; // the table the running INSERT or UPDATE writes
};

} // namespace tdslite::engine
