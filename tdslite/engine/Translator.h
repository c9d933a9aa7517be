#pragma once

// Binds names and types of parsed queries and expressions against the catalogue and writes
// them as SQLite SQL. Conversions, checks and the collation become calls of the functions the
// engine registers, so SQLite does all row work in one statement.

#include "Catalogue.h"
#include "Failure.h"
#include "backend/ServerVersion.h"
#include "sql/Ast.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::engine {

// An expression written as SQLite SQL, with the server type it has.
struct Typed
{
    std::string sql;
    SqlType type;
    bool nullable = true;
    bool isNull = false; // the NULL literal
    bool predicate = false; // a condition, not a value
    bool aggregate = false;
    bool constant = false;
    bool identity = false; // a plain reference to an identity column
    std::string collation; // a COLLATE clause's collation; empty for the database's
    // A CAST of code-page text to Unicode, which changes no character: the text's own type.
    std::optional<SqlType> widenedFromCodePage;
};

struct ResultColumn
{
    std::string name;
    SqlType type;
    bool nullable = true;
    bool identity = false;
    std::string collation; // a COLLATE clause's collation; empty for the database's
};

struct TranslatedQuery
{
    std::string sql; // its columns are named "c1", "c2", ...
    std::vector<ResultColumn> columns;
    // For one SELECT (no UNION): each item's SQL, and where the list of items starts in `sql`, so
    // that more items can be written there.
    std::vector<std::string> itemSqls;
    std::size_t itemsStart = std::string::npos;
};

// A table's identity column as IDENT_CURRENT, IDENT_SEED and IDENT_INCR read it.
struct IdentityOfTable
{
    std::string currentSql; // the current identity value when the query runs; the seed before
                            // the table has held a row
    std::int64_t seed = 1;
    std::int64_t increment = 1;
};

// What the translator asks of the session: tables, and values that belong to it.
class Environment
{
public:
    virtual ~Environment() = default;
    // Throws Failure 208 for a missing object.
    virtual TableMeta resolveTable(const sql::ObjectName &name) = 0;
    // @@ROWCOUNT and friends as constants; nullopt for an unknown name.
    virtual std::optional<Typed> systemVariable(const std::string &lowerName) = 0;
    // A local variable of the running batch (name with its @, lower case) as a constant of its
    // declared type; nullopt when the batch declares none of that name.
    virtual std::optional<Typed> localVariable(const std::string &lowerName) = 0;
    // OBJECT_ID's answer: the table or trigger so named, or only one of the type given ("U",
    // "TR"; "" for any).
    virtual std::optional<std::int64_t> objectIdOf(const std::vector<std::string> &parts,
                                                   const std::string &type)
        = 0;
    virtual std::optional<int> databaseIdOf(const std::string &name) = 0; // "" = current
    virtual std::optional<std::string> databaseNameOf(std::optional<int> id) = 0;
    virtual std::optional<std::int64_t> scopeIdentity() = 0;
    // CURRENT_TRANSACTION_ID(): the user transaction's number, or, outside one, the number of
    // the statement's own transaction, a new one each time.
    virtual std::int64_t currentTransactionId() = 0;
    // nullopt for an unknown table or one without an identity column.
    virtual std::optional<IdentityOfTable> identityOf(const std::vector<std::string> &parts) = 0;
    // The version the server presents, and the compatibility level of the current database:
    // together they decide which functions exist.
    virtual const ServerVersion &serverVersion() = 0;
    virtual int compatibilityLevel() = 0;
    // HOST_NAME(): the workstation the client's login named.
    virtual std::string hostName() = 0;
    // HAS_PERMS_BY_NAME(NULL, NULL, 'VIEW SERVER STATE').
    virtual bool hasViewServerState() = 0;
    // FILEPROPERTY(file, property): each file of the current database by its logical name, with
    // the property's value; nullopt for a property tdslite does not know.
    virtual std::optional<std::vector<std::pair<std::string, std::int64_t>>>
    filePropertyValues(const std::string &property) = 0;
    // A table-valued function in FROM, its arguments translated; throws Failure as the server
    // would (208 for a function the server does not have).
    virtual TableMeta resolveTableFunction(const sql::ObjectName &name,
                                           const std::vector<Typed> &arguments)
        = 0;
};

class FunctionCall;

// Split by what it translates: Translator.cpp (type rules), TranslatorQueries.cpp,
// TranslatorExpressions.cpp and TranslatorFunctions.cpp (the table of built-in functions).
class Translator
{
public:
    explicit Translator(Environment &environment);

    TranslatedQuery query(const sql::Select &select);
    Typed value(const sql::Expr &expr);
    Typed condition(const sql::Expr &expr);

    // Binds the target of UPDATE or DELETE, whose columns are then named unqualified.
    void bindTarget(const TableMeta &table);

    // SQL that converts `v` as CAST does, or v.sql when nothing changes.
    static std::string castSql(const Typed &v, const SqlType &to);
    // SQL that converts and checks `v` for storing into `column` of `table`.
    static std::string storeSql(const Typed &v, const ColumnMeta &column, const TableMeta &table,
                                const char *statement);
    // A literal or constant-function default, translated once at CREATE/ALTER time.
    Typed constantExpression(const sql::Expr &expr);

private:
    struct Binding
    {
        std::string exposed; // alias or table name, compared case-insensitively
        TableMeta table;
        std::string sqlAlias;
        std::vector<std::string> sqlColumns; // with an empty sqlAlias, whole expressions
        bool nullableByJoin = false;
        std::optional<TranslatedQuery> derived; // a derived table's query
    };
    using Scope = std::vector<Binding>;

    std::string tableSource(const sql::TableSource &source, bool nullableByJoin);
    // A FROM that is exactly `left FULL JOIN right ON …`, as SQL that SQLite answers by index
    // lookups; both bindings then name columns of the one derived table it returns.
    std::string fullJoin(const sql::TableSource &left, const sql::JoinedTable &join);
    TranslatedQuery selectCore(const sql::Select &select, const std::vector<sql::OrderItem> *order);
    Typed expression(const sql::Expr &expr);
    Typed column(const sql::Expr &expr);
    Typed literal(const sql::Expr &expr);
    Typed variable(const sql::Expr &expr);
    Typed unary(const sql::Expr &expr);
    Typed binary(const sql::Expr &expr);
    Typed compare(const std::string &op, Typed left, Typed right);
    // `left = right`, settled by comparing stored values where both sides convert alike.
    Typed equality(const sql::Expr &expr);
    // The two values, as SQL, that both sides of such an `=` convert alike.
    struct StoredPair
    {
        std::string left;
        std::string right;
    };
    std::optional<StoredPair> storedPair(const sql::Expr &condition);
    static std::string settledByStoredValues(const StoredPair &pair, const std::string &otherwise);
    std::optional<std::string> alikeConjunction(const sql::Expr &expr);
    Typed logical(const sql::Expr &expr);
    // The two operands of a comparison brought to the SQL it compares, and the COLLATE clause
    // that follows them.
    struct ComparedOperands
    {
        std::string left;
        std::string right;
        std::string collate;
    };
    ComparedOperands comparedOperands(const std::string &op, Typed &left, Typed &right);
    // Looks the name up in the table of built-in functions, whose entries bind their arguments
    // through a FunctionCall.
    Typed function(const sql::Expr &expr);
    Typed caseExpression(const sql::Expr &expr);
    Typed cast(const sql::Expr &expr);
    void requireTryConversion(const sql::Expr &expr);
    Typed in(const sql::Expr &expr);
    Typed rowNumber(const sql::Expr &expr);
    std::string subquery(const sql::Select &select, std::vector<ResultColumn> *columns = nullptr);
    std::string orderBy(const std::vector<sql::OrderItem> &items,
                        const std::vector<std::pair<std::string, int>> *aliases);
    // Brings two operands to a common type for comparison or arithmetic.
    void unify(Typed &left, Typed &right);

    Environment &environment_;
    std::vector<Scope> scopes_;
    int nextAlias_ = 1;
    bool inAggregate_ = false;
    // Column references outside aggregates in the select list being bound, for the GROUP BY
    // check: (SQL, name as the server shows it) of columns of the scope at collectDepth_.
    std::vector<std::pair<std::string, std::string>> *bareColumns_ = nullptr;
    std::size_t collectDepth_ = 0;
    // While set, the bindings of the scope at referenceDepth_ that column references resolve to,
    // at any depth of subquery.
    std::vector<const Binding *> *referenced_ = nullptr;
    std::size_t referenceDepth_ = 0;

    friend class FunctionCall;
};

// The common type of two types that meet in an expression, by the server's precedence.
SqlType commonType(const SqlType &a, const SqlType &b);

} // namespace tdslite::engine
