#include "EngineSession.h"

#include "Conversion.h"
#include "TextCodec.h"
#include "sql/Lexer.h"
#include "sql/Parser.h"
#include "sql/SyntaxError.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

// The client asked to stop: the statement under way is rolled back and the batch ends.
struct Cancelled
{
};

constexpr int kBusyTimeoutMs = 30'000;

bool is(const std::string &a, const char *b)
{
    return sql::equalsIgnoreCase(a, b);
}

ServerMessage messageOf(int number, const std::string &text, int line, int severity = 16,
                        int state = 1)
{
    ServerMessage m;
    m.number = number;
    m.text = toUtf16(text);
    m.line = line;
    m.severity = static_cast<std::uint8_t>(severity);
    m.state = static_cast<std::uint8_t>(state);
    return m;
}

bool endsStatementWithNotice(int number)
{
    return number == 515 || number == 2628 || number == 2627 || number == 8152;
}

std::string defaultDisplay(const sql::Expr &expr)
{
    switch (expr.kind) {
    case sql::ExprKind::Integer:
    case sql::ExprKind::Decimal:
    case sql::ExprKind::Float:
        return "((" + expr.text + "))";
    case sql::ExprKind::String:
        return std::string("(") + (expr.unicode ? "N" : "") + quoteLiteral(expr.text) + ")";
    case sql::ExprKind::Function:
        return "(" + expr.text + "())";
    case sql::ExprKind::Null:
        return "(NULL)";
    default:
        return "(" + expr.spelling + ")";
    }
}

// What the keyword DEFAULT stands for in an INSERT row or an UPDATE assignment: the column's
// declared default, or NULL where it has none.
Typed columnDefault(const ColumnMeta &column)
{
    Typed value;
    if (column.defaultSql) {
        value.sql = *column.defaultSql;
        value.type = column.defaultType;
        value.nullable = false;
    } else {
        value.sql = "NULL";
        value.type = column.type;
        value.isNull = true;
    }
    return value;
}

} // namespace

EngineSession::EngineSession(DatabaseRegistry &databases, const std::string &database)
    : databases_(databases), connection_(std::make_unique<Connection>(":memory:")),
      attached_(*connection_), database_(database)
{
    registerFunctions(connection_->handle(), &functions_);
    sqlite3_busy_timeout(connection_->handle(), kBusyTimeoutMs);
    sqlite3_progress_handler(
        connection_->handle(), 4000,
        [](void *self) -> int {
            auto *session = static_cast<EngineSession *>(self);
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
        } catch (const SqliteError &) {
            // The connection closes next; SQLite discards the transaction with it.
        }
    }
    databases_.leave(database_);
}

std::u16string EngineSession::currentDatabase() const
{
    return toUtf16(database_);
}

// ---- batches -------------------------------------------------------------------------------

void EngineSession::executeBatch(const std::u16string &batch, ResultSink &sink)
{
    sink_ = &sink;
    struct SinkReset
    {
        ResultSink *&sink;
        ~SinkReset() { sink = nullptr; }
    } reset {sink_};

    std::vector<sql::StatementPtr> statements;
    try {
        statements = sql::parseBatch(toUtf8(batch));
    } catch (const sql::SyntaxError &e) {
        sink.message(messageOf(e.number(), e.what(), e.line(),
                               e.number() == sql::kNotSupportedError ? 16 : 15));
        sink.statementDone(std::nullopt, true);
        return;
    }
    try {
        precheck(statements);
    } catch (const Failure &f) {
        fail(f, statementLine_);
        return;
    }
    for (const sql::StatementPtr &statement : statements) {
        if (sink.cancelRequested())
            return;
        if (run(*statement) == Flow::Stop)
            return;
    }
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
    try {
        if (const auto *node = std::get_if<sql::If>(&statement.node))
            return runIf(*node);
        if (const auto *node = std::get_if<sql::Block>(&statement.node))
            return runBlock(*node);
        dispatch(statement);
        return Flow::Continue;
    } catch (const Failure &f) {
        return fail(f, statement.line);
    } catch (const ConversionError &e) {
        return fail(Failure(e.number(), e.what(),
                            e.abortsBatch() ? FailureScope::Transaction : FailureScope::Statement),
                    statement.line);
    } catch (const Cancelled &) {
        return Flow::Stop;
    }
}

EngineSession::Flow EngineSession::fail(const Failure &failure, int line)
{
    sink_->message(
        messageOf(failure.number(), failure.what(), line, failure.severity(), failure.state()));
    if (failure.scope() == FailureScope::Statement && endsStatementWithNotice(failure.number()))
        sink_->message(messageOf(3621, "The statement has been terminated.", line, 0, 0));
    sink_->statementDone(std::nullopt, true);
    if (failure.scope() == FailureScope::Compile)
        return Flow::Stop;
    if (xactAbort_ || failure.scope() == FailureScope::Transaction) {
        if (trancount_ > 0)
            rollbackUserTransaction();
        return Flow::Stop;
    }
    return failure.scope() == FailureScope::Statement ? Flow::Continue : Flow::Stop;
}

void EngineSession::done(std::optional<std::uint64_t> rows)
{
    if (!rows)
        rowcount_ = 0; // statements without a row count (SET, USE, BEGIN TRAN, DDL) reset it
    sink_->statementDone(nocount_ ? std::nullopt : rows, false);
}

void EngineSession::refreshRowCount(std::uint64_t rows, bool reported)
{
    rowcount_ = rows;
    done(reported ? std::optional<std::uint64_t>(rows) : std::nullopt);
}

void EngineSession::dispatch(const sql::Statement &statement)
{
    std::visit(
        [this](const auto &node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, sql::Select>)
                runSelect(node);
            else if constexpr (std::is_same_v<T, sql::Insert>)
                runInsert(node);
            else if constexpr (std::is_same_v<T, sql::Delete>)
                runDelete(node);
            else if constexpr (std::is_same_v<T, sql::Update>)
                runUpdate(node);
            else if constexpr (std::is_same_v<T, sql::Truncate>)
                runTruncate(node);
            else if constexpr (std::is_same_v<T, sql::CreateTable>)
                runCreateTable(node);
            else if constexpr (std::is_same_v<T, sql::DropTable>)
                runDropTable(node);
            else if constexpr (std::is_same_v<T, sql::AlterColumn>)
                runAlterColumn(node);
            else if constexpr (std::is_same_v<T, sql::AddColumns>)
                runAddColumns(node);
            else if constexpr (std::is_same_v<T, sql::DropColumns>)
                runDropColumns(node);
            else if constexpr (std::is_same_v<T, sql::CreateDatabase>)
                runCreateDatabase(node);
            else if constexpr (std::is_same_v<T, sql::DropDatabase>)
                runDropDatabase(node);
            else if constexpr (std::is_same_v<T, sql::Use>)
                runUse(node);
            else if constexpr (std::is_same_v<T, sql::SetIdentityInsert>)
                runSetIdentityInsert(node);
            else if constexpr (std::is_same_v<T, sql::SetOption>)
                runSetOption(node);
            else if constexpr (std::is_same_v<T, sql::BeginTransaction>)
                runBegin();
            else if constexpr (std::is_same_v<T, sql::CommitTransaction>)
                runCommit();
            else if constexpr (std::is_same_v<T, sql::RollbackTransaction>)
                runRollback();
            else if constexpr (std::is_same_v<T, sql::Print>)
                runPrint(node);
        },
        statement.node);
}

// ---- transactions ---------------------------------------------------------------------------

template<typename Body> void EngineSession::atomically(Body &&body)
{
    bool own = trancount_ == 0;
    connection_->execute(own ? "BEGIN" : "SAVEPOINT tds_statement");
    try {
        body();
        connection_->execute(own ? "COMMIT" : "RELEASE tds_statement");
    } catch (...) {
        functions_.identity = nullptr;
        if (own) {
            if (!sqlite3_get_autocommit(connection_->handle()))
                connection_->execute("ROLLBACK");
        } else if (sqlite3_get_autocommit(connection_->handle())) {
            // SQLite gave up the whole transaction (a full disk, an I/O error).
            trancount_ = 0;
            sink_->transactionChanged(TransactionEvent::RolledBack, transactionDescriptor_);
        } else {
            connection_->execute("ROLLBACK TO tds_statement; RELEASE tds_statement");
        }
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
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw Failure(1222, "Lock request time out period exceeded.");
    throw Failure(50000, std::string("tdslite storage error: ") + error.what(),
                  FailureScope::Batch);
}

void EngineSession::rollbackUserTransaction()
{
    if (!sqlite3_get_autocommit(connection_->handle()))
        connection_->execute("ROLLBACK");
    trancount_ = 0;
    sink_->transactionChanged(TransactionEvent::RolledBack, transactionDescriptor_);
}

void EngineSession::runBegin()
{
    if (trancount_ == 0) {
        connection_->execute("BEGIN");
        transactionDescriptor_ = nextDescriptor_++;
        sink_->transactionChanged(TransactionEvent::Began, transactionDescriptor_);
    }
    ++trancount_;
    done(std::nullopt);
}

void EngineSession::runCommit()
{
    if (trancount_ == 0)
        throw Failure(3902,
                      "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    if (trancount_ == 1) {
        try {
            connection_->execute("COMMIT");
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
        sink_->transactionChanged(TransactionEvent::Committed, transactionDescriptor_);
    }
    --trancount_;
    done(std::nullopt);
}

void EngineSession::runRollback()
{
    if (trancount_ == 0)
        throw Failure(3903,
                      "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    rollbackUserTransaction();
    done(std::nullopt);
}

// ---- names -----------------------------------------------------------------------------------

std::string EngineSession::schemaFor(const DatabaseEntry &entry)
{
    return attached_.schemaFor(entry);
}

TableMeta EngineSession::resolveTable(const sql::ObjectName &name)
{
    if (name.parts.size() > 3) {
        if (!name.parts[0].empty())
            throw errors::notSupported("linked server names");
    }
    if (!name.object().empty() && name.object()[0] == '#')
        throw errors::notSupported("temporary tables");
    std::string databaseName = name.database().empty() ? database_ : name.database();
    std::string schemaPart = name.schema();
    if (is(schemaPart, "sys") && is(name.object(), "databases"))
        return databaseList();
    auto entry = databases_.find(databaseName);
    if (!entry)
        throw errors::invalidObject(name.display());
    std::string schema = schemaFor(*entry);
    if (schemaPart.empty() || is(schemaPart, "dbo")) {
        try {
            if (auto table = catalogue::loadTable(*connection_, schema, entry->name, name.object()))
                return *table;
        } catch (const SqliteError &e) {
            rethrowSqlite(e);
        }
    }
    if (auto view = catalogue::systemView(schemaPart, name.object(), schema, entry->name))
        return *view;
    throw errors::invalidObject(name.display());
}

// sys.databases: the server's databases, listed from the registry as a subquery.
TableMeta EngineSession::databaseList()
{
    TableMeta view;
    view.name = "databases";
    view.isView = true;
    auto column = [](const char *name, SqlType type) {
        ColumnMeta c;
        c.name = name;
        c.type = type;
        c.nullable = false;
        return c;
    };
    view.columns = {column("name", makeType(TypeId::NVarChar, 128)),
                    column("database_id", makeType(TypeId::Int)),
                    column("state_desc", makeType(TypeId::NVarChar, 60)),
                    column("collation_name", makeType(TypeId::NVarChar, 128))};
    std::string rows;
    for (const DatabaseEntry &entry : databases_.all())
        rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT "
            + quoteLiteral(entry.name) + " AS name, " + std::to_string(entry.id)
            + " AS database_id, 'ONLINE' AS state_desc, 'Chinese_PRC_CI_AS' AS collation_name";
    view.sqlSource = "(" + rows + ")";
    return view;
}

// Inside a transaction, a statement that changes a database takes that database's write lock
// before it reads anything there. SQLite refuses at once, without waiting, a transaction that has
// read a database and then asks to write it while another session is writing it; taking the lock
// first makes the statement wait for the other session, as it would on SQL Server.
void EngineSession::lockForWriting(const sql::ObjectName &name)
{
    if (trancount_ == 0)
        return;
    auto entry = databases_.find(name.database().empty() ? database_ : name.database());
    if (!entry)
        return; // reported as a missing object by the caller
    const std::string schema = schemaFor(*entry);
    if (sqlite3_txn_state(connection_->handle(), schema.c_str()) == SQLITE_TXN_WRITE)
        return;
    try {
        connection_->execute("UPDATE " + quoteIdentifier(schema)
                             + ".__tds_database SET id = id WHERE 0");
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
}

TableMeta EngineSession::userTable(const sql::ObjectName &name)
{
    lockForWriting(name);
    TableMeta table = resolveTable(name);
    if (table.isView)
        throw errors::notSupported("changing the catalogue view " + name.display());
    return table;
}

std::optional<Typed> EngineSession::systemVariable(const std::string &name)
{
    auto integer = [](std::int64_t v, TypeId id = TypeId::Int) {
        Typed t;
        t.sql = std::to_string(v);
        t.type = makeType(id);
        t.nullable = false;
        t.constant = true;
        return t;
    };
    if (name == "@@rowcount")
        return integer(static_cast<std::int64_t>(rowcount_));
    if (name == "@@trancount")
        return integer(trancount_);
    if (name == "@@error")
        return integer(0);
    if (name == "@@spid")
        return integer(51, TypeId::SmallInt);
    if (name == "@@identity") {
        Typed t;
        t.type = makeType(TypeId::Decimal, 0, 38, 0);
        t.sql = scopeIdentity_ ? std::to_string(*scopeIdentity_) + ".0" : "NULL";
        t.isNull = !scopeIdentity_;
        t.constant = true;
        return t;
    }
    if (name == "@@version" || name == "@@servername") {
        Typed t;
        t.type = makeType(TypeId::NVarChar, 128);
        t.sql = name == "@@version" ? "'tdslite 1.0 (SQLite storage)'" : "'tdslite'";
        t.constant = true;
        t.nullable = false;
        return t;
    }
    return std::nullopt;
}

std::optional<std::int64_t> EngineSession::objectIdOf(const std::vector<std::string> &parts)
{
    sql::ObjectName name;
    name.parts = parts;
    std::string databaseName = name.database().empty() ? database_ : name.database();
    if (!name.schema().empty() && !is(name.schema(), "dbo"))
        return std::nullopt;
    auto entry = databases_.find(databaseName);
    if (!entry)
        return std::nullopt;
    try {
        return catalogue::objectId(*connection_, schemaFor(*entry), name.object());
    } catch (const SqliteError &e) {
        rethrowSqlite(e);
    }
}

std::optional<int> EngineSession::databaseIdOf(const std::string &name)
{
    auto entry = databases_.find(name.empty() ? database_ : name);
    if (!entry)
        return std::nullopt;
    return entry->id;
}

std::optional<std::string> EngineSession::databaseNameOf(std::optional<int> id)
{
    if (!id)
        return database_;
    auto entry = databases_.findById(*id);
    if (!entry)
        return std::nullopt;
    return entry->name;
}

std::optional<std::int64_t> EngineSession::scopeIdentity()
{
    return scopeIdentity_;
}

// ---- queries ---------------------------------------------------------------------------------

namespace {

Value valueOf(sqlite3_stmt *statement, int index, const SqlType &type)
{
    int storage = sqlite3_column_type(statement, index);
    if (storage == SQLITE_NULL)
        return std::monostate {};
    TypeId id = type.column.id;
    auto text = [&] {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    };
    if (isInteger(id)) {
        if (storage == SQLITE_INTEGER)
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
        return static_cast<std::int64_t>(sqlite3_column_double(statement, index));
    }
    if (isExactNumeric(id)) {
        double v = sqlite3_column_double(statement, index);
        return DecimalText {formatDecimal(v, type.column.scale)};
    }
    if (id == TypeId::Float || id == TypeId::Real)
        return sqlite3_column_double(statement, index);
    if (id == TypeId::DateTime)
        return dateTimeValue(text());
    if (isBinary(id)) {
        const auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(statement, index));
        int size = sqlite3_column_bytes(statement, index);
        return std::vector<std::uint8_t>(p, p + size);
    }
    return toUtf16(text());
}

ColumnInfo infoOf(const ResultColumn &column)
{
    ColumnInfo info;
    info.name = toUtf16(column.name);
    info.type = column.type.column;
    info.nullable = column.nullable;
    info.identity = column.identity;
    return info;
}

} // namespace

void EngineSession::runSelect(const sql::Select &select)
{
    TranslatedQuery query = Translator(*this).query(select);
    std::uint64_t rows = 0;
    atomically([&] {
        Statement statement(*connection_, query.sql);
        std::vector<ColumnInfo> columns;
        for (const ResultColumn &c : query.columns)
            columns.push_back(infoOf(c));
        sink_->beginResult(columns);
        std::vector<Value> values(query.columns.size());
        while (statement.step()) {
            for (std::size_t i = 0; i < query.columns.size(); ++i)
                values[i] = valueOf(statement.handle(), static_cast<int>(i), query.columns[i].type);
            sink_->row(values);
            ++rows;
        }
    });
    refreshRowCount(rows);
}

EngineSession::InsertPlan EngineSession::planInsert(const sql::Insert &insert)
{
    InsertPlan plan;
    plan.table = userTable(insert.table);
    const TableMeta &table = plan.table;
    int identity = table.identityIndex();
    bool identityInsertOn = identityInsert_ && identityInsert_->objectId == table.objectId
        && foldCase(identityInsert_->database) == foldCase(table.database);

    std::vector<int> targets;
    if (insert.defaultValues) {
        if (!insert.columns.empty())
            throw Failure(102, "Incorrect syntax near the keyword 'DEFAULT'.",
                          FailureScope::Compile);
    } else if (insert.columns.empty()) {
        if (identityInsertOn && identity >= 0)
            throw Failure(8101,
                          "An explicit value for the identity column in table '"
                              + insert.table.display()
                              + "' can only be specified when a column list is used and "
                                "IDENTITY_INSERT is ON.");
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (!table.columns[i].identity)
                targets.push_back(static_cast<int>(i));
    } else {
        for (const std::string &name : insert.columns) {
            int index = table.indexOf(name);
            if (index < 0)
                throw errors::invalidColumn(name);
            if (std::find(targets.begin(), targets.end(), index) != targets.end())
                throw Failure(264,
                              "The column name '" + name
                                  + "' is specified more than once in the SET clause or "
                                    "column list of an INSERT. A column cannot be assigned "
                                    "more than one value in the same clause. Modify the "
                                    "clause to make sure that a column is updated only once. "
                                    "If this statement updates or inserts columns into a "
                                    "view, column aliasing can conceal the duplication in "
                                    "your code.",
                              FailureScope::Compile);
            targets.push_back(index);
        }
    }
    bool identityListed
        = identity >= 0 && std::find(targets.begin(), targets.end(), identity) != targets.end();

    Translator translator(*this);
    std::vector<std::vector<Typed>> rows;
    std::optional<TranslatedQuery> source;
    if (insert.select) {
        source = translator.query(*insert.select);
        if (source->columns.size() < targets.size())
            throw Failure(120,
                          "The select list for the INSERT statement contains fewer items than "
                          "the insert list. The number of SELECT values must match the number "
                          "of INSERT columns.",
                          FailureScope::Compile);
        if (source->columns.size() > targets.size())
            throw Failure(121,
                          "The select list for the INSERT statement contains more items than "
                          "the insert list. The number of SELECT values must match the number "
                          "of INSERT columns.",
                          FailureScope::Compile);
    } else if (!insert.defaultValues) {
        for (const auto &row : insert.values) {
            if (row.size() < targets.size())
                throw Failure(109,
                              "There are more columns in the INSERT statement than values "
                              "specified in the VALUES clause. The number of values in the "
                              "VALUES clause must match the number of columns specified in the "
                              "INSERT statement.",
                              FailureScope::Compile);
            if (row.size() > targets.size())
                throw Failure(110,
                              "There are fewer columns in the INSERT statement than values "
                              "specified in the VALUES clause. The number of values in the "
                              "VALUES clause must match the number of columns specified in the "
                              "INSERT statement.",
                              FailureScope::Compile);
            std::vector<Typed> values;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const sql::Expr &e = *row[i];
                if (e.kind == sql::ExprKind::Variable && e.text == "DEFAULT") {
                    values.push_back(
                        columnDefault(table.columns[static_cast<std::size_t>(targets[i])]));
                } else {
                    values.push_back(translator.constantExpression(e));
                }
            }
            rows.push_back(std::move(values));
        }
    }
    if (identityListed && !identityInsertOn)
        throw Failure(544,
                      "Cannot insert explicit value for identity column in table '" + table.name
                          + "' when IDENTITY_INSERT is set to OFF.");
    if (identity >= 0 && identityInsertOn && !identityListed)
        throw Failure(545,
                      "Explicit value must be specified for identity column in table '" + table.name
                          + "' either when IDENTITY_INSERT is set to ON or when a "
                            "replication user is inserting into a NOT FOR REPLICATION "
                            "identity column.");

    // Columns the statement does not name: identity, defaults, and NULL (refused if NOT NULL).
    std::vector<int> implicit;
    std::vector<std::string> implicitSql;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        int index = static_cast<int>(i);
        if (std::find(targets.begin(), targets.end(), index) != targets.end())
            continue;
        const ColumnMeta &c = table.columns[i];
        if (c.identity) {
            implicit.push_back(index);
            implicitSql.push_back("tds_identity_next()");
        } else if (c.defaultSql) {
            Typed d;
            d.sql = *c.defaultSql;
            d.type = c.defaultType;
            d.nullable = false;
            implicit.push_back(index);
            implicitSql.push_back(Translator::storeSql(d, c, table, "INSERT"));
        } else if (!c.nullable) {
            Typed n;
            n.sql = "NULL";
            n.type = c.type;
            n.isNull = true;
            implicit.push_back(index);
            implicitSql.push_back(Translator::storeSql(n, c, table, "INSERT"));
        }
    }

    std::string columns;
    for (int index : targets)
        columns += (columns.empty() ? "" : ", ")
            + quoteIdentifier(table.columns[static_cast<std::size_t>(index)].name);
    for (int index : implicit)
        columns += (columns.empty() ? "" : ", ")
            + quoteIdentifier(table.columns[static_cast<std::size_t>(index)].name);

    auto storeValue = [&](const Typed &v, int index) {
        const ColumnMeta &c = table.columns[static_cast<std::size_t>(index)];
        std::string sql = Translator::storeSql(v, c, table, "INSERT");
        return c.identity ? "tds_identity_seen(" + sql + ")" : sql;
    };
    std::string extra;
    for (const std::string &s : implicitSql)
        extra += ", " + s;

    std::string sql = "INSERT INTO " + table.sqlReference();
    if (targets.empty() && implicit.empty()) {
        sql += " DEFAULT VALUES";
    } else if (source) {
        std::string items;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            Typed v;
            v.sql = "s.\"c" + std::to_string(i + 1) + "\"";
            v.type = source->columns[i].type;
            v.nullable = source->columns[i].nullable;
            items += (items.empty() ? "" : ", ") + storeValue(v, targets[i]);
        }
        if (items.empty())
            extra.erase(0, 2);
        sql += " (" + columns + ") SELECT " + items + extra + " FROM (" + source->sql + ") AS s";
    } else if (insert.defaultValues) {
        extra.erase(0, 2);
        sql += " (" + columns + ") SELECT " + extra;
    } else {
        std::string values;
        for (const auto &row : rows) {
            std::string items;
            for (std::size_t i = 0; i < row.size(); ++i)
                items += (items.empty() ? "" : ", ") + storeValue(row[i], targets[i]);
            if (items.empty())
                items = extra.substr(2);
            else
                items += extra;
            values += (values.empty() ? "(" : ", (") + items + ")";
        }
        sql += " (" + columns + ") VALUES " + values;
    }
    plan.sql = sql;
    return plan;
}

void EngineSession::runInsert(const sql::Insert &insert)
{
    InsertPlan plan = planInsert(insert);
    std::uint64_t rows = 0;
    IdentityCounter counter;
    writeTarget_ = &plan.table;
    struct TargetReset
    {
        const TableMeta *&target;
        ~TargetReset() { target = nullptr; }
    } reset {writeTarget_};
    atomically([&] {
        bool hasIdentity = plan.table.identityIndex() >= 0;
        if (hasIdentity) {
            catalogue::lockForWrite(*connection_, plan.table.schema, plan.table.objectId);
            auto fresh = catalogue::loadTable(*connection_, plan.table.schema, plan.table.database,
                                              plan.table.name);
            counter.current = fresh ? fresh->identityCurrent : std::nullopt;
            counter.seed = plan.table.seed;
            counter.increment = plan.table.increment;
            functions_.identity = &counter;
        }
        Statement statement(*connection_, plan.sql);
        statement.step();
        functions_.identity = nullptr;
        rows = static_cast<std::uint64_t>(sqlite3_changes64(connection_->handle()));
        if (hasIdentity && counter.changed)
            catalogue::setIdentityCurrent(*connection_, plan.table.schema, plan.table.objectId,
                                          counter.current);
    });
    if (counter.lastValue)
        scopeIdentity_ = counter.lastValue;
    refreshRowCount(rows);
}

std::string EngineSession::planDelete(const sql::Delete &statement, TableMeta &table)
{
    table = userTable(statement.table);
    Translator translator(*this);
    translator.bindTarget(table);
    std::string where
        = statement.where ? " WHERE " + translator.condition(*statement.where).sql : "";
    if (statement.top) {
        Typed top = translator.constantExpression(*statement.top);
        return "DELETE FROM " + table.sqlReference() + " WHERE rowid IN (SELECT rowid FROM "
            + table.sqlReference() + where + " LIMIT " + top.sql + ")";
    }
    return "DELETE FROM " + table.sqlReference() + where;
}

void EngineSession::runDelete(const sql::Delete &statement)
{
    TableMeta table;
    std::string sql = planDelete(statement, table);
    std::uint64_t rows = 0;
    atomically([&] {
        Statement s(*connection_, sql);
        s.step();
        rows = static_cast<std::uint64_t>(sqlite3_changes64(connection_->handle()));
    });
    refreshRowCount(rows);
}

std::string EngineSession::planUpdate(const sql::Update &statement, TableMeta &table)
{
    table = userTable(statement.table);
    Translator translator(*this);
    translator.bindTarget(table);
    std::string sets;
    for (const sql::Assignment &a : statement.assignments) {
        int index = table.indexOf(a.column.back());
        if (index < 0)
            throw errors::invalidColumn(a.column.back());
        const ColumnMeta &c = table.columns[static_cast<std::size_t>(index)];
        if (c.identity)
            throw Failure(8102, "Cannot update identity column '" + c.name + "'.");
        Typed v;
        if (a.value->kind == sql::ExprKind::Variable && a.value->text == "DEFAULT") {
            v = columnDefault(c);
        } else {
            v = translator.value(*a.value);
        }
        sets += (sets.empty() ? "" : ", ") + quoteIdentifier(c.name) + " = "
            + Translator::storeSql(v, c, table, "UPDATE");
    }
    std::string where
        = statement.where ? " WHERE " + translator.condition(*statement.where).sql : "";
    if (statement.top) {
        Typed top = translator.constantExpression(*statement.top);
        where = " WHERE rowid IN (SELECT rowid FROM " + table.sqlReference() + where + " LIMIT "
            + top.sql + ")";
    }
    return "UPDATE " + table.sqlReference() + " SET " + sets + where;
}

void EngineSession::runUpdate(const sql::Update &statement)
{
    TableMeta table;
    std::string sql = planUpdate(statement, table);
    std::uint64_t rows = 0;
    writeTarget_ = &table;
    struct TargetReset
    {
        const TableMeta *&target;
        ~TargetReset() { target = nullptr; }
    } reset {writeTarget_};
    atomically([&] {
        Statement s(*connection_, sql);
        s.step();
        rows = static_cast<std::uint64_t>(sqlite3_changes64(connection_->handle()));
    });
    refreshRowCount(rows);
}

void EngineSession::runTruncate(const sql::Truncate &statement)
{
    TableMeta table = userTable(statement.table);
    atomically([&] {
        connection_->execute("DELETE FROM " + table.sqlReference());
        if (table.identityIndex() >= 0)
            catalogue::setIdentityCurrent(*connection_, table.schema, table.objectId, std::nullopt);
    });
    done(std::nullopt);
}

// ---- schema ----------------------------------------------------------------------------------

ColumnMeta EngineSession::columnFromDefinition(const sql::ColumnDefinition &d)
{
    auto type = resolveType(d.type);
    if (!type)
        throw Failure(
            2715, "Column, parameter, or variable #1: Cannot find data type " + d.type.name + ".");
    const ColumnType &t = type->column;
    if ((isText(t.id) || t.id == TypeId::Binary || t.id == TypeId::VarBinary)
        && t.length != kMaxLength) {
        int limit = isUnicode(t.id) ? 4000 : 8000;
        if (t.length > limit || t.length < 1)
            throw Failure(t.length < 1 ? 1001 : 131,
                          t.length < 1
                              ? "Line " + std::to_string(d.line)
                                  + ": Length or precision specification 0 is invalid."
                              : "The size (" + std::to_string(t.length) + ") given to the column '"
                                  + d.name + "' exceeds the maximum allowed for any data type ("
                                  + std::to_string(limit) + ").");
    }
    ColumnMeta c;
    c.name = d.name;
    c.type = *type;
    c.identity = d.identity;
    if (d.identity) {
        bool integral = isInteger(t.id) && t.id != TypeId::Bit;
        bool wholeDecimal = t.id == TypeId::Decimal && t.scale == 0;
        if ((!integral && !wholeDecimal) || d.nullable.value_or(false))
            throw Failure(2749,
                          "Identity column '" + d.name
                              + "' must be of data type int, bigint, smallint, tinyint, or "
                                "decimal or numeric with a scale of 0, and constrained to "
                                "be nonnullable.");
    }
    c.nullable = d.nullable.value_or(!(d.identity || d.primaryKey));
    if (d.defaultValue) {
        Typed value = Translator(*this).constantExpression(*d.defaultValue);
        if (!value.constant && value.sql != "tds_getdate()")
            throw errors::notSupported("a DEFAULT that is not a constant");
        if (!value.isNull) {
            c.defaultSql = value.sql;
            c.defaultType = value.type;
            c.defaultText = defaultDisplay(*d.defaultValue);
        }
    }
    return c;
}

void EngineSession::runCreateTable(const sql::CreateTable &statement)
{
    const sql::ObjectName &name = statement.name;
    if (name.object()[0] == '#')
        throw errors::notSupported("temporary tables");
    if (!name.schema().empty() && !is(name.schema(), "dbo"))
        throw Failure(2760,
                      "The specified schema name \"" + name.schema()
                          + "\" either does not exist or you do not have permission to use it.");
    std::string databaseName = name.database().empty() ? database_ : name.database();
    auto entry = databases_.find(databaseName);
    if (!entry)
        throw Failure(2702, "Database '" + databaseName + "' does not exist.");
    std::string schema = schemaFor(*entry);
    if (catalogue::objectId(*connection_, schema, name.object()))
        throw Failure(2714,
                      "There is already an object named '" + name.object() + "' in the database.");
    TableMeta table;
    table.database = entry->name;
    table.schema = schema;
    table.name = name.object();
    table.sqlName = table.name;
    std::vector<std::string> primaryKey = statement.primaryKey;
    for (const sql::ColumnDefinition &d : statement.columns) {
        if (table.indexOf(d.name) >= 0)
            throw Failure(2705,
                          "Column names in each table must be unique. Column name '" + d.name
                              + "' in table '" + table.name + "' is specified more than once.");
        ColumnMeta c = columnFromDefinition(d);
        if (c.identity && table.identityIndex() >= 0)
            throw Failure(2744,
                          "Multiple identity columns specified for table '" + table.name
                              + "'. Only one identity column per table is allowed.");
        if (c.identity) {
            table.seed = d.seed;
            table.increment = d.increment == 0 ? 1 : d.increment;
        }
        if (d.primaryKey) {
            if (!primaryKey.empty())
                throw Failure(8110,
                              "Cannot add multiple PRIMARY KEY constraints to table '" + table.name
                                  + "'.");
            primaryKey.push_back(d.name);
        }
        table.columns.push_back(std::move(c));
    }
    std::string keyColumns;
    for (const std::string &k : primaryKey) {
        int index = table.indexOf(k);
        if (index < 0)
            throw Failure(1911,
                          "Column name '" + k + "' does not exist in the target table or view.");
        ColumnMeta &c = table.columns[static_cast<std::size_t>(index)];
        if (c.nullable
            && statement.columns[static_cast<std::size_t>(index)].nullable.value_or(false))
            throw Failure(8111,
                          "Cannot define PRIMARY KEY constraint on nullable column in table '"
                              + table.name + "'.");
        c.nullable = false;
        keyColumns += (keyColumns.empty() ? "" : ", ") + quoteIdentifier(c.name);
    }
    if (!primaryKey.empty())
        table.primaryKeyName
            = statement.primaryKeyName.empty() ? "PK__" + table.name : statement.primaryKeyName;
    std::string definitions;
    for (const ColumnMeta &c : table.columns)
        definitions += (definitions.empty() ? "" : ", ") + catalogue::columnDefinition(c);
    if (!keyColumns.empty())
        definitions += ", PRIMARY KEY (" + keyColumns + ")";
    atomically([&] {
        connection_->execute("CREATE TABLE " + table.sqlReference() + " (" + definitions + ")");
        catalogue::addTable(*connection_, table);
    });
    done(std::nullopt);
}

void EngineSession::runDropTable(const sql::DropTable &statement)
{
    for (const sql::ObjectName &name : statement.names) {
        std::optional<TableMeta> table;
        try {
            table = userTable(name);
        } catch (const Failure &f) {
            if (f.number() != 208)
                throw;
        }
        if (!table || table->isView) {
            if (statement.ifExists)
                continue;
            throw Failure(3701,
                          "Cannot drop the table '" + name.display()
                              + "', because it does not exist or you do not have permission.");
        }
        atomically([&] {
            connection_->execute("DROP TABLE " + table->sqlReference());
            catalogue::removeTable(*connection_, table->schema, table->objectId);
        });
        if (identityInsert_ && identityInsert_->objectId == table->objectId
            && foldCase(identityInsert_->database) == foldCase(table->database))
            identityInsert_.reset();
    }
    done(std::nullopt);
}

// Copies the rows into a table of the new shape, converting each column as `sourceExpressions`
// says, and puts it in place of the old one.
void EngineSession::rebuildTable(const TableMeta &before, const TableMeta &after,
                                 const std::vector<std::string> &sourceExpressions)
{
    std::vector<std::string> keys;
    {
        Statement info(*connection_,
                       "PRAGMA " + quoteIdentifier(before.schema) + ".table_info("
                           + quoteIdentifier(before.sqlName) + ")");
        std::vector<std::pair<std::int64_t, std::string>> ordered;
        while (info.step())
            if (info.integer(5) > 0)
                ordered.emplace_back(info.integer(5), info.text(1));
        std::sort(ordered.begin(), ordered.end());
        for (const auto &[position, column] : ordered)
            if (after.indexOf(column) >= 0)
                keys.push_back(quoteIdentifier(column));
    }
    std::string definitions, columns, values;
    for (std::size_t i = 0; i < after.columns.size(); ++i) {
        definitions
            += (definitions.empty() ? "" : ", ") + catalogue::columnDefinition(after.columns[i]);
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(after.columns[i].name);
        values += (values.empty() ? "" : ", ") + sourceExpressions[i];
    }
    if (!keys.empty()) {
        std::string list;
        for (const std::string &k : keys)
            list += (list.empty() ? "" : ", ") + k;
        definitions += ", PRIMARY KEY (" + list + ")";
    }
    std::string rebuilt = quoteIdentifier(before.schema) + ".\"__tds_rebuild\"";
    connection_->execute("CREATE TABLE " + rebuilt + " (" + definitions + ")");
    Statement copy(*connection_,
                   "INSERT INTO " + rebuilt + " (" + columns + ") SELECT " + values + " FROM "
                       + before.sqlReference());
    copy.step();
    connection_->execute("DROP TABLE " + before.sqlReference());
    connection_->execute("ALTER TABLE " + rebuilt + " RENAME TO " + quoteIdentifier(after.sqlName));
    catalogue::replaceColumns(*connection_, after);
}

void EngineSession::runAlterColumn(const sql::AlterColumn &statement)
{
    TableMeta table = userTable(statement.table);
    int index = table.indexOf(statement.column);
    if (index < 0)
        throw Failure(4924,
                      "ALTER TABLE ALTER COLUMN failed because column '" + statement.column
                          + "' does not exist in table '" + table.name + "'.");
    auto type = resolveType(statement.type);
    if (!type)
        throw Failure(2715,
                      "Column, parameter, or variable #1: Cannot find data type "
                          + statement.type.name + ".");
    ColumnMeta &old = table.columns[static_cast<std::size_t>(index)];
    if (old.identity)
        throw errors::notSupported("ALTER COLUMN of an identity column");
    sql::ColumnDefinition definition;
    definition.name = old.name;
    definition.type = statement.type;
    definition.nullable = statement.nullable.value_or(true);
    ColumnMeta changed = columnFromDefinition(definition);
    changed.defaultSql = old.defaultSql;
    changed.defaultType = old.defaultType;
    changed.defaultText = old.defaultText;
    TableMeta after = table;
    after.columns[static_cast<std::size_t>(index)] = changed;

    Typed current;
    current.sql = quoteIdentifier(old.name);
    current.type = old.type;
    current.nullable = old.nullable;
    std::string converted = Translator::storeSql(current, changed, table, "UPDATE");
    bool sameStorage
        = std::string(storageType(old.type.column.id)) == storageType(changed.type.column.id);
    atomically([&] {
        if (sameStorage && converted == current.sql) {
            catalogue::replaceColumns(*connection_, after);
            return;
        }
        std::vector<std::string> expressions;
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            expressions.push_back(i == static_cast<std::size_t>(index)
                                      ? converted
                                      : quoteIdentifier(table.columns[i].name));
        rebuildTable(table, after, expressions);
    });
    done(std::nullopt);
}

void EngineSession::runAddColumns(const sql::AddColumns &statement)
{
    TableMeta table = userTable(statement.table);
    TableMeta after = table;
    for (const sql::ColumnDefinition &d : statement.columns) {
        if (after.indexOf(d.name) >= 0)
            throw Failure(2705,
                          "Column names in each table must be unique. Column name '" + d.name
                              + "' in table '" + table.name + "' is specified more than once.");
        if (d.primaryKey)
            throw errors::notSupported("adding a PRIMARY KEY column");
        ColumnMeta c = columnFromDefinition(d);
        if (c.identity && after.identityIndex() >= 0)
            throw Failure(2744,
                          "Multiple identity columns specified for table '" + table.name
                              + "'. Only one identity column per table is allowed.");
        if (c.identity) {
            after.seed = d.seed;
            after.increment = d.increment == 0 ? 1 : d.increment;
        }
        after.columns.push_back(std::move(c));
    }
    IdentityCounter counter;
    atomically([&] {
        bool empty = true;
        {
            Statement probe(*connection_, "SELECT 1 FROM " + table.sqlReference() + " LIMIT 1");
            empty = !probe.step();
        }
        for (std::size_t i = table.columns.size(); i < after.columns.size(); ++i) {
            const ColumnMeta &c = after.columns[i];
            if (!c.nullable && !c.defaultSql && !c.identity && !empty)
                throw Failure(4901,
                              "ALTER TABLE only allows columns to be added that can contain nulls, "
                              "or have a DEFAULT definition specified, or the column being added "
                              "is an identity or timestamp column, or alternatively if none of "
                              "the previous conditions are satisfied the table must be empty to "
                              "allow addition of this column. Column '"
                                  + c.name + "' cannot be added to non-empty table '" + table.name
                                  + "' because it does not satisfy these conditions.");
            connection_->execute("ALTER TABLE " + table.sqlReference() + " ADD COLUMN "
                                 + catalogue::columnDefinition(c));
            std::string fill;
            if (c.identity) {
                counter.seed = after.seed;
                counter.increment = after.increment;
                functions_.identity = &counter;
                fill = "tds_identity_next()";
            } else if (c.defaultSql && !c.nullable) {
                Typed d;
                d.sql = *c.defaultSql;
                d.type = c.defaultType;
                d.nullable = false;
                fill = Translator::storeSql(d, c, after, "UPDATE");
            }
            if (!fill.empty() && !empty) {
                Statement update(*connection_,
                                 "UPDATE " + table.sqlReference() + " SET "
                                     + quoteIdentifier(c.name) + " = " + fill);
                update.step();
            }
            functions_.identity = nullptr;
        }
        catalogue::replaceColumns(*connection_, after);
        if (table.identityIndex() < 0 && after.identityIndex() >= 0) {
            Statement identity(*connection_,
                               "UPDATE " + quoteIdentifier(table.schema)
                                   + ".__tds_objects SET ident_seed = ?, "
                                     "ident_increment = ?, ident_current = ? WHERE id = ?");
            identity.bind(1, after.seed).bind(2, after.increment);
            if (counter.current)
                identity.bind(3, *counter.current);
            else
                identity.bindNull(3);
            identity.bind(4, table.objectId);
            identity.step();
        }
    });
    done(std::nullopt);
}

void EngineSession::runDropColumns(const sql::DropColumns &statement)
{
    TableMeta table = userTable(statement.table);
    TableMeta after = table;
    for (const std::string &name : statement.columns) {
        int index = after.indexOf(name);
        if (index < 0)
            throw Failure(4924,
                          "ALTER TABLE DROP COLUMN failed because column '" + name
                              + "' does not exist in table '" + table.name + "'.");
        after.columns.erase(after.columns.begin() + index);
    }
    if (after.columns.empty())
        throw Failure(4923,
                      "ALTER TABLE DROP COLUMN failed because '" + statement.columns.back()
                          + "' is the only data column in table '" + table.name
                          + "'. A table must have at least one data column.");
    atomically([&] {
        std::vector<std::string> expressions;
        for (const ColumnMeta &c : after.columns)
            expressions.push_back(quoteIdentifier(c.name));
        rebuildTable(table, after, expressions);
        if (table.identityIndex() >= 0 && after.identityIndex() < 0) {
            Statement identity(*connection_,
                               "UPDATE " + quoteIdentifier(table.schema)
                                   + ".__tds_objects SET ident_seed = NULL, "
                                     "ident_increment = NULL, ident_current = NULL "
                                     "WHERE id = ?");
            identity.bind(1, table.objectId);
            identity.step();
        }
    });
    done(std::nullopt);
}

void EngineSession::runCreateDatabase(const sql::CreateDatabase &statement)
{
    if (trancount_ > 0)
        throw Failure(226,
                      "CREATE DATABASE statement not allowed within multi-statement transaction.");
    databases_.create(statement.name);
    done(std::nullopt);
}

void EngineSession::runDropDatabase(const sql::DropDatabase &statement)
{
    if (trancount_ > 0)
        throw Failure(226,
                      "DROP DATABASE statement not allowed within multi-statement transaction.");
    for (const std::string &name : statement.names) {
        if (statement.ifExists && !databases_.find(name))
            continue;
        std::string key = foldCase(name);
        if (key == "master")
            throw Failure(3708,
                          "Cannot drop the database 'master' because it is a system database.");
        if (key == foldCase(database_)) {
            auto entry = databases_.find(name);
            throw Failure(3702,
                          "Cannot drop database \"" + (entry ? entry->name : name)
                              + "\" because it is currently in use.");
        }
        attached_.forget(name);
        databases_.drop(name);
    }
    done(std::nullopt);
}

void EngineSession::runUse(const sql::Use &statement)
{
    auto entry = databases_.find(statement.name);
    if (!entry)
        throw Failure(911,
                      "Database '" + statement.name
                          + "' does not exist. Make sure that the name is entered correctly.",
                      FailureScope::Batch);
    schemaFor(*entry);
    std::string previous = database_;
    if (foldCase(previous) != foldCase(entry->name)) {
        databases_.enter(entry->name);
        databases_.leave(previous);
    }
    database_ = entry->name;
    sink_->databaseChanged(toUtf16(previous), toUtf16(database_));
    done(std::nullopt);
}

void EngineSession::runSetIdentityInsert(const sql::SetIdentityInsert &statement)
{
    TableMeta table;
    try {
        table = userTable(statement.table);
    } catch (const Failure &f) {
        if (f.number() != 208)
            throw;
        throw Failure(1088,
                      "Cannot find the object \"" + statement.table.display()
                          + "\" because it does not exist or you do not have permissions.");
    }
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

void EngineSession::runSetOption(const sql::SetOption &statement)
{
    const std::string &option = statement.option;
    const std::string &value = statement.value;
    if (option == "nocount") {
        nocount_ = value == "on";
    } else if (option == "xact_abort") {
        xactAbort_ = value == "on";
    } else if (option == "ansi_nulls" || option == "ansi_padding" || option == "ansi_warnings"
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
    } else if (option == "rowcount") {
        if (value != "0")
            throw errors::notSupported("SET ROWCOUNT");
    } else if (option == "textsize" || option == "language" || option == "dateformat"
               || option == "datefirst" || option == "lock_timeout" || option == "transaction"
               || option == "deadlock_priority" || option == "concat_null_yields_null") {
        if (option == "dateformat" && value != "mdy" && value != "ymd")
            throw errors::notSupported("SET DATEFORMAT " + value);
    } else {
        throw errors::notSupported("SET " + option);
    }
    done(std::nullopt);
}

EngineSession::Flow EngineSession::runIf(const sql::If &statement)
{
    Typed condition = Translator(*this).condition(*statement.condition);
    bool truth = false;
    atomically([&] {
        Statement probe(*connection_, "SELECT CASE WHEN " + condition.sql + " THEN 1 ELSE 0 END");
        truth = probe.step() && probe.integer(0) == 1;
    });
    const sql::StatementPtr &chosen = truth ? statement.then : statement.otherwise;
    if (!chosen)
        return Flow::Continue;
    return run(*chosen);
}

EngineSession::Flow EngineSession::runBlock(const sql::Block &block)
{
    for (const sql::StatementPtr &statement : block.statements) {
        if (sink_->cancelRequested())
            return Flow::Stop;
        if (run(*statement) == Flow::Stop)
            return Flow::Stop;
    }
    return Flow::Continue;
}

void EngineSession::runPrint(const sql::Print &statement)
{
    Typed value = Translator(*this).constantExpression(*statement.value);
    std::string text;
    atomically([&] {
        Statement s(*connection_,
                    "SELECT " + Translator::castSql(value, makeType(TypeId::NVarChar, 4000)));
        if (s.step())
            text = s.text(0);
    });
    sink_->message(messageOf(0, text, statementLine_, 0, 1));
    done(std::nullopt);
}

} // namespace tdslite::engine
