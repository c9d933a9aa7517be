// IF, BEGIN…END and PRINT: statements that choose what runs next or only talk to the client.

#include "EngineSession.h"

#include "SessionMessage.h"

namespace tdslite::engine {

EngineSession::Flow EngineSession::execute(const sql::If &statement)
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

EngineSession::Flow EngineSession::execute(const sql::Block &block)
{
    for (const sql::StatementPtr &statement : block.statements) {
        if (sink_->cancelRequested())
            return Flow::Abort;
        if (Flow flow = run(*statement); flow != Flow::Continue)
            return flow;
    }
    return Flow::Continue;
}

void EngineSession::execute(const sql::Print &statement)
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
