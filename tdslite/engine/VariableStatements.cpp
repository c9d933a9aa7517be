// Local variables (DECLARE, SET @v, SELECT @v = …) and EXEC of a string. A variable's value is
// kept as a SQLite literal of its declared type and written into the statements that read it.

#include "EngineSession.h"

#include "TextCodec.h"

#include <algorithm>

namespace tdslite::engine {

namespace {

void collectDeclarations(const sql::Statement &statement,
                         std::vector<const sql::VariableDeclaration *> &found)
{
    if (const auto *declare = std::get_if<sql::Declare>(&statement.node)) {
        for (const sql::VariableDeclaration &variable : declare->variables)
            found.push_back(&variable);
    } else if (const auto *block = std::get_if<sql::Block>(&statement.node)) {
        for (const sql::StatementPtr &inner : block->statements)
            collectDeclarations(*inner, found);
    } else if (const auto *branch = std::get_if<sql::If>(&statement.node)) {
        collectDeclarations(*branch->then, found);
        if (branch->otherwise)
            collectDeclarations(*branch->otherwise, found);
    }
}

bool readsVariable(const sql::Expr &expr, const std::string &name)
{
    if (expr.kind == sql::ExprKind::Variable && expr.text == name)
        return true;
    return std::any_of(expr.args.begin(), expr.args.end(),
                       [&](const sql::ExprPtr &arg) { return arg && readsVariable(*arg, name); });
}

} // namespace

void EngineSession::declareVariables(const std::vector<sql::StatementPtr> &statements)
{
    std::vector<const sql::VariableDeclaration *> declarations;
    for (const sql::StatementPtr &statement : statements)
        collectDeclarations(*statement, declarations);
    for (const sql::VariableDeclaration *declaration : declarations) {
        auto type = resolveType(declaration->type);
        statementLine_ = declaration->line;
        if (!type)
            throw Failure(2715,
                          "Column, parameter, or variable " + declaration->spelling
                              + ": Cannot find data type " + declaration->type.name + ".",
                          FailureScope::Compile);
        variables_[declaration->name] = Variable {*type, "NULL"};
    }
}

std::optional<Typed> EngineSession::localVariable(const std::string &name)
{
    auto found = variables_.find(name);
    if (found == variables_.end())
        return std::nullopt;
    Typed t;
    t.sql = found->second.literal;
    t.type = found->second.type;
    t.nullable = found->second.literal == "NULL";
    t.constant = true;
    return t;
}

void EngineSession::assign(const std::string &name, const sql::Expr &value)
{
    Variable &variable = variables_.at(name);
    Typed v = Translator(*this).constantExpression(value);
    std::string literal = "NULL";
    if (!v.isNull) {
        atomically([&] {
            Statement read(*connection_,
                           "SELECT quote(" + Translator::castSql(v, variable.type) + ")");
            if (read.step())
                literal = read.text(0);
        });
    }
    variable.literal = literal;
}

void EngineSession::execute(const sql::Declare &statement)
{
    for (const sql::VariableDeclaration &variable : statement.variables)
        if (variable.initialValue)
            assign(variable.name, *variable.initialValue);
    done(std::nullopt);
}

void EngineSession::execute(const sql::SetVariable &statement)
{
    assign(statement.name, *statement.value);
    done(std::nullopt);
}

void EngineSession::assignFromQuery(const sql::Select &select)
{
    // The row-by-row accumulation a query over a table can do (SELECT @s = @s + name FROM t) is
    // not modelled: every row would read the value from before the statement.
    if (select.from)
        for (const sql::SelectItem &item : select.items)
            for (const sql::SelectItem &reader : select.items)
                if (readsVariable(*reader.expr, item.variable))
                    throw errors::notSupported("SELECT @variable = … FROM reading "
                                               + item.variable);
    TranslatedQuery query = Translator(*this).query(select);
    std::string sql;
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        Typed column;
        column.sql = "c" + std::to_string(i + 1);
        column.type = query.columns[i].type;
        const SqlType &target = variables_.at(select.items[i].variable).type;
        sql += (i == 0 ? "SELECT quote(" : ", quote(") + Translator::castSql(column, target) + ")";
    }
    sql += " FROM (" + query.sql + ")";
    std::vector<std::string> last;
    std::uint64_t rows = 0;
    atomically([&] {
        Statement read(*connection_, sql);
        while (read.step()) {
            last.clear();
            for (std::size_t i = 0; i < query.columns.size(); ++i)
                last.push_back(read.text(static_cast<int>(i)));
            ++rows;
        }
    });
    for (std::size_t i = 0; i < last.size(); ++i)
        variables_.at(select.items[i].variable).literal = last[i];
    refreshRowCount(rows);
}

// The string runs as a batch of its own on this session, inside the open transaction, with
// variables of its own; a USE in it lasts until it ends. Errors that end only a batch (a compile
// error, a missing object) end the string and the caller goes on; those that roll back the
// transaction end the caller too.
EngineSession::Flow EngineSession::execute(const sql::ExecuteString &statement)
{
    Typed text = Translator(*this).constantExpression(*statement.text);
    std::optional<std::string> batch;
    if (!text.isNull) {
        atomically([&] {
            Statement read(*connection_,
                           "SELECT "
                               + Translator::castSql(text, makeType(TypeId::NVarChar, kMaxLength)));
            if (read.step() && !read.isNull(0))
                batch = read.text(0);
        });
    }
    Flow flow = Flow::Continue;
    if (batch) {
        const std::string database = database_;
        {
            OwnVariables variables(*this);
            ++execDepth_;
            struct Depth
            {
                int &depth;
                ~Depth() { --depth; }
            } depth {execDepth_};
            flow = runBatch(*batch);
        }
        if (flow == Flow::Abort)
            return flow;
        if (foldCase(database) != foldCase(database_)) {
            sql::Use back;
            back.name = database;
            ++execDepth_;
            execute(back);
            --execDepth_;
        }
    }
    done(std::nullopt);
    return Flow::Continue;
}

} // namespace tdslite::engine
