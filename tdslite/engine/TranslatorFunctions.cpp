// The built-in functions: one table from the T-SQL name to its translation. A name the table
// lacks is either one of the server's functions tdslite refuses (40517) or unknown (195).

#include "Translator.h"

#include "Collations.h"
#include "DateArithmetic.h"
#include "TextCodec.h"
#include "TranslatorSupport.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace tdslite::engine {

// A function call being translated, as the table's entries see it: its arguments bound through
// the translator, and the checks the functions share.
class FunctionCall
{
public:
    FunctionCall(Translator &translator, const sql::Expr &expr)
        : translator_(translator), expr_(expr)
    { }

    const std::string &name() const { return expr_.text; }
    const sql::Expr &expr() const { return expr_; }
    std::size_t argc() const { return expr_.args.size(); }
    const sql::Expr &argument(std::size_t i) const { return *expr_.args[i]; }

    void requireArgs(std::size_t low, std::size_t high) const
    {
        if (argc() < low || argc() > high)
            throw Failure(174,
                          "The " + name() + " function requires " + std::to_string(low)
                              + " argument(s).",
                          FailureScope::Compile);
    }

    Typed value(std::size_t i) { return translator_.value(argument(i)); }

    // An argument of a text function; other types are converted to varchar(8000) first.
    Typed textArgument(std::size_t i)
    {
        Typed v = value(i);
        if (!isText(v.type.column.id) && !v.isNull) {
            SqlType text = makeType(TypeId::VarChar, 8000);
            v.sql = Translator::castSql(v, text);
            v.type = text;
        }
        return v;
    }

    // The text of a string literal argument, nullopt for NULL; anything else is refused.
    std::optional<std::string> constantText(std::size_t i) const
    {
        const sql::Expr &arg = argument(i);
        if (arg.kind == sql::ExprKind::String)
            return arg.text;
        if (arg.kind == sql::ExprKind::Null)
            return std::nullopt;
        throw errors::notSupported(name() + " with a non-constant argument");
    }

    // The argument of an aggregate, bound with the aggregate's own column references counted as
    // aggregated for the GROUP BY check.
    Typed aggregateArgument(std::size_t i)
    {
        translator_.inAggregate_ = true;
        Typed v = value(i);
        translator_.inAggregate_ = false;
        return v;
    }

    bool insideAggregate() const { return translator_.inAggregate_; }

    Typed compare(const std::string &op, Typed left, Typed right)
    {
        return translator_.compare(op, std::move(left), std::move(right));
    }

    Environment &environment() { return translator_.environment_; }

private:
    Translator &translator_;
    const sql::Expr &expr_;
};

namespace {

// ---- aggregates ------------------------------------------------------------------------------

Typed aggregate(FunctionCall &call)
{
    const std::string &name = call.name();
    if (call.insideAggregate())
        throw Failure(130,
                      "Cannot perform an aggregate function on an expression containing an "
                      "aggregate or a subquery.",
                      FailureScope::Compile);
    call.requireArgs(1, 1);
    Typed t;
    t.aggregate = true;
    std::string distinct = call.expr().distinct ? "DISTINCT " : "";
    if (name == "count" || name == "count_big") {
        t.type = makeType(name == "count" ? TypeId::Int : TypeId::BigInt);
        t.nullable = false;
        if (call.argument(0).kind == sql::ExprKind::Star) {
            t.sql = "count(*)";
        } else {
            Typed v = call.aggregateArgument(0);
            t.sql = "count(" + distinct + v.sql
                + (isText(v.type.column.id) && call.expr().distinct ? " COLLATE tdsci" : "") + ")";
        }
        return t;
    }
    Typed v = call.aggregateArgument(0);
    TypeId id = v.type.column.id;
    if ((name == "sum" || name == "avg") && !isNumeric(id))
        throw Failure(
            8117, "Operand data type " + typeName(id) + " is invalid for " + name + " operator.",
            FailureScope::Compile);
    t.nullable = true;
    if (name == "sum") {
        t.type = id == TypeId::BigInt ? v.type
            : isInteger(id)           ? makeType(TypeId::Int)
            : id == TypeId::Decimal   ? makeType(TypeId::Decimal, 0, 38, v.type.column.scale)
            : id == TypeId::Real      ? makeType(TypeId::Float)
                                      : v.type;
        t.sql = "sum(" + distinct + v.sql + ")";
    } else if (name == "avg") {
        if (isInteger(id)) {
            t.type = makeType(id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
            t.sql = "CAST(avg(" + distinct + v.sql + ") AS INTEGER)";
        } else {
            t.type = id == TypeId::Decimal
                ? makeType(TypeId::Decimal, 0, 38, std::max<std::uint8_t>(6, v.type.column.scale))
                : id == TypeId::Real ? makeType(TypeId::Float)
                                     : v.type;
            t.sql = "avg(" + distinct + v.sql + ")";
        }
    } else {
        t.type = v.type;
        std::string collate = isText(id) ? " COLLATE tdsci" : "";
        t.sql = name + "(" + distinct + v.sql + collate + ")";
    }
    return t;
}

// ---- NULL handling ---------------------------------------------------------------------------

Typed isNull(FunctionCall &call)
{
    call.requireArgs(2, 2);
    Typed a = call.value(0);
    Typed b = call.value(1);
    Typed t;
    t.type = a.isNull ? b.type : a.type;
    t.nullable = a.nullable && b.nullable;
    t.aggregate = a.aggregate || b.aggregate;
    t.sql = "ifnull(" + a.sql + ", " + Translator::castSql(b, t.type) + ")";
    return t;
}

Typed coalesce(FunctionCall &call)
{
    if (call.argc() < 2)
        throw Failure(189, "The coalesce function requires 2 to 254 arguments.",
                      FailureScope::Compile);
    std::vector<Typed> values;
    SqlType type = makeType(TypeId::Int);
    bool first = true, nullable = true, aggregate = false;
    for (std::size_t i = 0; i < call.argc(); ++i) {
        values.push_back(call.value(i));
        aggregate = aggregate || values.back().aggregate;
        if (!values.back().nullable)
            nullable = false;
        if (values.back().isNull)
            continue;
        type = first ? values.back().type : commonType(type, values.back().type);
        first = false;
    }
    std::string list;
    for (const Typed &v : values)
        list += (list.empty() ? "" : ", ") + Translator::castSql(v, type);
    Typed t;
    t.type = type;
    t.nullable = nullable;
    t.aggregate = aggregate;
    t.sql = "coalesce(" + list + ")";
    return t;
}

Typed nullIf(FunctionCall &call)
{
    call.requireArgs(2, 2);
    Typed a = call.value(0);
    Typed b = call.value(1);
    Typed probe = call.compare("=", a, b);
    Typed t;
    t.type = a.type;
    t.sql = "(CASE WHEN " + probe.sql + " THEN NULL ELSE " + a.sql + " END)";
    return t;
}

// ---- text ------------------------------------------------------------------------------------

Typed len(FunctionCall &call)
{
    call.requireArgs(1, 1);
    Typed v = call.textArgument(0);
    Typed t;
    t.type = makeType(TypeId::Int);
    t.sql = "tds_len(" + v.sql + ")";
    t.aggregate = v.aggregate;
    return t;
}

Typed dataLength(FunctionCall &call)
{
    call.requireArgs(1, 1);
    Typed v = call.value(0);
    Typed t;
    t.type = makeType(TypeId::Int);
    if (isText(v.type.column.id) && isUnicode(v.type.column.id))
        t.sql = "(2 * length(" + v.sql + "))";
    else if (isText(v.type.column.id))
        t.sql = "length(CAST(tds_cast(" + v.sql + ", " + typeSpec(v.type) + ", '"
            + encodeType(makeType(TypeId::VarBinary, kMaxLength).column) + "') AS BLOB))";
    else if (isBinary(v.type.column.id))
        t.sql = "length(" + v.sql + ")";
    else
        t.sql = "(CASE WHEN (" + v.sql + ") IS NULL THEN NULL ELSE "
            + std::to_string(byteLength(v.type)) + " END)";
    return t;
}

// UPPER, LOWER, LTRIM and RTRIM.
Typed caseOrTrim(FunctionCall &call)
{
    const std::string &name = call.name();
    call.requireArgs(1, 1);
    Typed v = call.textArgument(0);
    std::string function = name == "upper" ? "tds_upper" : name == "lower" ? "tds_lower" : name;
    v.sql = function + "(" + v.sql + (name == "ltrim" || name == "rtrim" ? ", ' ')" : ")");
    v.constant = false;
    return v;
}

// SUBSTRING, LEFT and RIGHT.
Typed substring(FunctionCall &call)
{
    const std::string &name = call.name();
    call.requireArgs(name == "substring" ? 3 : 2, name == "substring" ? 3 : 2);
    Typed v = call.textArgument(0);
    Typed start = call.value(1);
    Typed t;
    t.type = v.type;
    if (name == "substring") {
        Typed length = call.value(2);
        t.sql = "tds_substring(" + v.sql + ", " + start.sql + ", " + length.sql + ")";
    } else if (name == "left") {
        t.sql = "tds_substring(" + v.sql + ", 1, " + start.sql + ")";
    } else {
        t.sql = "(CASE WHEN " + start.sql + " <= 0 THEN '' ELSE substr(" + v.sql + ", -("
            + start.sql + ")) END)";
    }
    return t;
}

Typed replicate(FunctionCall &call)
{
    call.requireArgs(2, 2);
    Typed v = call.textArgument(0);
    Typed count = call.value(1);
    Typed t;
    t.type = makeType(isUnicode(v.type.column.id) ? TypeId::NVarChar : TypeId::VarChar,
                      v.type.column.length == kMaxLength
                          ? kMaxLength
                          : (isUnicode(v.type.column.id) ? 4000 : 8000));
    t.sql = "tds_replicate(" + v.sql + ", " + count.sql + ")";
    return t;
}

Typed charIndex(FunctionCall &call)
{
    call.requireArgs(2, 3);
    Typed find = call.textArgument(0);
    Typed text = call.textArgument(1);
    Typed t;
    t.type = makeType(TypeId::Int);
    t.sql = "tds_charindex(" + find.sql + ", " + text.sql
        + (call.argc() == 3 ? ", " + call.value(2).sql : std::string()) + ")";
    return t;
}

Typed quoteName(FunctionCall &call)
{
    call.requireArgs(1, 2);
    if (call.argc() == 2)
        throw errors::notSupported("QUOTENAME with a quote character");
    Typed v = call.textArgument(0);
    Typed t;
    t.type = makeType(TypeId::NVarChar, 258);
    t.aggregate = v.aggregate;
    // Names longer than a sysname give NULL, as on the server.
    t.sql = "(CASE WHEN length(" + v.sql + ") > 128 THEN NULL ELSE '[' || replace(" + v.sql
        + ", ']', ']]') || ']' END)";
    return t;
}

// ---- numbers ---------------------------------------------------------------------------------

Typed absoluteValue(FunctionCall &call)
{
    call.requireArgs(1, 1);
    Typed v = call.value(0);
    v.sql = "abs(" + v.sql + ")";
    return v;
}

// FLOOR and CEILING.
Typed floorOrCeiling(FunctionCall &call)
{
    call.requireArgs(1, 1);
    Typed v = call.value(0);
    std::string f = call.name() == "floor" ? "floor" : "ceil";
    v.sql = isInteger(v.type.column.id) ? v.sql : f + "(" + v.sql + ")";
    if (v.type.column.id == TypeId::Decimal)
        v.type.column.scale = 0;
    return v;
}

Typed roundNumber(FunctionCall &call)
{
    call.requireArgs(2, 3);
    Typed v = call.value(0);
    Typed digits = call.value(1);
    if (isInteger(v.type.column.id))
        v.sql = "CAST(round(" + v.sql + ", " + digits.sql + ") AS INTEGER)";
    else
        v.sql = "round(" + v.sql + ", " + digits.sql + ")";
    return v;
}

// ---- dates -----------------------------------------------------------------------------------

// GETDATE, SYSDATETIME and CURRENT_TIMESTAMP.
Typed now(FunctionCall &call)
{
    call.requireArgs(0, 0);
    Typed t;
    t.type = makeType(TypeId::DateTime);
    t.nullable = false;
    t.sql = "tds_getdate()";
    return t;
}

// YEAR, MONTH and DAY, cut from the stored text.
Typed datePartOf(FunctionCall &call)
{
    const std::string &name = call.name();
    call.requireArgs(1, 1);
    Typed v = call.value(0);
    SqlType datetime = makeType(TypeId::DateTime);
    std::string d = Translator::castSql(v, datetime);
    int from = name == "year" ? 1 : name == "month" ? 6 : 9;
    int length = name == "year" ? 4 : 2;
    Typed t;
    t.type = makeType(TypeId::Int);
    t.sql = "CAST(substr(" + d + ", " + std::to_string(from) + ", " + std::to_string(length)
        + ") AS INTEGER)";
    return t;
}

// DATEADD and DATEDIFF: the date part is a bare name, checked here and passed on as text.
Typed dateArithmetic(FunctionCall &call)
{
    const std::string &name = call.name();
    call.requireArgs(3, 3);
    const sql::Expr &partExpr = call.argument(0);
    std::optional<DatePart> part;
    if (partExpr.kind == sql::ExprKind::Column && partExpr.parts.size() == 1)
        part = datePartNamed(partExpr.parts[0]);
    if (!part)
        throw Failure(155,
                      "'" + exprDisplay(partExpr) + "' is not a recognized " + name + " option.",
                      FailureScope::Compile);
    SqlType datetime = makeType(TypeId::DateTime);
    std::string partSql = quoteLiteral(partExpr.parts[0]);
    Typed t;
    if (name == "dateadd") {
        Typed amount = call.value(1);
        Typed date = call.value(2);
        t.type = datetime;
        t.sql = "tds_dateadd(" + partSql + ", "
            + Translator::castSql(amount, makeType(TypeId::BigInt)) + ", "
            + Translator::castSql(date, datetime) + ")";
    } else {
        Typed from = call.value(1);
        Typed to = call.value(2);
        t.type = makeType(TypeId::Int);
        t.sql = "tds_datediff(" + partSql + ", " + Translator::castSql(from, datetime) + ", "
            + Translator::castSql(to, datetime) + ")";
    }
    return t;
}

// ---- the session's objects and databases -----------------------------------------------------

Typed objectId(FunctionCall &call)
{
    call.requireArgs(1, 2);
    auto text = call.constantText(0);
    if (!text)
        return nullOf(makeType(TypeId::Int));
    auto parts = sql::splitObjectName(*text);
    std::string type;
    if (call.argc() == 2) {
        auto typeText = call.constantText(1);
        if (!typeText)
            return nullOf(makeType(TypeId::Int));
        for (char c : *typeText)
            if (c != ' ')
                type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::optional<std::int64_t> id;
    if (!parts.empty())
        id = call.environment().objectIdOf(parts, type);
    return id ? constantOf(std::to_string(*id), makeType(TypeId::Int), false)
              : nullOf(makeType(TypeId::Int));
}

Typed databaseId(FunctionCall &call)
{
    call.requireArgs(0, 1);
    std::optional<std::string> text
        = call.argc() == 0 ? std::optional<std::string>("") : call.constantText(0);
    auto id = text ? call.environment().databaseIdOf(*text) : std::nullopt;
    return id ? constantOf(std::to_string(*id), makeType(TypeId::SmallInt))
              : nullOf(makeType(TypeId::SmallInt));
}

Typed databaseName(FunctionCall &call)
{
    call.requireArgs(0, 1);
    std::optional<int> id;
    if (call.argc() == 1) {
        Typed arg = call.value(0);
        if (arg.isNull)
            return nullOf(makeType(TypeId::NVarChar, 128));
        if (!arg.constant || arg.sql.find_first_not_of("-0123456789") != std::string::npos)
            throw errors::notSupported("DB_NAME with a non-constant argument");
        id = std::stoi(arg.sql);
    }
    auto dbName = call.environment().databaseNameOf(id);
    return dbName ? constantOf(quoteLiteral(*dbName), makeType(TypeId::NVarChar, 128))
                  : nullOf(makeType(TypeId::NVarChar, 128));
}

// The server's collation, version and edition. The parts of the version have properties of their
// own from SQL Server 2012 on; an older server knows no such property and answers NULL. tdslite
// presents itself as a Developer edition (EngineEdition 3), which has no cap on a database's size.
Typed serverProperty(FunctionCall &call)
{
    call.requireArgs(1, 1);
    const SqlType text = makeType(TypeId::NVarChar, 128);
    auto property = call.constantText(0);
    if (!property)
        return nullOf(text);
    const auto is = [&](const char *name) { return compareCaseInsensitive(*property, name) == 0; };
    const ServerVersion &version = call.environment().serverVersion();
    if (is("Collation"))
        return constantOf(quoteLiteral(kDatabaseCollation), text);
    if (is("ProductVersion"))
        return constantOf(quoteLiteral(version.text()), text);
    if (is("EngineEdition"))
        return constantOf("3", makeType(TypeId::Int));
    if (is("Edition"))
        return constantOf(quoteLiteral("Developer Edition (64-bit)"), text);
    const std::pair<const char *, int> parts[] = {{"ProductMajorVersion", version.major},
                                                  {"ProductMinorVersion", version.minor},
                                                  {"ProductBuild", version.build}};
    // These three came with 2012 SP3 (11.0.6020) and 2014 SP1 (12.0.4100): earlier builds answer
    // NULL, as versions before 2012 do.
    const bool answersParts = version.major > 12 || (version.major == 12 && version.build >= 4100)
        || (version.major == 11 && version.build >= 6020);
    for (const auto &[name, value] : parts)
        if (is(name))
            return answersParts ? constantOf(quoteLiteral(std::to_string(value)), text)
                                : nullOf(text);
    throw errors::notSupported("SERVERPROPERTY('" + *property + "')");
}

// The connection as CONNECTIONPROPERTY describes it: TDS over TCP with a SQL login. Addresses and
// ports belong to the socket, which the engine does not see; any other name is no property, and
// NULL as on the server (whether a session is encrypted is sys.dm_exec_connections' to say).
Typed connectionProperty(FunctionCall &call)
{
    call.requireArgs(1, 1);
    const SqlType text = makeType(TypeId::NVarChar, 40);
    auto property = call.constantText(0);
    if (!property)
        return nullOf(text);
    static const std::pair<const char *, const char *> answers[]
        = {{"net_transport", "TCP"},
           {"physical_net_transport", "TCP"},
           {"protocol_type", "TSQL"},
           {"auth_scheme", "SQL"}};
    for (const auto &[name, value] : answers)
        if (compareCaseInsensitive(*property, name) == 0)
            return constantOf(quoteLiteral(value), text);
    for (const char *name : {"local_net_address", "local_tcp_port", "client_net_address"})
        if (compareCaseInsensitive(*property, name) == 0)
            throw errors::notSupported("CONNECTIONPROPERTY('" + *property + "')");
    return nullOf(text);
}

// One column of the sys.databases row of the database a text argument names, as a scalar
// subquery: NULL for a name no database has. Database names compare as the server's collation
// compares them, ignoring case.
std::string databaseRowValue(FunctionCall &call, const Typed &name, const std::string &column)
{
    sql::ObjectName view;
    view.parts = {"sys", "databases"};
    const TableMeta databases = call.environment().resolveTable(view);
    return "(SELECT d." + column + " FROM " + databases.sqlSource + " AS d WHERE d.name = ("
        + name.sql + ") COLLATE tdsci)";
}

// 1 for a database the login may use, NULL for an unknown name; 0 for one that is not online
// (the one login administers every database, so nothing else denies access).
Typed hasDbAccess(FunctionCall &call)
{
    call.requireArgs(1, 1);
    const Typed name = call.textArgument(0);
    Typed t;
    t.type = makeType(TypeId::Int);
    t.aggregate = name.aggregate;
    t.sql = name.isNull ? "NULL" : databaseRowValue(call, name, "state_desc = 'ONLINE'");
    return t;
}

Typed databasePropertyEx(FunctionCall &call)
{
    call.requireArgs(2, 2);
    auto property = call.constantText(1);
    if (!property)
        return nullOf(makeType(TypeId::NVarChar, 128));
    // The server answers sql_variant; the status is nvarchar(128) here.
    if (compareCaseInsensitive(*property, "Status") == 0) {
        const Typed name = call.textArgument(0);
        Typed t;
        t.type = makeType(TypeId::NVarChar, 128);
        t.aggregate = name.aggregate;
        t.sql = name.isNull ? "NULL" : databaseRowValue(call, name, "state_desc");
        return t;
    }
    if (compareCaseInsensitive(*property, "Collation") != 0)
        throw errors::notSupported("DATABASEPROPERTYEX(..., '" + *property + "')");
    auto database = call.constantText(0);
    if (!database)
        return nullOf(makeType(TypeId::NVarChar, 128));
    if (!call.environment().databaseIdOf(*database))
        return nullOf(makeType(TypeId::NVarChar, 128));
    return constantOf(quoteLiteral(kDatabaseCollation), makeType(TypeId::NVarChar, 128));
}

// IS_SRVROLEMEMBER(role) and IS_MEMBER(role) for the fixed roles. The one login is the server's
// administrator, a member of sysadmin and, as every administrator is the database's owner, of
// db_owner; of no other fixed role. NULL for a role the server does not know.
Typed roleMembership(FunctionCall &call)
{
    const bool serverRole = call.name() == "is_srvrolemember";
    call.requireArgs(1, serverRole ? 2 : 1);
    if (serverRole && call.argc() == 2)
        throw errors::notSupported("IS_SRVROLEMEMBER for another login");
    auto role = call.constantText(0);
    const SqlType type = makeType(TypeId::Int);
    if (!role)
        return nullOf(type);
    static const char *const serverRoles[]
        = {"sysadmin",  "serveradmin", "securityadmin", "processadmin", "setupadmin",
           "bulkadmin", "diskadmin",   "dbcreator",     "public"};
    static const char *const databaseRoles[]
        = {"db_owner",          "db_accessadmin", "db_securityadmin", "db_ddladmin",
           "db_backupoperator", "db_datareader",  "db_datawriter",    "db_denydatareader",
           "db_denydatawriter", "public"};
    const char *member = serverRole ? "sysadmin" : "db_owner";
    const auto known = [&](const auto &names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char *name) {
            return compareCaseInsensitive(*role, name) == 0;
        });
    };
    if (!(serverRole ? known(serverRoles) : known(databaseRoles)))
        return nullOf(type);
    const bool isMember = compareCaseInsensitive(*role, member) == 0
        || compareCaseInsensitive(*role, "public") == 0;
    return constantOf(isMember ? "1" : "0", type, false);
}

// The database's fixed schemas with the server's ids; tdslite creates no others.
Typed schemaId(FunctionCall &call)
{
    call.requireArgs(0, 1);
    if (call.argc() == 0)
        return constantOf("1", makeType(TypeId::Int), false); // the default schema, dbo
    auto text = call.constantText(0);
    static const std::pair<const char *, int> schemas[]
        = {{"dbo", 1}, {"guest", 2}, {"INFORMATION_SCHEMA", 3}, {"sys", 4}};
    if (text)
        for (const auto &[name, id] : schemas)
            if (compareCaseInsensitive(*text, name) == 0)
                return constantOf(std::to_string(id), makeType(TypeId::Int), false);
    return nullOf(makeType(TypeId::Int));
}

// TYPE_NAME(id): the name sys.types gives the type; NULL for an id it does not list.
Typed typeNameOf(FunctionCall &call)
{
    call.requireArgs(1, 1);
    Typed id = call.value(0);
    std::string sql = "(CASE " + Translator::castSql(id, makeType(TypeId::Int));
    for (const auto &[number, name] : catalogue::systemTypeNames())
        sql += " WHEN " + std::to_string(number) + " THEN '" + name + "'";
    Typed t;
    t.sql = sql + " END)";
    t.type = makeType(TypeId::NVarChar, 128);
    t.aggregate = id.aggregate;
    return t;
}

Typed scopeIdentity(FunctionCall &call)
{
    call.requireArgs(0, 0);
    auto id = call.environment().scopeIdentity();
    return id ? constantOf(std::to_string(*id) + ".0", makeType(TypeId::Decimal, 0, 38, 0))
              : nullOf(makeType(TypeId::Decimal, 0, 38, 0));
}

// CURRENT_TRANSACTION_ID(), from SQL Server 2016: bigint, never NULL.
Typed currentTransactionId(FunctionCall &call)
{
    if (call.environment().serverVersion().major < 13)
        throw unknownFunction(call.expr().spelling);
    call.requireArgs(0, 0);
    return constantOf(std::to_string(call.environment().currentTransactionId()),
                      makeType(TypeId::BigInt), false);
}

// IDENT_CURRENT, IDENT_SEED and IDENT_INCR: numeric(38,0), NULL for an unknown table or one
// without an identity column. IDENT_CURRENT reads the catalogue when the query runs.
Typed identityProperty(FunctionCall &call)
{
    call.requireArgs(1, 1);
    const SqlType numeric = makeType(TypeId::Decimal, 0, 38, 0);
    auto text = call.constantText(0);
    auto parts = text ? sql::splitObjectName(*text) : std::vector<std::string> {};
    auto identity = parts.empty() ? std::nullopt : call.environment().identityOf(parts);
    if (!identity)
        return nullOf(numeric);
    if (call.name() == "ident_seed")
        return constantOf(std::to_string(identity->seed) + ".0", numeric);
    if (call.name() == "ident_incr")
        return constantOf(std::to_string(identity->increment) + ".0", numeric);
    Typed current;
    current.sql = "CAST(" + identity->currentSql + " AS REAL)";
    current.type = numeric;
    current.nullable = true;
    return current;
}

// HAS_PERMS_BY_NAME(NULL, NULL, permission): a permission on the server itself. Only VIEW SERVER
// STATE is answered, from what the server says of the login.
Typed hasServerPermission(FunctionCall &call, const std::optional<std::string> &permission)
{
    if (!permission || compareCaseInsensitive(*permission, "view server state") != 0)
        throw errors::notSupported("HAS_PERMS_BY_NAME for server permissions other than VIEW "
                                   "SERVER STATE");
    return constantOf(call.environment().hasViewServerState() ? "1" : "0", makeType(TypeId::Int),
                      false);
}

Typed hasPermsByName(FunctionCall &call)
{
    call.requireArgs(3, 3);
    auto securableClass = call.constantText(1);
    auto permission = call.constantText(2);
    if (!securableClass && call.argument(0).kind == sql::ExprKind::Null)
        return hasServerPermission(call, permission);
    Typed securable = call.textArgument(0);
    Typed t;
    t.type = makeType(TypeId::Int);
    t.aggregate = securable.aggregate;
    static const char *const classes[] = {"object", "database", "schema"};
    static const char *const permissions[]
        = {"select",  "insert",     "update",  "delete", "alter",
           "control", "references", "execute", "any",    "view definition"};
    const auto listed = [](const std::optional<std::string> &text, const auto &names) {
        return text && std::any_of(std::begin(names), std::end(names), [&](const char *known) {
                   return compareCaseInsensitive(*text, known) == 0;
               });
    };
    if (!listed(securableClass, classes))
        throw errors::notSupported("HAS_PERMS_BY_NAME for securables other than objects, "
                                   "schemas and databases");
    // The one login is the server's administrator: it holds every valid permission on every
    // securable. An unknown permission gives NULL, as on the server.
    // BACKUP DATABASE is a permission on databases only; the login, owning them all, holds it.
    static const char *const databasePermissions[] = {"backup database"};
    bool valid = listed(permission, permissions)
        || (compareCaseInsensitive(*securableClass, "database") == 0
            && listed(permission, databasePermissions));
    t.sql = valid ? "(CASE WHEN " + securable.sql + " IS NULL THEN NULL ELSE 1 END)" : "NULL";
    return t;
}

// HOST_NAME(): the workstation the client's login named; NULL for the server's own sessions.
Typed hostName(FunctionCall &call)
{
    call.requireArgs(0, 0);
    const std::string host = call.environment().hostName();
    const SqlType type = makeType(TypeId::NVarChar, 128);
    return host.empty() ? nullOf(type) : constantOf(quoteLiteral(host), type);
}

// FILEPROPERTY(file, property): the value for the current database's file so named, compared as
// the database compares names; NULL for another name or an unknown property.
Typed fileProperty(FunctionCall &call)
{
    call.requireArgs(2, 2);
    const SqlType type = makeType(TypeId::Int);
    Typed file = call.textArgument(0);
    auto property = call.constantText(1);
    const auto values = property ? call.environment().filePropertyValues(*property) : std::nullopt;
    if (!values || file.isNull)
        return nullOf(type);
    std::string sql = "(CASE";
    for (const auto &[name, value] : *values)
        sql += " WHEN (" + file.sql + ") = " + quoteLiteral(name) + " COLLATE tdsci THEN "
            + std::to_string(value);
    Typed t;
    t.sql = sql + " END)";
    t.type = type;
    t.aggregate = file.aggregate;
    return t;
}

// ---- the table -------------------------------------------------------------------------------

struct FunctionTranslation
{
    std::string_view name; // lower case, as the parser gives it
    Typed (*translate)(FunctionCall &call);
};

constexpr FunctionTranslation kFunctions[] = {
    {"abs", absoluteValue},
    {"avg", aggregate},
    {"ceiling", floorOrCeiling},
    {"charindex", charIndex},
    {"coalesce", coalesce},
    {"connectionproperty", connectionProperty},
    {"count", aggregate},
    {"count_big", aggregate},
    {"current_timestamp", now},
    {"current_transaction_id", currentTransactionId},
    {"databasepropertyex", databasePropertyEx},
    {"datalength", dataLength},
    {"dateadd", dateArithmetic},
    {"datediff", dateArithmetic},
    {"day", datePartOf},
    {"db_id", databaseId},
    {"db_name", databaseName},
    {"fileproperty", fileProperty},
    {"floor", floorOrCeiling},
    {"getdate", now},
    {"has_dbaccess", hasDbAccess},
    {"has_perms_by_name", hasPermsByName},
    {"host_name", hostName},
    {"ident_current", identityProperty},
    {"ident_incr", identityProperty},
    {"ident_seed", identityProperty},
    {"is_member", roleMembership},
    {"is_srvrolemember", roleMembership},
    {"isnull", isNull},
    {"left", substring},
    {"len", len},
    {"lower", caseOrTrim},
    {"ltrim", caseOrTrim},
    {"max", aggregate},
    {"min", aggregate},
    {"month", datePartOf},
    {"nullif", nullIf},
    {"object_id", objectId},
    {"quotename", quoteName},
    {"replicate", replicate},
    {"right", substring},
    {"round", roundNumber},
    {"rtrim", caseOrTrim},
    {"schema_id", schemaId},
    {"scope_identity", scopeIdentity},
    {"serverproperty", serverProperty},
    {"substring", substring},
    {"sum", aggregate},
    {"sysdatetime", now},
    {"type_name", typeNameOf},
    {"upper", caseOrTrim},
    {"year", datePartOf},
};

// The server's functions that tdslite refuses as not supported, where any other unknown name is
// not a built-in function at all.
constexpr std::string_view kNotSupported[] = {
    "datepart", "datename",       "newid",          "replace",    "stuff",       "str",
    "patindex", "char",           "nchar",          "ascii",      "unicode",     "space",
    "reverse",  "objectproperty", "columnproperty", "col_length", "isnumeric",   "isdate",
    "power",    "sqrt",           "sign",           "user_name",  "suser_sname",
};

} // namespace

Typed Translator::function(const sql::Expr &expr)
{
    const std::string &name = expr.text;
    const auto *entry = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                     [&](const FunctionTranslation &f) { return f.name == name; });
    if (entry != std::end(kFunctions)) {
        FunctionCall call(*this, expr);
        return entry->translate(call);
    }
    if (std::find(std::begin(kNotSupported), std::end(kNotSupported), name)
        != std::end(kNotSupported))
        throw errors::notSupported(name);
    throw unknownFunction(expr.spelling);
}

Failure unknownFunction(const std::string &spelling)
{
    return Failure(195, "'" + spelling + "' is not a recognized built-in function name.",
                   FailureScope::Compile);
}

} // namespace tdslite::engine
