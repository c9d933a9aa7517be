// CREATE, DROP, ENABLE and DISABLE TRIGGER, and the firing of AFTER triggers: once per INSERT,
// UPDATE or DELETE, zero rows included, inside the statement's transaction, with the statement's
// rows as `inserted` and `deleted`. As on the server, nested triggers are on (up to 32 levels),
// a trigger does not fire itself again directly, any error in a body ends the batch and rolls
// the transaction back (XACT_ABORT is on in triggers), and a transaction ended in a trigger
// aborts the batch with 3609.

#include "EngineSession.h"

#include "Conversion.h"
#include "TextCodec.h"
#include "sql/Lexer.h"
#include "sql/Parser.h"
#include "sql/SyntaxError.h"

#include <algorithm>
#include <variant>

namespace tdslite::engine {

namespace {

constexpr std::size_t kMaxNesting = 32;

bool allowedInTrigger(const sql::Statement &statement)
{
    const auto &node = statement.node;
    if (const auto *block = std::get_if<sql::Block>(&node)) {
        for (const sql::StatementPtr &inner : block->statements)
            if (!allowedInTrigger(*inner))
                return false;
        return true;
    }
    if (const auto *branch = std::get_if<sql::If>(&node))
        return allowedInTrigger(*branch->then)
            && (!branch->otherwise || allowedInTrigger(*branch->otherwise));
    return std::holds_alternative<sql::Select>(node) || std::holds_alternative<sql::Insert>(node)
        || std::holds_alternative<sql::Update>(node) || std::holds_alternative<sql::Delete>(node)
        || std::holds_alternative<sql::Truncate>(node)
        || std::holds_alternative<sql::SetOption>(node)
        || std::holds_alternative<sql::SetIdentityInsert>(node)
        || std::holds_alternative<sql::BeginTransaction>(node)
        || std::holds_alternative<sql::CommitTransaction>(node)
        || std::holds_alternative<sql::RollbackTransaction>(node)
        || std::holds_alternative<sql::Print>(node);
}

} // namespace

void EngineSession::execute(const sql::CreateTrigger &statement)
{
    if (!statement.name.database().empty())
        throw Failure(166,
                      "'CREATE/ALTER TRIGGER' does not allow specifying the database name as a "
                      "prefix to the object name.",
                      FailureScope::Batch, 15);
    const std::string &tableDatabase = statement.table.database();
    if (!tableDatabase.empty() && foldCase(tableDatabase) != foldCase(database_))
        throw Failure(2108,
                      "Cannot create trigger on '" + statement.table.display()
                          + "' as the target is not in the current database.",
                      FailureScope::Batch, 15);
    for (const sql::StatementPtr &inner : statement.body)
        if (!allowedInTrigger(*inner))
            throw errors::notSupported("the statement on line " + std::to_string(inner->line)
                                       + " inside a trigger");
    std::optional<TableMeta> table;
    try {
        table = userTable(statement.table);
    } catch (const Failure &f) {
        if (f.number() != 208)
            throw;
    }
    if (!table || table->isView)
        throw Failure(8197,
                      "The object '" + statement.table.display()
                          + "' does not exist or is invalid for this operation.");
    const std::string &name = statement.name.object();
    atomically([&] {
        if (catalogue::objectId(*connection_, table->schema, name)
            || triggers::find(*connection_, table->schema, name))
            throw Failure(2714, "There is already an object named '" + name + "' in the database.");
        triggers::TriggerMeta trigger;
        trigger.name = name;
        trigger.parentId = table->objectId;
        trigger.onInsert = statement.onInsert;
        trigger.onUpdate = statement.onUpdate;
        trigger.onDelete = statement.onDelete;
        trigger.definition = batchText_ ? *batchText_ : std::string();
        triggers::add(*connection_, table->schema, trigger);
    });
    done(std::nullopt);
}

void EngineSession::execute(const sql::DropTrigger &statement)
{
    for (const sql::ObjectName &name : statement.names) {
        lockForWriting(name);
        auto entry = databases_.find(name.database().empty() ? database_ : name.database());
        std::optional<triggers::TriggerMeta> trigger;
        std::string schema;
        if (entry) {
            schema = schemaFor(*entry);
            try {
                trigger = triggers::find(*connection_, schema, name.object());
            } catch (const SqliteError &e) {
                rethrowSqlite(e);
            }
        }
        if (!trigger) {
            if (statement.ifExists)
                continue;
            throw Failure(3701,
                          "Cannot drop the trigger '" + name.display()
                              + "', because it does not exist or you do not have permission.",
                          FailureScope::Statement, 11);
        }
        atomically([&] { triggers::remove(*connection_, schema, trigger->objectId); });
    }
    done(std::nullopt);
}

void EngineSession::execute(const sql::SetTriggerState &statement)
{
    TableMeta table = tableForSetting(statement.table);
    atomically([&] {
        std::vector<triggers::TriggerMeta> own
            = triggers::ofTable(*connection_, table.schema, table.objectId);
        std::vector<std::int64_t> chosen;
        if (statement.names.empty()) {
            for (const triggers::TriggerMeta &trigger : own)
                chosen.push_back(trigger.objectId);
        }
        for (const sql::ObjectName &name : statement.names) {
            auto found = std::find_if(own.begin(), own.end(), [&](const auto &trigger) {
                return foldCase(trigger.name) == foldCase(name.object());
            });
            if (found == own.end())
                throw errors::cannotFind(name.display());
            chosen.push_back(found->objectId);
        }
        for (std::int64_t id : chosen)
            triggers::setDisabled(*connection_, table.schema, id, !statement.enable);
    });
    done(std::nullopt);
}

// ---- firing ---------------------------------------------------------------------------------

std::optional<triggers::Capture> EngineSession::captureForTriggers(const TableMeta &table,
                                                                   triggers::Event event)
{
    std::vector<triggers::TriggerMeta> firing;
    for (triggers::TriggerMeta &trigger :
         triggers::ofTable(*connection_, table.schema, table.objectId)) {
        // With RECURSIVE_TRIGGERS off a trigger's own statements do not fire it again.
        bool direct
            = !runningTriggers_.empty() && runningTriggers_.back().objectId == trigger.objectId;
        if (!trigger.disabled && trigger.firesOn(event) && !direct)
            firing.push_back(std::move(trigger));
    }
    if (firing.empty())
        return std::nullopt;
    if (runningTriggers_.size() >= kMaxNesting)
        throw Failure(217,
                      "Maximum stored procedure, function, trigger, or view nesting level "
                      "exceeded (limit 32).",
                      FailureScope::Transaction);
    return triggers::startCapture(*connection_, table, event,
                                  static_cast<int>(runningTriggers_.size()) + 1, std::move(firing));
}

void EngineSession::fireTriggers(std::optional<triggers::Capture> &capture, std::uint64_t rows)
{
    if (!capture)
        return;
    triggers::stopCapture(*connection_, *capture);

    // What a trigger's body may change and its firing statement still needs afterwards; SET
    // options set inside a trigger end with it.
    struct Restore
    {
        EngineSession &session;
        bool nocount = session.nocount_;
        bool xactAbort = session.xactAbort_;
        int line = session.statementLine_;
        bool duplicateIgnored = session.functions_.duplicateIgnored;
        std::optional<std::int64_t> scopeIdentity = session.scopeIdentity_;
        const TableMeta *writeTarget = session.writeTarget_;
        std::string database = session.database_;
        // Outside a user transaction the statement's own counts as one inside the trigger.
        bool implicit = session.trancount_ == 0;
        ~Restore()
        {
            session.nocount_ = nocount;
            session.xactAbort_ = xactAbort;
            session.statementLine_ = line;
            session.functions_.duplicateIgnored = duplicateIgnored;
            session.scopeIdentity_ = scopeIdentity;
            session.writeTarget_ = writeTarget;
            session.database_ = database;
            if (implicit) {
                session.trancount_ = 0;
                session.statementTransaction_ = false;
            }
        }
    } restore {*this};
    if (restore.implicit) {
        trancount_ = 1;
        statementTransaction_ = true;
    }
    // The body's names are those of the trigger's database, wherever the statement ran.
    database_ = capture->inserted.database;

    for (const triggers::TriggerMeta &trigger : capture->triggers) {
        runningTriggers_.push_back({trigger.objectId, &*capture});
        struct Pop
        {
            std::vector<RunningTrigger> &running;
            ~Pop() { running.pop_back(); }
        } pop {runningTriggers_};
        rowcount_ = rows;
        runTriggerBody(trigger);
        if (trancount_ == 0)
            throw Failure(3609, "The transaction ended in the trigger. The batch has been aborted.",
                          FailureScope::Batch);
    }
    triggers::discard(*connection_, *capture);
}

void EngineSession::runTriggerBody(const triggers::TriggerMeta &trigger)
{
    std::vector<sql::StatementPtr> definition;
    try {
        definition = sql::parseBatch(trigger.definition);
    } catch (const sql::SyntaxError &e) {
        throw Failure(e.number(), e.what(), FailureScope::Transaction);
    }
    const auto *create
        = definition.empty() ? nullptr : std::get_if<sql::CreateTrigger>(&definition.front()->node);
    if (!create)
        throw Failure(50000,
                      "tdslite storage error: the definition of trigger '" + trigger.name
                          + "' is damaged.",
                      FailureScope::Transaction);
    OwnVariables variables(*this);
    try {
        declareVariables(create->body);
        for (const sql::StatementPtr &statement : create->body)
            if (run(*statement) != Flow::Continue)
                break;
    } catch (const Failure &f) {
        throw Failure(f.number(), f.what(), FailureScope::Transaction, f.severity(), f.state());
    } catch (const ConversionError &e) {
        throw Failure(e.number(), e.what(), FailureScope::Transaction);
    }
}

std::optional<TableMeta> EngineSession::triggerPseudoTable(const sql::ObjectName &name) const
{
    if (runningTriggers_.empty() || name.parts.size() != 1)
        return std::nullopt;
    const triggers::Capture &rows = *runningTriggers_.back().rows;
    if (sql::equalsIgnoreCase(name.object(), "inserted"))
        return rows.inserted;
    if (sql::equalsIgnoreCase(name.object(), "deleted"))
        return rows.deleted;
    return std::nullopt;
}

} // namespace tdslite::engine
