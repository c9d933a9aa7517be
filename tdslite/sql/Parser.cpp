/*
 * Parses one T-SQL batch into a list of statement nodes by recursive descent. parseBatch tokenizes
 * the text and hands the tokens to a Parser; its batch loop sends each statement, by its first
 * word, to a routine that consumes tokens through the shared cursor pos_ and fills one node type.
 * Expressions descend a precedence ladder from OR down to primary. Three pieces of state persist
 * across statements: declared_ holds the variables declared earlier in the batch text and is
 * checked on every use, firstInBatch_ lets CREATE TRIGGER check its position, and
 * assignmentAllowed_ limits SELECT @v = … to a statement's own select list. Every error is thrown
 * as SyntaxError, either as incorrect syntax near a token or as an unsupported construct.
 */
#include "Parser.h"

#include "Lexer.h"
#include "SyntaxError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>

namespace tdslite::sql {

namespace {

// Words that cannot be used as bare names. atName rejects them, failAt reports them with the
// keyword form of the message, and wordExpression refuses them as columns. LEFT and RIGHT are the
// exceptions: they may still be called as functions. The comparison ignores case, so SELECT and
// select are treated the same.
constexpr std::array kReservedWords
    = {"add",      "all",    "alter",       "and",      "as",       "asc",       "begin",
       "between",  "by",     "case",        "check",    "close",    "commit",    "constraint",
       "convert",  "create", "cross",       "current",  "database", "declare",   "default",
       "delete",   "desc",   "distinct",    "drop",     "else",     "end",       "exec",
       "execute",  "exists", "fetch",       "for",      "foreign",  "from",      "full",
       "function", "goto",   "grant",       "group",    "having",   "identity",  "identity_insert",
       "if",       "in",     "index",       "inner",    "insert",   "intersect", "into",
       "is",       "join",   "key",         "left",     "like",     "merge",     "not",
       "null",     "of",     "off",         "on",       "open",     "option",    "or",
       "order",    "outer",  "over",        "percent",  "primary",  "print",     "procedure",
       "return",   "right",  "rollback",    "select",   "set",      "table",     "then",
       "top",      "tran",   "transaction", "truncate", "union",    "unique",    "update",
       "use",      "values", "when",        "where",    "while",    "with",      "except"};

// A linear scan of kReservedWords using equalsIgnoreCase. For example, "Where" matches "where"; a
// quoted [where] never reaches this check, because atName accepts quoted identifiers before
// looking at the word list.
bool isReserved(std::string_view word)
{
    return std::any_of(kReservedWords.begin(), kReservedWords.end(),
                       [&](const char *k) { return equalsIgnoreCase(word, k); });
}

// Lowers ASCII letters one byte at a time. The cast to unsigned char stops bytes above 127 from
// reaching std::tolower as negative values, which that function does not accept. Multi-byte UTF-8
// sequences pass through byte by byte.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A single-use parser over one batch's tokens. It owns the token vector and only ever moves pos_
// forward. at() clamps every lookahead to the last token, which the code treats as the End marker.
// tokens_ must not be empty: on an empty vector, size() - 1 wraps around and the clamp stops
// working.
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) { }

    // Empty statements (runs of semicolons) are skipped between statements, so ";;SELECT 1;;"
    // yields exactly one statement. firstInBatch_ is true only while the batch's first statement
    // is parsed; statement() clears it for everything nested inside.
    std::vector<StatementPtr> batch()
    {
        std::vector<StatementPtr> statements;
        while (true) {
            while (isSymbol(";"))
                ++pos_;
            if (at().kind == TokenKind::End)
                break;
            firstInBatch_ = statements.empty();
            statements.push_back(statement());
        }
        return statements;
    }

private:
    // ---- token helpers -------------------------------------------------------------------
    const Token &at(std::size_t ahead = 0) const
    {
        // Reads past the end return the last token. With the tokens [SELECT, 1, End] and pos_ = 1,
        // at(5) reads index min(6, 2) = 2, which is End, so any lookahead near the end is in
        // range.
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    bool isWord(std::string_view word, std::size_t ahead = 0) const
    {
        // Only Word tokens match. The text is compared without regard to case, so "Select" matches
        // "select", while a quoted [select] has a different kind and never does.
        return at(ahead).kind == TokenKind::Word && equalsIgnoreCase(at(ahead).text, word);
    }
    bool isSymbol(std::string_view symbol, std::size_t ahead = 0) const
    {
        // Symbols compare exactly. A compound token such as "+=" or "<=" is one symbol, so
        // isSymbol("+") does not match it.
        return at(ahead).kind == TokenKind::Symbol && at(ahead).text == symbol;
    }
    // Consumes the word only when it matches, and reports whether it did. Optional keywords such
    // as INTO, AS and OUTER are read this way.
    bool acceptWord(std::string_view word)
    {
        if (!isWord(word))
            return false;
        ++pos_;
        return true;
    }
    // Same as acceptWord, but for a symbol: the token is consumed only on an exact match.
    bool acceptSymbol(std::string_view symbol)
    {
        if (!isSymbol(symbol))
            return false;
        ++pos_;
        return true;
    }
    // For a keyword that must be present; otherwise the error is reported at the current token.
    void expectWord(std::string_view word)
    {
        if (!acceptWord(word))
            fail();
    }
    // For a symbol that must be present, such as the closing ")" of a list; otherwise the error is
    // reported at the current token.
    void expectSymbol(std::string_view symbol)
    {
        if (!acceptSymbol(symbol))
            fail();
    }

    // Reports the token the parser is currently looking at.
    [[noreturn]] void fail() const { failAt(at()); }

    // At End, the error is reported at the previous real token, so "SELECT 1 +" fails near '+'.
    // Trace with [SELECT, 1, +, End] and pos_ = 3: last is tokens_[min(3, 3) - 1], the '+', and
    // the function calls itself with it. With pos_ = 0, as in an empty batch, last is End itself
    // and the message is near ''.
    [[noreturn]] void failAt(const Token &token) const
    {
        if (token.kind == TokenKind::End) {
            const Token &last = pos_ > 0 ? tokens_[std::min(pos_, tokens_.size() - 1) - 1] : token;
            if (&last != &token)
                failAt(last);
            throw SyntaxError(102, "Incorrect syntax near ''.", token.line);
        }
        // A reserved word gets the keyword form of the message, showing the spelling as the user
        // wrote it.
        if (token.kind == TokenKind::Word && isReserved(token.text))
            throw SyntaxError(156, "Incorrect syntax near the keyword '" + token.spelling + "'.",
                              token.line);
        // String literals and quoted identifiers show their text; other tokens show their
        // spelling. So the string 'abc' appears as near 'abc', not with doubled quotes.
        std::string shown = token.kind == TokenKind::String || token.kind == TokenKind::NString
            ? token.text
            : token.kind == TokenKind::QuotedIdentifier ? token.text
                                                        : token.spelling;
        throw SyntaxError(102, "Incorrect syntax near '" + shown + "'.", token.line);
    }

    // For syntax the grammar recognises but this parser refuses. The error carries
    // kNotSupportedError and the current token's line, not the line of the statement's start.
    [[noreturn]] void unsupported(const std::string &construct) const
    {
        throw SyntaxError(kNotSupportedError, "'" + construct + "' is not supported by tdslite.",
                          at().line);
    }

    // A name part: a word that is not reserved, or any quoted identifier.
    bool atName(std::size_t ahead = 0) const
    {
        // A quoted identifier always counts as a name, even [select]; a bare word counts only when
        // it is not reserved.
        const Token &t = at(ahead);
        return t.kind == TokenKind::QuotedIdentifier
            || (t.kind == TokenKind::Word && !isReserved(t.text));
    }
    // Returns the token's text, not its spelling. This is the form stored in every name field.
    std::string name()
    {
        if (!atName())
            fail();
        return tokens_[pos_++].text;
    }

    // Reads up to four dot-separated parts, starting with a required name. Trace "db..t": db is
    // pushed, the first '.' is consumed, the next token is another '.', so an empty part is pushed
    // and the loop continues; that '.' is consumed and t is pushed, giving [db, "", t]. A fifth
    // part fails.
    ObjectName objectName()
    {
        ObjectName n;
        n.line = at().line;
        n.parts.push_back(name());
        while (isSymbol(".")) {
            ++pos_;
            if (isSymbol(".")) {
                n.parts.emplace_back();
                continue;
            }
            n.parts.push_back(name());
        }
        if (n.parts.size() > 4)
            fail();
        return n;
    }

    // ---- statements ----------------------------------------------------------------------
    StatementPtr statement()
    {
        // The statement's line is taken from its first token. std::exchange reads the
        // first-in-batch flag and clears it, so IF branches, BEGIN … END blocks and trigger bodies
        // that call statement() all see false. Dispatch is on the lower-cased first word.
        auto s = std::make_unique<Statement>();
        s->line = at().line;
        const bool first = std::exchange(firstInBatch_, false);
        const Token &t = at();
        // Only a word can start a statement. A leading '(' is refused as a parenthesised query;
        // any other token is a syntax error.
        if (t.kind != TokenKind::Word) {
            if (isSymbol("("))
                unsupported("parenthesised query");
            fail();
        }
        std::string word = lower(t.text);
        if (word == "select") {
            s->node = statementQuery();
        } else if (word == "insert") {
            s->node = insert();
        } else if (word == "delete") {
            s->node = deleteStatement();
        } else if (word == "update") {
            s->node = update();
        } else if (word == "truncate") {
            // TRUNCATE must be followed by TABLE and then an object name.
            ++pos_;
            expectWord("table");
            s->node = Truncate {objectName()};
        } else if (word == "create") {
            create(*s, first);
        } else if (word == "drop") {
            drop(*s);
        } else if (word == "alter") {
            alter(*s);
        } else if (word == "use") {
            ++pos_;
            s->node = Use {name()};
        } else if (word == "set") {
            set(*s);
        } else if (word == "declare") {
            s->node = declare();
        } else if (word == "exec" || word == "execute") {
            s->node = executeString();
        } else if (word == "begin") {
            begin(*s);
        } else if (word == "commit" || word == "rollback") {
            // Accepts TRAN or TRANSACTION, or else WORK, then an optional transaction name. The
            // name is skipped unless it is a word that opens a statement, so "COMMIT TRAN t1"
            // consumes t1, but in "COMMIT BACKUP DATABASE d …" BACKUP is left as the next
            // statement, even though it is not reserved.
            ++pos_;
            if (!acceptWord("tran") && !acceptWord("transaction"))
                acceptWord("work");
            if (atName() && !startsStatement())
                ++pos_;
            if (word == "commit")
                s->node = CommitTransaction {};
            else
                s->node = RollbackTransaction {};
        } else if (word == "if") {
            // An ELSE binds to the nearest IF. An inner IF's own statement() call takes the ELSE
            // before the outer IF checks for it.
            ++pos_;
            If node;
            node.condition = expression();
            node.then = statementInBody();
            if (acceptWord("else"))
                node.otherwise = statementInBody();
            s->node = std::move(node);
        } else if (word == "print") {
            ++pos_;
            s->node = Print {expression()};
        } else if ((word == "enable" || word == "disable") && isWord("trigger", 1)) {
            s->node = triggerState();
        } else if (word == "dbcc") {
            s->node = checkIdent();
        } else if (word == "backup") {
            s->node = backup();
        } else if (word == "restore") {
            s->node = restore();
        } else if (word == "with") {
            unsupported("WITH");
        } else if (word == "while" || word == "merge" || word == "goto" || word == "return"
                   || word == "grant" || word == "raiserror" || word == "throw") {
            // When the lower-cased spelling equals the keyword, the message shows it upper-cased:
            // "while" is reported as 'WHILE'. Otherwise the spelling is shown as written.
            unsupported(lower(t.spelling) == word ? toUpper(word) : t.spelling);
        } else {
            fail();
        }
        return s;
    }

    static std::string toUpper(std::string text)
    {
        for (char &c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    // Words that open a statement. They stop an optional trailing name (COMMIT, BEGIN TRAN) or the
    // isolation-level words of SET TRANSACTION from swallowing the next statement when no
    // semicolon separates them. ELSE and END are included so these clauses also end correctly
    // inside IF and BEGIN … END.
    bool startsStatement() const
    {
        static constexpr std::array starters
            = {"select",  "insert", "delete",  "update", "truncate", "create",   "drop",
               "alter",   "use",    "set",     "begin",  "commit",   "rollback", "if",
               "print",   "else",   "end",     "backup", "restore",  "enable",   "disable",
               "declare", "exec",   "execute", "dbcc"};
        return std::any_of(starters.begin(), starters.end(),
                           [&](const char *w) { return isWord(w); });
    }

    // Parses DBCC CHECKIDENT (table [, NORESEED | , RESEED [, value]]) [WITH NO_INFOMSGS]; any
    // other DBCC command is refused. A table given as a string keeps the literal in tableText and
    // gets its parts from splitObjectName, which is empty when the text is not a name. A bare name
    // is parsed directly, and tableText is its display form.
    CheckIdent checkIdent()
    {
        ++pos_;
        if (!isWord("checkident"))
            unsupported("DBCC " + toUpper(at().spelling));
        ++pos_;
        CheckIdent node;
        expectSymbol("(");
        if (at().kind == TokenKind::String || at().kind == TokenKind::NString) {
            node.tableText = at().text;
            node.table.parts = splitObjectName(at().text);
            ++pos_;
        } else {
            node.table = objectName();
            node.tableText = node.table.display();
        }
        if (acceptSymbol(",")) {
            if (acceptWord("noreseed")) {
                node.reseed = false;
            } else {
                expectWord("reseed");
                if (acceptSymbol(","))
                    node.newValue = expression();
            }
        }
        expectSymbol(")");
        if (acceptWord("with")) {
            if (!isWord("no_infomsgs"))
                unsupported("DBCC CHECKIDENT WITH " + toUpper(at().spelling));
            ++pos_;
            node.noInfoMessages = true;
        }
        return node;
    }

    // A body statement is required. If End follows IF or ELSE, parsing fails. Leading semicolons
    // are skipped, so "IF 1 = 1; PRINT 1" works.
    StatementPtr statementInBody()
    {
        while (isSymbol(";"))
            ++pos_;
        if (at().kind == TokenKind::End)
            fail();
        return statement();
    }

    // BEGIN TRAN[SACTION] [name] becomes a BeginTransaction node. BEGIN TRY, BEGIN CATCH and BEGIN
    // DISTRIBUTED are refused. Any other BEGIN opens a block that collects statements until END.
    // "BEGIN END" gives an empty block; reaching End before END fails.
    void begin(Statement &s)
    {
        ++pos_;
        if (acceptWord("tran") || acceptWord("transaction")) {
            if (atName() && !startsStatement())
                ++pos_;
            s.node = BeginTransaction {};
            return;
        }
        if (isWord("try") || isWord("catch"))
            unsupported("BEGIN " + toUpper(at().text));
        if (isWord("distributed"))
            unsupported("BEGIN DISTRIBUTED TRANSACTION");
        Block block;
        while (true) {
            while (isSymbol(";"))
                ++pos_;
            if (acceptWord("end"))
                break;
            if (at().kind == TokenKind::End)
                fail();
            block.statements.push_back(statement());
        }
        s.node = std::move(block);
    }

    // SET has four forms: @variable assignment, IDENTITY_INSERT table ON|OFF, TRANSACTION
    // ISOLATION LEVEL words, and a generic option followed by a value.
    void set(Statement &s)
    {
        ++pos_;
        if (at().kind == TokenKind::Variable) {
            s.node = setVariable();
            return;
        }
        if (acceptWord("identity_insert")) {
            SetIdentityInsert node;
            node.table = objectName();
            if (acceptWord("on"))
                node.on = true;
            else if (acceptWord("off"))
                node.on = false;
            else
                fail();
            s.node = std::move(node);
            return;
        }
        if (at().kind != TokenKind::Word)
            fail();
        SetOption option;
        // The option name is stored in lower case. For TRANSACTION, the level words are
        // lower-cased and joined with single spaces, so READ COMMITTED becomes "read committed".
        // The loop stops at a non-word or a statement starter: in "… LEVEL SERIALIZABLE SELECT 1",
        // SELECT is left for the next statement.
        option.option = lower(tokens_[pos_++].text);
        if (option.option == "transaction") {
            expectWord("isolation");
            expectWord("level");
            while (at().kind == TokenKind::Word && !startsStatement())
                option.value += (option.value.empty() ? "" : " ") + lower(tokens_[pos_++].text);
            s.node = std::move(option);
            return;
        }
        // Only the first option name is recorded in option.option. Names after commas must be
        // words; they are consumed and not stored.
        while (acceptSymbol(",")) {
            if (at().kind != TokenKind::Word)
                fail();
            ++pos_; // several options share the value, e.g. SET ANSI_NULLS, ANSI_PADDING ON
        }
        // The value is ON or OFF, a '-' followed by an integer, or a single integer, word, string
        // or quoted identifier, lower-cased. For example, SET DATEFORMAT 'DMY' stores "dmy".
        // Anything else fails.
        if (acceptWord("on"))
            option.value = "on";
        else if (acceptWord("off"))
            option.value = "off";
        else if (acceptSymbol("-")) { // SET LOCK_TIMEOUT -1
            if (at().kind != TokenKind::Integer)
                fail();
            option.value = "-" + tokens_[pos_++].text;
        }
        else if (at().kind == TokenKind::Integer || at().kind == TokenKind::Word
                 || at().kind == TokenKind::String || at().kind == TokenKind::QuotedIdentifier)
            option.value = lower(tokens_[pos_++].text);
        else
            fail();
        s.node = std::move(option);
    }

    // TRIGGER is only looked at here; createTrigger consumes it after the placement check. The
    // check reports error 111 at the statement's line. CREATE DATABASE takes one bare name and
    // refuses ON, COLLATE and CONTAINMENT options. The keywords that start an index are left in
    // place for createIndex to read. Any other CREATE word is refused as unsupported.
    void create(Statement &s, bool firstInBatch)
    {
        ++pos_;
        if (isWord("trigger")) {
            if (!firstInBatch)
                throw SyntaxError(
                    111, "'CREATE TRIGGER' must be the first statement in a query batch.", s.line);
            s.node = createTrigger();
            return;
        }
        if (acceptWord("database")) {
            s.node = CreateDatabase {name()};
            if (isWord("on") || isWord("collate") || isWord("containment"))
                unsupported("CREATE DATABASE options");
            return;
        }
        if (acceptWord("table")) {
            s.node = createTable();
            return;
        }
        if (isWord("unique") || isWord("clustered") || isWord("nonclustered") || isWord("index")) {
            s.node = createIndex();
            return;
        }
        if (at().kind == TokenKind::Word)
            unsupported("CREATE " + toUpper(at().text));
        fail();
    }

    // Each comma-separated element is either a table constraint, recognised by its leading
    // keyword, or a column definition. A column receives a pointer to the node so its CHECK and
    // REFERENCES constraints join the table's lists. At least one element is required, and the
    // storage clause after ")" is skipped.
    CreateTable createTable()
    {
        CreateTable node;
        node.name = objectName();
        expectSymbol("(");
        do {
            if (isWord("constraint") || isWord("primary") || isWord("unique") || isWord("foreign")
                || isWord("check")) {
                tableConstraint(node);
            } else {
                node.columns.push_back(columnDefinition(&node));
            }
        } while (acceptSymbol(","));
        expectSymbol(")");
        skipStorageClause();
        return node;
    }

    // CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table (keys) [WHERE filter]
    // [WITH (options)], after CREATE.
    CreateIndex createIndex()
    {
        // The kind comes from UNIQUE. When neither CLUSTERED nor NONCLUSTERED is given, clustered
        // keeps its default. For a filter, filterText is rebuilt from the spellings of the
        // consumed tokens, joined by single spaces and wrapped in parentheses. So both "WHERE a>1"
        // and "WHERE a > 1" give "(a > 1)".
        CreateIndex node;
        node.index.line = at().line;
        node.index.kind = acceptWord("unique") ? IndexKind::UniqueIndex : IndexKind::Index;
        if (acceptWord("clustered"))
            node.index.clustered = true;
        else if (acceptWord("nonclustered"))
            node.index.clustered = false;
        expectWord("index");
        node.index.name = name();
        expectWord("on");
        node.table = objectName();
        indexKeys(node.index);
        if (isWord("include"))
            unsupported("INCLUDE");
        if (acceptWord("where")) {
            std::size_t start = pos_;
            node.index.filter = expression();
            for (std::size_t i = start; i < pos_; ++i)
                node.index.filterText += (i == start ? "" : " ") + tokens_[i].spelling;
            node.index.filterText = "(" + node.index.filterText + ")";
        }
        indexOptions(node.index);
        skipStorageClause();
        return node;
    }

    // ALTER TABLE t [WITH CHECK | NOCHECK] ADD [CONSTRAINT name] UNIQUE | PRIMARY KEY (keys) |
    // FOREIGN KEY … | CHECK (…), after ADD.
    void addConstraint(Statement &s, ObjectName table, std::optional<bool> checkExisting)
    {
        // FOREIGN KEY and CHECK become an AddCheckedConstraint, with checkExisting defaulting to
        // true when no WITH clause was given. A WITH CHECK or WITH NOCHECK before UNIQUE or
        // PRIMARY KEY fails. UNIQUE and PRIMARY KEY are passed on to keyConstraint, and DEFAULT is
        // refused.
        std::string constraintName;
        if (acceptWord("constraint"))
            constraintName = name();
        if (isWord("foreign") || isWord("check")) {
            AddCheckedConstraint node;
            node.table = std::move(table);
            node.checkExisting = checkExisting.value_or(true);
            if (acceptWord("check"))
                node.constraint = checkConstraint(constraintName, "");
            else
                node.constraint = foreignKey(constraintName, {});
            s.node = std::move(node);
            return;
        }
        if (checkExisting)
            fail();
        AddConstraint node;
        node.table = std::move(table);
        IndexKind kind = IndexKind::UniqueConstraint;
        if (acceptWord("primary")) {
            expectWord("key");
            kind = IndexKind::PrimaryKey;
        } else if (!acceptWord("unique")) {
            if (isWord("default"))
                unsupported("ALTER TABLE ADD CONSTRAINT DEFAULT");
            fail();
        }
        node.constraint = keyConstraint(kind, constraintName);
        s.node = std::move(node);
    }

    // CHECK (condition) [NOT FOR REPLICATION], after CHECK.
    CheckDefinition checkConstraint(const std::string &constraintName, const std::string &column)
    {
        // The line comes from the token after CHECK. NOT FOR REPLICATION is accepted before the
        // parenthesised condition.
        CheckDefinition check;
        check.line = at().line;
        check.name = constraintName;
        check.column = column;
        notForReplication();
        expectSymbol("(");
        check.condition = expression();
        expectSymbol(")");
        return check;
    }

    // [FOREIGN KEY (columns)] REFERENCES table [(columns)] [ON DELETE | ON UPDATE NO ACTION]
    // [NOT FOR REPLICATION]; a column's constraint passes its column and may leave out
    // FOREIGN KEY. The referential actions that change other rows are not implemented.
    ForeignKeyDefinition foreignKey(const std::string &constraintName,
                                    std::optional<std::string> column)
    {
        // For a column constraint, the column is pushed first; a FOREIGN KEY followed by "("
        // replaces it with the list. Table-level callers pass nullopt and are always at FOREIGN,
        // so the list is required there. Referenced columns are optional. In the ON DELETE and ON
        // UPDATE loop only NO ACTION passes: CASCADE, SET NULL and SET DEFAULT are refused, and
        // anything else fails.
        ForeignKeyDefinition key;
        key.line = at().line;
        key.name = constraintName;
        if (column)
            key.columns.push_back(*column);
        if (acceptWord("foreign")) {
            expectWord("key");
            if (!column || isSymbol("("))
                key.columns = nameList();
        }
        expectWord("references");
        key.referenced = objectName();
        if (isSymbol("("))
            key.referencedColumns = nameList();
        while (isWord("on") && (isWord("delete", 1) || isWord("update", 1))) {
            // The message text is built before the two tokens are consumed, for example "ON
            // DELETE", which later becomes "ON DELETE CASCADE".
            std::string action = "ON " + toUpper(at(1).text);
            pos_ += 2;
            if (acceptWord("no")) {
                expectWord("action");
            } else if (acceptWord("cascade")) {
                unsupported(action + " CASCADE");
            } else if (acceptWord("set")) {
                if (isWord("null") || isWord("default"))
                    unsupported(action + " SET " + toUpper(at().text));
                fail();
            } else {
                fail();
            }
        }
        notForReplication();
        return key;
    }

    // Consumes NOT only when FOR follows, so a NOT that starts something else stays in place.
    // REPLICATION is then required.
    void notForReplication()
    {
        if (isWord("not") && isWord("for", 1)) {
            pos_ += 2;
            expectWord("replication");
        }
    }

    // A parenthesised, comma-separated list with at least one name.
    std::vector<std::string> nameList()
    {
        std::vector<std::string> names;
        expectSymbol("(");
        do
            names.push_back(name());
        while (acceptSymbol(","));
        expectSymbol(")");
        return names;
    }

    // The rest of a UNIQUE or PRIMARY KEY constraint after its keyword.
    IndexDefinition keyConstraint(IndexKind kind, const std::string &constraintName)
    {
        // Reads the rest of a UNIQUE or PRIMARY KEY constraint: optional clustering, the key list,
        // WITH (…) options and a storage clause, in that order.
        IndexDefinition index;
        index.line = at().line;
        index.kind = kind;
        index.name = constraintName;
        if (acceptWord("clustered"))
            index.clustered = true;
        else if (acceptWord("nonclustered"))
            index.clustered = false;
        indexKeys(index);
        indexOptions(index);
        skipStorageClause();
        return index;
    }

    // Each key is a name with optional ASC or DESC. ASC leaves descending at its default.
    void indexKeys(IndexDefinition &index)
    {
        expectSymbol("(");
        do {
            IndexKey key;
            key.column = name();
            if (acceptWord("desc"))
                key.descending = true;
            else
                acceptWord("asc");
            index.keys.push_back(std::move(key));
        } while (acceptSymbol(","));
        expectSymbol(")");
    }

    // WITH (IGNORE_DUP_KEY = ON | OFF, ...): options that change what the index accepts are
    // kept; the storage options (FILLFACTOR, PAD_INDEX, ...) do not matter here.
    void indexOptions(IndexDefinition &index)
    {
        // Runs only when WITH is directly followed by "(", so a bare WITH is left alone. Each
        // option must be word = word-or-integer. Only IGNORE_DUP_KEY is stored, and it is true
        // only for ON: IGNORE_DUP_KEY = OFF gives false, and FILLFACTOR = 80 is parsed and
        // dropped.
        if (!(isWord("with") && isSymbol("(", 1)))
            return;
        pos_ += 2;
        do {
            if (at().kind != TokenKind::Word)
                fail();
            std::string option = lower(tokens_[pos_++].text);
            expectSymbol("=");
            if (at().kind != TokenKind::Word && at().kind != TokenKind::Integer)
                fail();
            std::string value = lower(tokens_[pos_++].text);
            if (option == "ignore_dup_key")
                index.ignoreDupKey = value == "on";
        } while (acceptSymbol(","));
        expectSymbol(")");
    }

    // Skips any number of "ON filegroup" and "TEXTIMAGE_ON filegroup" clauses. The filegroup may
    // be any name or the reserved word PRIMARY, so both "ON PRIMARY" and "ON [PRIMARY]" pass.
    void skipStorageClause()
    {
        while (isWord("on") || isWord("textimage_on")) {
            ++pos_;
            if (!atName() && !isWord("primary"))
                fail();
            ++pos_;
        }
    }

    // A table-level PRIMARY KEY appends its column names to node.primaryKey. ASC, DESC and
    // clustering are read and discarded. Its WITH options are skipped without being checked,
    // unlike UNIQUE, which goes through keyConstraint.
    void tableConstraint(CreateTable &node)
    {
        std::string constraintName;
        if (acceptWord("constraint"))
            constraintName = name();
        if (acceptWord("primary")) {
            expectWord("key");
            if (!acceptWord("clustered"))
                acceptWord("nonclustered");
            expectSymbol("(");
            do {
                node.primaryKey.push_back(name());
                if (!acceptWord("asc"))
                    acceptWord("desc");
            } while (acceptSymbol(","));
            expectSymbol(")");
            node.primaryKeyName = constraintName;
            skipIndexOptions();
            return;
        }
        if (acceptWord("unique")) {
            IndexDefinition unique = keyConstraint(IndexKind::UniqueConstraint, constraintName);
            node.uniqueConstraints.push_back(std::move(unique));
            return;
        }
        if (acceptWord("check")) {
            node.checks.push_back(checkConstraint(constraintName, ""));
            return;
        }
        if (isWord("foreign")) {
            node.foreignKeys.push_back(foreignKey(constraintName, std::nullopt));
            return;
        }
        fail();
    }

    // Skips a WITH (…) list by counting parentheses, without reading the contents. For "WITH (A =
    // 1, B = X (1))" the depth goes 1, 2, 1, 0. If the list is unbalanced, skipping stops at End.
    // The storage clause is skipped afterwards.
    void skipIndexOptions()
    {
        if (isWord("with") && isSymbol("(", 1)) {
            pos_ += 2;
            int depth = 1;
            while (depth > 0 && at().kind != TokenKind::End) {
                if (isSymbol("("))
                    ++depth;
                else if (isSymbol(")"))
                    --depth;
                ++pos_;
            }
        }
        skipStorageClause();
    }

    // A column of CREATE TABLE (whose FOREIGN KEY and CHECK constraints go to `table`) or of
    // ALTER TABLE ADD (table null).
    ColumnDefinition columnDefinition(CreateTable *table = nullptr)
    {
        // After the name and type, attributes may come in any order and may repeat. The loop ends
        // at the first token that starts none of them, usually "," or ")".
        ColumnDefinition column;
        column.line = at().line;
        column.name = name();
        column.type = typeName();
        while (true) {
            // NULL and NOT NULL may both appear; the last one wins.
            if (acceptWord("null")) {
                column.nullable = true;
            } else if (isWord("not") && isWord("null", 1)) {
                pos_ += 2;
                column.nullable = false;
            } else if (acceptWord("identity")) {
                column.identity = true;
                if (acceptSymbol("(")) {
                    column.seed = signedInteger();
                    expectSymbol(",");
                    column.increment = signedInteger();
                    expectSymbol(")");
                }
            } else if (acceptWord("collate")) {
                column.collation = name();
            } else if (isWord("constraint") || isWord("default") || isWord("primary")
                       || isWord("unique")) {
                // A CONSTRAINT name applies to the constraint that follows it. The DEFAULT
                // expression ends where operators stop, so in "DEFAULT 0 NOT NULL" the NOT is left
                // for the next round of the loop.
                std::string constraintName;
                if (acceptWord("constraint"))
                    constraintName = name();
                if (acceptWord("default")) {
                    column.defaultValue = expression();
                } else if (acceptWord("primary")) {
                    expectWord("key");
                    if (!acceptWord("clustered"))
                        acceptWord("nonclustered");
                    column.primaryKey = true;
                    column.constraintName = constraintName;
                    skipIndexOptions();
                } else if (acceptWord("unique")) {
                    if (!acceptWord("clustered"))
                        acceptWord("nonclustered");
                    column.unique = true;
                    column.constraintName = constraintName;
                    skipIndexOptions();
                } else if (!columnCheckOrReference(column, constraintName, table)) {
                    fail();
                }
            } else if (columnCheckOrReference(column, "", table)) {
            } else if (isWord("rowguidcol") || isWord("sparse")) {
                // ROWGUIDCOL and SPARSE are refused; the message shows the keyword upper-cased.
                unsupported(toUpper(at().text) + " constraint");
            } else {
                break;
            }
        }
        return column;
    }

    // A column's CHECK or REFERENCES constraint, recorded as one of the table's; false when none
    // starts here.
    bool columnCheckOrReference(const ColumnDefinition &column, const std::string &constraintName,
                                CreateTable *table)
    {
        // Called with a null table for ALTER TABLE ADD, so CHECK and REFERENCES on an added column
        // are refused there. In CREATE TABLE, the constraint is stored with the column's name in
        // the table's own list.
        if (!isWord("check") && !isWord("foreign") && !isWord("references"))
            return false;
        if (!table)
            unsupported(toUpper(at().text) + " constraint of an added column");
        if (acceptWord("check"))
            table->checks.push_back(checkConstraint(constraintName, column.name));
        else
            table->foreignKeys.push_back(foreignKey(constraintName, column.name));
        return true;
    }

    // An optional sign, then an integer token. A literal beyond the range of long long makes
    // std::stoll throw std::out_of_range rather than SyntaxError.
    long long signedInteger()
    {
        bool negative = false;
        if (acceptSymbol("-"))
            negative = true;
        else
            acceptSymbol("+");
        if (at().kind != TokenKind::Integer)
            fail();
        long long value = std::stoll(tokens_[pos_++].text);
        return negative ? -value : value;
    }

    // The type name is lower-cased. Examples: varchar(max) gives length -1; varchar(20) gives
    // length 20; decimal(10) gives precision 10 and scale 0; numeric(10, 2) gives precision 10 and
    // scale 2. The two-number form sets precision and scale for any type name. A type without
    // parentheses keeps its defaults.
    TypeName typeName()
    {
        TypeName type;
        if (at().kind != TokenKind::Word && at().kind != TokenKind::QuotedIdentifier)
            fail();
        type.name = lower(tokens_[pos_++].text);
        if (acceptSymbol("(")) {
            if (acceptWord("max")) {
                type.length = -1;
            } else {
                if (at().kind != TokenKind::Integer)
                    fail();
                int first = std::stoi(tokens_[pos_++].text);
                if (acceptSymbol(",")) {
                    if (at().kind != TokenKind::Integer)
                        fail();
                    type.precision = first;
                    type.scale = std::stoi(tokens_[pos_++].text);
                } else if (type.name == "decimal" || type.name == "numeric") {
                    type.precision = first;
                    type.scale = 0;
                } else {
                    type.length = first;
                }
            }
            expectSymbol(")");
        }
        return type;
    }

    // DROP TRIGGER and DROP INDEX name ON table are handled first. DATABASE and TABLE share the
    // optional IF EXISTS and a comma list; database names are single parts, while table names may
    // have several parts. Any other DROP word is refused.
    void drop(Statement &s)
    {
        ++pos_;
        if (acceptWord("trigger")) {
            s.node = dropTrigger();
            return;
        }
        if (acceptWord("index")) {
            DropIndex node;
            node.name = name();
            expectWord("on");
            node.table = objectName();
            s.node = std::move(node);
            return;
        }
        bool database = acceptWord("database");
        if (!database && !acceptWord("table")) {
            if (at().kind == TokenKind::Word)
                unsupported("DROP " + toUpper(at().text));
            fail();
        }
        bool ifExists = false;
        if (isWord("if") && isWord("exists", 1)) {
            pos_ += 2;
            ifExists = true;
        }
        if (database) {
            DropDatabase node;
            node.ifExists = ifExists;
            do
                node.names.push_back(name());
            while (acceptSymbol(","));
            s.node = std::move(node);
        } else {
            DropTable node;
            node.ifExists = ifExists;
            do
                node.names.push_back(objectName());
            while (acceptSymbol(","));
            s.node = std::move(node);
        }
    }

    // ---- triggers on tables --------------------------------------------------------------------
    // After CREATE: TRIGGER name ON table AFTER | FOR events AS statements. The body is the rest of
    // the batch, which is why the statement must come first in it.
    CreateTrigger createTrigger()
    {
        // Called with the cursor still on TRIGGER. At least one event is required, and a repeated
        // event only sets its flag again. The body is every remaining statement up to End and must
        // not be empty. Statements in the body never open the batch, so a nested CREATE TRIGGER
        // fails with error 111.
        ++pos_;
        CreateTrigger node;
        node.name = objectName();
        expectWord("on");
        if (isWord("database") || isWord("all"))
            unsupported("DDL triggers");
        node.table = objectName();
        if (isWord("with"))
            unsupported("CREATE TRIGGER … WITH");
        if (isWord("instead"))
            unsupported("INSTEAD OF triggers");
        if (!acceptWord("after") && !acceptWord("for"))
            fail();
        do {
            if (acceptWord("insert"))
                node.onInsert = true;
            else if (acceptWord("update"))
                node.onUpdate = true;
            else if (acceptWord("delete"))
                node.onDelete = true;
            else
                fail();
        } while (acceptSymbol(","));
        if (isWord("with"))
            unsupported("WITH APPEND");
        if (isWord("not") && isWord("for", 1)) {
            pos_ += 2; // NOT FOR REPLICATION: there is no replication here
            expectWord("replication");
        }
        expectWord("as");
        if (isWord("external"))
            unsupported("EXTERNAL NAME");
        while (true) {
            while (isSymbol(";"))
                ++pos_;
            if (at().kind == TokenKind::End)
                break;
            node.body.push_back(statement());
        }
        if (node.body.empty())
            fail();
        return node;
    }

    // After DROP: TRIGGER [IF EXISTS] names.
    DropTrigger dropTrigger()
    {
        // An ON after the names marks a DDL trigger, which is refused.
        DropTrigger node;
        if (isWord("if") && isWord("exists", 1)) {
            pos_ += 2;
            node.ifExists = true;
        }
        do
            node.names.push_back(objectName());
        while (acceptSymbol(","));
        if (isWord("on"))
            unsupported("DDL triggers");
        return node;
    }

    // ENABLE | DISABLE TRIGGER names | ALL ON table.
    SetTriggerState triggerState()
    {
        // statement() has already checked that TRIGGER follows, so ENABLE or DISABLE and TRIGGER
        // are both skipped together.
        SetTriggerState node;
        node.enable = isWord("enable");
        pos_ += 2;
        triggerNames(node);
        expectWord("on");
        if (isWord("database") || isWord("all"))
            unsupported("DDL triggers");
        node.table = objectName();
        return node;
    }

    void triggerNames(SetTriggerState &node)
    {
        // ALL leaves names empty; otherwise at least one name is read.
        if (acceptWord("all"))
            return;
        do
            node.names.push_back(objectName());
        while (acceptSymbol(","));
    }

    // ---- BACKUP, RESTORE and ALTER DATABASE … SET …_USER ---------------------------------------
    std::string stringLiteral()
    {
        // Accepts a plain or N-prefixed string and returns its text.
        if (at().kind != TokenKind::String && at().kind != TokenKind::NString)
            fail();
        return tokens_[pos_++].text;
    }

    // DISK = '…'; other devices (URL, TAPE, a logical device) and striped sets are refused.
    std::string backupDevice(const std::string &statement)
    {
        // Only DISK = 'path' is accepted. The statement argument is used only in messages. A comma
        // after the path, meaning a second device, is refused.
        if (!isWord("disk")) {
            if (at().kind == TokenKind::Word)
                unsupported(statement + " … " + toUpper(at().text));
            fail();
        }
        ++pos_;
        expectSymbol("=");
        std::string file = stringLiteral();
        if (isSymbol(","))
            unsupported(statement + " to more than one device");
        return file;
    }

    // A bare STATS gives 10. STATS = n requires 1 ≤ n ≤ 100, so STATS = 0 fails. A number too
    // large for int makes std::stoi throw std::out_of_range.
    std::optional<int> statsOption()
    {
        if (!acceptSymbol("="))
            return 10;
        if (at().kind != TokenKind::Integer)
            fail();
        int percent = std::stoi(tokens_[pos_++].text);
        if (percent < 1 || percent > 100)
            fail();
        return percent;
    }

    // Reads BACKUP DATABASE name TO DISK = '…' [WITH options]. INIT and FORMAT set init, and
    // NOINIT and NOFORMAT clear it; the last one wins. Any unknown option is refused.
    BackupDatabase backup()
    {
        ++pos_;
        if (!acceptWord("database")) {
            if (at().kind == TokenKind::Word)
                unsupported("BACKUP " + toUpper(at().text));
            fail();
        }
        BackupDatabase node;
        node.database = name();
        if (!acceptWord("to"))
            unsupported("BACKUP DATABASE of files or filegroups");
        node.file = backupDevice("BACKUP DATABASE");
        if (!acceptWord("with"))
            return node;
        do {
            if (at().kind != TokenKind::Word)
                fail();
            std::string option = lower(tokens_[pos_++].text);
            if (option == "copy_only") {
                node.copyOnly = true;
            } else if (option == "init" || option == "format") {
                node.init = true;
            } else if (option == "noinit" || option == "noformat") {
                node.init = false;
            } else if (option == "stats") {
                node.stats = statsOption();
            } else if (option == "name" || option == "description") {
                expectSymbol("=");
                (option == "name" ? node.name : node.description) = stringLiteral();
            } else {
                unsupported("BACKUP DATABASE … WITH " + toUpper(option));
            }
        } while (acceptSymbol(","));
        return node;
    }

    // Reads RESTORE DATABASE name FROM DISK = '…' [WITH options]. RECOVERY is accepted and changes
    // nothing; REPLACE and STATS are stored.
    RestoreDatabase restore()
    {
        ++pos_;
        if (!acceptWord("database")) {
            if (at().kind == TokenKind::Word)
                unsupported("RESTORE " + toUpper(at().text));
            fail();
        }
        RestoreDatabase node;
        node.database = name();
        if (!acceptWord("from"))
            unsupported("RESTORE DATABASE of files, filegroups or pages");
        node.file = backupDevice("RESTORE DATABASE");
        if (!acceptWord("with"))
            return node;
        do {
            if (at().kind != TokenKind::Word)
                fail();
            std::string option = lower(tokens_[pos_++].text);
            if (option == "replace") {
                node.replace = true;
            } else if (option == "recovery") {
                // The default: the restored database is usable at once.
            } else if (option == "stats") {
                node.stats = statsOption();
            } else if (option == "file" && isSymbol("=") && at(1).kind == TokenKind::Integer
                       && at(1).text == "1") {
                pos_ += 2; // tdslite's backup files hold one backup set
            } else {
                unsupported("RESTORE DATABASE … WITH " + toUpper(option));
            }
        } while (acceptSymbol(","));
        return node;
    }

    // Reads, after ALTER DATABASE: name SET SINGLE_USER | MULTI_USER. MULTI_USER leaves singleUser
    // at its default. The optional WITH ROLLBACK IMMEDIATE, WITH ROLLBACK AFTER n [SECONDS] or
    // WITH NO_WAIT is checked and then dropped.
    AlterDatabaseAccess alterDatabaseAccess()
    {
        AlterDatabaseAccess node;
        node.database = name();
        if (!acceptWord("set")) {
            if (at().kind == TokenKind::Word)
                unsupported("ALTER DATABASE … " + toUpper(at().text));
            fail();
        }
        if (acceptWord("single_user")) {
            node.singleUser = true;
        } else if (!acceptWord("multi_user")) {
            if (at().kind == TokenKind::Word)
                unsupported("ALTER DATABASE … SET " + toUpper(at().text));
            fail();
        }
        if (acceptWord("with")) {
            if (acceptWord("rollback")) {
                if (acceptWord("after")) {
                    if (at().kind != TokenKind::Integer)
                        fail();
                    ++pos_;
                    acceptWord("seconds");
                } else {
                    expectWord("immediate");
                }
            } else {
                expectWord("no_wait");
            }
        }
        return node;
    }

    // Reads, after ALTER DATABASE: name SET COMPATIBILITY_LEVEL = integer.
    AlterDatabaseCompatibility alterDatabaseCompatibility()
    {
        AlterDatabaseCompatibility node;
        node.database = name();
        expectWord("set");
        expectWord("compatibility_level");
        expectSymbol("=");
        if (at().kind != TokenKind::Integer)
            fail();
        const std::string &digits = tokens_[pos_++].text;
        // A number too long for any level is as invalid as any other unknown level.
        node.level = digits.size() > 9 ? -1 : std::stoi(digits);
        return node;
    }

    // After DATABASE, at(0) is the database name, so the code looks at the next two tokens for SET
    // COMPATIBILITY_LEVEL to choose between the two forms. ALTER TABLE accepts an optional WITH
    // CHECK or WITH NOCHECK, followed by CHECK/NOCHECK CONSTRAINT, ALTER COLUMN, ADD, DROP, or
    // ENABLE/DISABLE TRIGGER.
    void alter(Statement &s)
    {
        ++pos_;
        if (acceptWord("database")) {
            if (isWord("set", 1) && isWord("compatibility_level", 2))
                s.node = alterDatabaseCompatibility();
            else
                s.node = alterDatabaseAccess();
            return;
        }
        if (!acceptWord("table")) {
            if (at().kind == TokenKind::Word)
                unsupported("ALTER " + toUpper(at().text));
            fail();
        }
        ObjectName table = objectName();
        std::optional<bool> checkExisting;
        if (isWord("with") && (isWord("check", 1) || isWord("nocheck", 1))) {
            checkExisting = isWord("check", 1);
            pos_ += 2;
        }
        // Here checkExisting defaults to false, whereas for ADD of a checked constraint it
        // defaults to true. For example, "WITH CHECK CHECK CONSTRAINT ALL" gives enable = true and
        // checkExisting = true, and ALL leaves names empty.
        if (isWord("check") || isWord("nocheck")) {
            SetConstraintsEnabled node;
            node.table = std::move(table);
            node.enable = acceptWord("check");
            if (!node.enable)
                ++pos_;
            node.checkExisting = checkExisting.value_or(false);
            expectWord("constraint");
            if (!acceptWord("all")) {
                do
                    node.names.push_back(name());
                while (acceptSymbol(","));
            }
            s.node = std::move(node);
            return;
        }
        // WITH CHECK or WITH NOCHECK is allowed only before CHECK/NOCHECK CONSTRAINT or ADD.
        if (checkExisting && !isWord("add"))
            fail();
        // Reads ALTER COLUMN name type [COLLATE name] [NULL | NOT NULL]. When neither NULL nor NOT
        // NULL appears, nullable keeps its default.
        if (acceptWord("alter")) {
            expectWord("column");
            AlterColumn node;
            node.table = std::move(table);
            node.column = name();
            node.type = typeName();
            if (acceptWord("collate"))
                node.collation = name();
            if (acceptWord("null")) {
                node.nullable = true;
            } else if (isWord("not") && isWord("null", 1)) {
                pos_ += 2;
                node.nullable = false;
            }
            s.node = std::move(node);
        } else if (acceptWord("add")) {
            // A WITH clause or a constraint keyword routes the statement to addConstraint.
            // Otherwise it is a list of column definitions with no table pointer, so CHECK and
            // REFERENCES on them are refused.
            if (checkExisting || isWord("constraint") || isWord("primary") || isWord("unique")
                || isWord("foreign") || isWord("check")) {
                addConstraint(s, std::move(table), checkExisting);
                return;
            }
            AddColumns node;
            node.table = std::move(table);
            do
                node.columns.push_back(columnDefinition());
            while (acceptSymbol(","));
            s.node = std::move(node);
        } else if (acceptWord("drop")) {
            // Without COLUMN, the names are constraints, and the CONSTRAINT keyword is optional:
            // both "DROP CONSTRAINT c1, c2" and "DROP c1" work.
            if (!isWord("column")) {
                acceptWord("constraint");
                DropConstraint node;
                node.table = std::move(table);
                do
                    node.names.push_back(name());
                while (acceptSymbol(","));
                s.node = std::move(node);
                return;
            }
            expectWord("column");
            DropColumns node;
            node.table = std::move(table);
            do
                node.columns.push_back(name());
            while (acceptSymbol(","));
            s.node = std::move(node);
        } else if ((isWord("enable") || isWord("disable")) && isWord("trigger", 1)) {
            SetTriggerState node;
            node.enable = isWord("enable");
            pos_ += 2;
            node.table = std::move(table);
            triggerNames(node);
            s.node = std::move(node);
        } else {
            if (at().kind == TokenKind::Word)
                unsupported("ALTER TABLE " + toUpper(at().text));
            fail();
        }
    }

    // Accepts TOP (expression) or TOP followed by an integer literal; any other bare form fails.
    ExprPtr topClause()
    {
        if (acceptSymbol("(")) {
            ExprPtr e = expression();
            expectSymbol(")");
            return e;
        }
        if (at().kind != TokenKind::Integer)
            fail();
        return primary();
    }

    // Reads INSERT [INTO] table [(columns)] followed by VALUES rows, a query, or DEFAULT VALUES.
    // TOP, table hints, OUTPUT and EXEC are refused.
    Insert insert()
    {
        ++pos_;
        Insert node;
        if (isWord("top"))
            unsupported("INSERT TOP");
        acceptWord("into");
        node.table = objectName();
        if (isWord("with") && isSymbol("(", 1))
            unsupported("table hints");
        if (acceptSymbol("(")) {
            do
                node.columns.push_back(name());
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (isWord("output"))
            unsupported("OUTPUT");
        if (acceptWord("values")) {
            do {
                expectSymbol("(");
                std::vector<ExprPtr> row;
                do
                    row.push_back(isWord("default") ? defaultMarker() : expression());
                while (acceptSymbol(","));
                expectSymbol(")");
                node.values.push_back(std::move(row));
            } while (acceptSymbol(","));
        } else if (isWord("select")) {
            // This is query(), not statementQuery(), so assignmentAllowed_ stays false. An item
            // like "@v = 1" is parsed as a comparison.
            node.select = std::make_unique<Select>(query());
        } else if (acceptWord("default")) {
            expectWord("values");
            node.defaultValues = true;
        } else if (isWord("exec") || isWord("execute")) {
            unsupported("INSERT EXEC");
        } else {
            fail();
        }
        return node;
    }

    // A DEFAULT keyword is stored as a Variable node with the text "DEFAULT". Declared variable
    // keys come from lower(), so they contain no capital letters and can never equal this text.
    ExprPtr defaultMarker()
    {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Variable;
        e->text = "DEFAULT";
        e->line = at().line;
        ++pos_;
        return e;
    }

    // Reads DELETE [TOP …] [FROM] table [WHERE …]. A second FROM, as used for a join, is refused.
    Delete deleteStatement()
    {
        ++pos_;
        Delete node;
        if (acceptWord("top"))
            node.top = topClause();
        acceptWord("from");
        node.table = objectName();
        if (isWord("from"))
            unsupported("DELETE with FROM join");
        if (acceptWord("where"))
            node.where = expression();
        return node;
    }

    // Each assignment is a dotted column, "=", and an expression or DEFAULT. "SET t.a = 1" stores
    // the column as [t, a]. @variable targets and UPDATE … FROM are refused.
    Update update()
    {
        ++pos_;
        Update node;
        if (acceptWord("top"))
            node.top = topClause();
        node.table = objectName();
        expectWord("set");
        do {
            Assignment a;
            if (at().kind == TokenKind::Variable)
                unsupported("SET @variable");
            a.column.push_back(name());
            while (acceptSymbol("."))
                a.column.push_back(name());
            expectSymbol("=");
            a.value = isWord("default") ? defaultMarker() : expression();
            node.assignments.push_back(std::move(a));
        } while (acceptSymbol(","));
        if (isWord("from"))
            unsupported("UPDATE with FROM");
        if (acceptWord("where"))
            node.where = expression();
        return node;
    }

    // ---- variables and EXEC ----------------------------------------------------------------
    // The variable's name in lower case; 137 when no DECLARE before it in the batch names it.
    std::string declaredVariable(const Token &token) const
    {
        // The key ignores case, so @X and @x are the same variable. The check only asks whether a
        // DECLARE appears earlier in the text: "IF 0 = 1 DECLARE @a int; SET @a = 1" passes.
        std::string key = lower(token.text);
        if (!declared_.count(key))
            throw SyntaxError(137, "Must declare the scalar variable \"" + token.spelling + "\".",
                              token.line, 2);
        return key;
    }

    // DECLARE @a [AS] type [= value], … after DECLARE.
    Declare declare()
    {
        // Each name goes into declared_ before its initializer is parsed, so "DECLARE @a int = @a"
        // parses. A name already declared in the batch raises error 134. AS is optional, and TABLE
        // and CURSOR types are refused.
        ++pos_;
        Declare node;
        do {
            if (at().kind != TokenKind::Variable)
                fail();
            VariableDeclaration variable;
            variable.line = at().line;
            variable.spelling = at().spelling;
            variable.name = lower(at().text);
            ++pos_;
            acceptWord("as");
            if (isWord("table") || isWord("cursor"))
                unsupported(isWord("table") ? "table variables" : "cursors");
            variable.type = typeName();
            if (!declared_.insert(variable.name).second)
                throw SyntaxError(134,
                                  "The variable name '" + variable.spelling
                                      + "' has already been declared. Variable names must be "
                                        "unique within a query batch or stored procedure.",
                                  variable.line, 1);
            if (acceptSymbol("="))
                variable.initialValue = expression();
            node.variables.push_back(std::move(variable));
        } while (acceptSymbol(","));
        return node;
    }

    // SET @a = value, or a compound assignment (+=, -=, *=, /=, %=), after SET.
    SetVariable setVariable()
    {
        // The target is looked up first, so an undeclared variable raises error 137 before the
        // operator is read. "SET @a += 1" becomes a Binary_ "+" node whose operands are a Variable
        // node for @a and the literal 1. The "=" form stores only the expression.
        const Token &target = at();
        SetVariable node;
        node.name = declaredVariable(target);
        ++pos_;
        static constexpr std::array compound = {"+", "-", "*", "/", "%", "&", "|", "^"};
        // The lexer gives each compound operator as one symbol.
        for (const char *op : compound) {
            if (isSymbol(std::string(op) + "=")) {
                ++pos_;
                // The node's text is set to the lower-cased key, the same form primary() gives
                // local variables.
                ExprPtr current = make(ExprKind::Variable, target);
                current->text = node.name;
                node.value = binary(ExprKind::Binary_, op, std::move(current), expression());
                return node;
            }
        }
        expectSymbol("=");
        node.value = expression();
        return node;
    }

    // EXEC (string expression), after EXEC; the procedure call is not implemented.
    ExecuteString executeString()
    {
        // Only EXEC ( string-expression ) is accepted. A procedure call, extra arguments, and AS
        // or AT after the parenthesis are refused. The keyword is upper-cased for these messages.
        const std::string keyword = toUpper(at().text);
        ++pos_;
        if (!acceptSymbol("("))
            unsupported(keyword + " of a procedure");
        ExecuteString node;
        node.text = expression();
        requireStringParts(*node.text);
        if (acceptSymbol(","))
            unsupported(keyword + " with pass-through parameters");
        expectSymbol(")");
        if (isWord("as") || isWord("at"))
            unsupported(keyword + " … " + toUpper(at().text));
        return node;
    }

    // EXEC's string is string literals and variables joined by +, nothing else.
    void requireStringParts(const Expr &e) const
    {
        // Walks a tree of "+" nodes. Every leaf must be a string literal or a local variable,
        // meaning one whose text does not start with "@@". Parentheses create no node, so ('a' +
        // 'b') + @x passes, while 'a' + 1 fails near '1'.
        if (e.kind == ExprKind::Binary_ && e.text == "+") {
            requireStringParts(*e.args[0]);
            requireStringParts(*e.args[1]);
            return;
        }
        bool localVariable = e.kind == ExprKind::Variable && e.text.rfind("@@", 0) != 0;
        if (e.kind == ExprKind::String || localVariable)
            return;
        throw SyntaxError(102, "Incorrect syntax near '" + e.spelling + "'.", e.line);
    }

    // ---- queries -------------------------------------------------------------------------
    // A SELECT statement: its own select list may assign variables (all of its items or none).
    Select statementQuery()
    {
        // Turns on assignmentAllowed_ only for this statement's own top-level list. Mixing
        // assigning and retrieving items raises error 141. An assigning SELECT combined with
        // UNION, EXCEPT or INTERSECT fails at the token after the query.
        assignmentAllowed_ = true;
        Select select = query();
        assignmentAllowed_ = false;
        const bool assigns = std::any_of(select.items.begin(), select.items.end(),
                                         [](const SelectItem &i) { return !i.variable.empty(); });
        const bool retrieves = std::any_of(select.items.begin(), select.items.end(),
                                           [](const SelectItem &i) { return i.variable.empty(); });
        if (assigns && retrieves)
            throw SyntaxError(141,
                              "A SELECT statement that assigns a value to a variable must not be "
                              "combined with data-retrieval operations.",
                              select.line);
        if (assigns && select.unionWith)
            fail();
        return select;
    }

    Select query()
    {
        // The select cores are chained through unionWith. Each core's setOperator says how the
        // next core joins it, and ORDER BY attaches to the first core as the order of the whole
        // chain. For example, "A INTERSECT B UNION C" is accepted, but "A UNION B INTERSECT C" is
        // refused.
        Select top = selectCore();
        Select *tail = &top;
        bool combinedLoosely = false; // by UNION or EXCEPT
        while (isWord("union") || isWord("except") || isWord("intersect")) {
            // SQLite combines left to right; the server binds INTERSECT before UNION and EXCEPT.
            if (isWord("intersect") && combinedLoosely)
                unsupported("INTERSECT after UNION or EXCEPT");
            if (acceptWord("union"))
                tail->setOperator = acceptWord("all") ? SetOperator::UnionAll : SetOperator::Union;
            else if (acceptWord("except"))
                tail->setOperator = SetOperator::Except;
            else if (acceptWord("intersect"))
                tail->setOperator = SetOperator::Intersect;
            // UNION ALL has already consumed its ALL, so an ALL here can only follow EXCEPT or
            // INTERSECT, and it fails.
            if (isWord("all"))
                fail();
            // Once set, this flag stays true: INTERSECT is the only operator that would clear it,
            // and INTERSECT is refused while the flag is true.
            combinedLoosely = tail->setOperator != SetOperator::Intersect;
            tail->unionWith = std::make_unique<Select>(selectCore());
            tail = tail->unionWith.get();
        }
        if (acceptWord("order")) {
            expectWord("by");
            top.orderBy = orderList();
        }
        // The message names the word after FOR, as in FOR XML.
        if (isWord("for"))
            unsupported("FOR " + toUpper(at(1).text));
        if (isWord("option"))
            unsupported("OPTION");
        return top;
    }

    Select selectCore()
    {
        // The flag is read and cleared before the list. It is restored before each item so that
        // every item may assign. selectItem clears it again at once, so subqueries inside an item
        // start with it false.
        Select s;
        s.line = at().line;
        expectWord("select");
        if (acceptWord("distinct"))
            s.distinct = true;
        else
            acceptWord("all");
        if (acceptWord("top")) {
            s.top = topClause();
            if (acceptWord("percent"))
                s.topPercent = true;
            if (isWord("with"))
                unsupported("TOP WITH TIES");
        }
        const bool assignment = std::exchange(assignmentAllowed_, false);
        do {
            assignmentAllowed_ = assignment;
            s.items.push_back(selectItem());
        } while (acceptSymbol(","));
        if (isWord("into"))
            unsupported("SELECT INTO");
        if (acceptWord("from")) {
            s.from = tableSource();
            while (true) {
                JoinedTable join;
                // A comma and CROSS JOIN both produce a cross join with no ON. CROSS or OUTER
                // without JOIN means APPLY, which is refused. JOIN alone is inner. LEFT, RIGHT and
                // FULL take an optional OUTER. Every non-cross join requires ON.
                if (acceptSymbol(",")) {
                    join.type = JoinType::Cross;
                } else if (isWord("cross") && isWord("join", 1)) {
                    pos_ += 2;
                    join.type = JoinType::Cross;
                } else if (isWord("cross") || isWord("outer")) {
                    unsupported("APPLY");
                } else if (acceptWord("join")) {
                    join.type = JoinType::Inner;
                } else if (isWord("inner") || isWord("left") || isWord("right") || isWord("full")) {
                    std::string kind = lower(tokens_[pos_++].text);
                    if (kind != "inner")
                        acceptWord("outer");
                    expectWord("join");
                    join.type = kind == "inner" ? JoinType::Inner
                        : kind == "left"        ? JoinType::Left
                        : kind == "right"       ? JoinType::Right
                                                : JoinType::Full;
                } else {
                    break;
                }
                join.table = tableSource();
                if (join.type != JoinType::Cross) {
                    expectWord("on");
                    join.on = expression();
                }
                s.joins.push_back(std::move(join));
            }
        }
        // The clauses are accepted only in this order: WHERE, GROUP BY (at least one expression),
        // HAVING.
        if (acceptWord("where"))
            s.where = expression();
        if (acceptWord("group")) {
            expectWord("by");
            do
                s.groupBy.push_back(expression());
            while (acceptSymbol(","));
        }
        if (acceptWord("having"))
            s.having = expression();
        return s;
    }

    std::vector<OrderItem> orderList()
    {
        // A non-empty list. Each item's ASC is consumed and keeps descending at its default.
        std::vector<OrderItem> items;
        do {
            OrderItem item;
            item.expr = expression();
            if (acceptWord("desc"))
                item.descending = true;
            else
                acceptWord("asc");
            items.push_back(std::move(item));
        } while (acceptSymbol(","));
        return items;
    }

    SelectItem selectItem()
    {
        // The forms are tried in order: "*", "qualifier.*", "@v = expr" (only when assignment is
        // allowed), "alias = expr", and "expr [AS] alias".
        const bool mayAssign = std::exchange(assignmentAllowed_, false);
        SelectItem item;
        if (isSymbol("*")) {
            auto star = std::make_unique<Expr>();
            star->kind = ExprKind::Star;
            star->line = at().line;
            ++pos_;
            item.expr = std::move(star);
            return item;
        }
        // qualifier.* : a name chain ending in .*
        {
            // Scans pairs of a name and a dot without consuming them. "db.t.*" ends with ahead =
            // 4, giving parts [db, t] and consuming five tokens. For "t.a" no star follows, so
            // nothing is consumed.
            std::size_t ahead = 0;
            while (atName(ahead) && isSymbol(".", ahead + 1))
                ahead += 2;
            if (ahead > 0 && isSymbol("*", ahead)) {
                auto star = std::make_unique<Expr>();
                star->kind = ExprKind::Star;
                star->line = at().line;
                for (std::size_t i = 0; i < ahead; i += 2)
                    star->parts.push_back(tokens_[pos_ + i].text);
                pos_ += ahead + 1;
                item.expr = std::move(star);
                return item;
            }
        }
        // Outside a statement's own list, "@v = 1" falls through and is parsed as a comparison.
        if (mayAssign && at().kind == TokenKind::Variable && isSymbol("=", 1)) {
            item.variable = declaredVariable(at());
            pos_ += 2;
            item.expr = expression();
            return item;
        }
        // A name or string followed by "=" is the alias. In "total = a + b", total is the alias.
        if ((atName() || at().kind == TokenKind::String) && isSymbol("=", 1)) {
            item.alias = tokens_[pos_].text;
            pos_ += 2;
            item.expr = expression();
            return item;
        }
        item.expr = expression();
        // A name or string directly after the expression is an implicit alias: "SELECT a b"
        // aliases b. A reserved word such as FROM is not a name, so it ends the item.
        if (acceptWord("as")) {
            if (!atName() && at().kind != TokenKind::String)
                fail();
            item.alias = tokens_[pos_++].text;
        } else if (atName() || at().kind == TokenKind::String) {
            item.alias = tokens_[pos_++].text;
        }
        return item;
    }

    // A derived table (SELECT …) must have an alias. A name followed by "(…)" is marked as a
    // function and its arguments are stored. Table variables are refused. Only five table hints
    // are accepted.
    TableSource tableSource()
    {
        TableSource source;
        if (acceptSymbol("(")) {
            if (!isWord("select"))
                fail();
            source.derived = std::make_unique<Select>(query());
            expectSymbol(")");
        } else if (at().kind == TokenKind::Variable) {
            unsupported("table variables");
        } else {
            source.name = objectName();
            if (acceptSymbol("(")) {
                source.isFunction = true;
                if (!acceptSymbol(")")) {
                    do
                        source.arguments.push_back(expression());
                    while (acceptSymbol(","));
                    expectSymbol(")");
                }
            }
        }
        if (acceptWord("as"))
            source.alias = name();
        else if (atName())
            source.alias = name();
        if (source.derived && source.alias.empty())
            fail();
        if (isWord("with") && isSymbol("(", 1)) {
            pos_ += 2;
            do {
                if (!acceptWord("nolock") && !acceptWord("readuncommitted")
                    && !acceptWord("holdlock") && !acceptWord("tablock")
                    && !acceptWord("tablockx"))
                    unsupported("table hint " + at().spelling);
            } while (acceptSymbol(","));
            expectSymbol(")");
        }
        return source;
    }

    // ---- expressions ---------------------------------------------------------------------
    ExprPtr make(ExprKind kind, const Token &token)
    {
        // The line and spelling come from the token; the caller fills in text.
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = token.line;
        e->spelling = token.spelling;
        return e;
    }

    // The line and spelling come from the left operand. Errors raised on the node, such as in
    // requireStringParts, therefore point at its first operand.
    ExprPtr binary(ExprKind kind, std::string op, ExprPtr left, ExprPtr right)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->text = std::move(op);
        e->line = left->line;
        e->spelling = left->spelling;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return e;
    }

    // Precedence, from loosest to tightest: OR, AND, NOT, predicates, additive, multiplicative,
    // unary, COLLATE, primary. Each binary level loops to the left, so "a - b - c" is read as ((a
    // - b) - c).
    ExprPtr expression() { return orExpression(); }

    ExprPtr orExpression()
    {
        ExprPtr left = andExpression();
        while (acceptWord("or"))
            left = binary(ExprKind::Binary_, "OR", std::move(left), andExpression());
        return left;
    }

    ExprPtr andExpression()
    {
        ExprPtr left = notExpression();
        while (acceptWord("and"))
            left = binary(ExprKind::Binary_, "AND", std::move(left), notExpression());
        return left;
    }

    ExprPtr notExpression()
    {
        // NOT binds more loosely than comparisons, so "NOT a = b" is read as NOT (a = b). Because
        // it recurses, NOT NOT x nests two nodes.
        if (isWord("not")) {
            const Token &t = at();
            ++pos_;
            ExprPtr e = make(ExprKind::Unary, t);
            e->text = "NOT";
            e->args.push_back(notExpression());
            return e;
        }
        return predicate();
    }

    ExprPtr predicate()
    {
        // Reads EXISTS (query). The subquery is stored and has no arguments.
        if (isWord("exists")) {
            const Token &t = at();
            ++pos_;
            expectSymbol("(");
            ExprPtr e = make(ExprKind::Exists, t);
            e->subquery = std::make_unique<Select>(query());
            expectSymbol(")");
            return e;
        }
        ExprPtr left = additive();
        static constexpr std::array comparisons
            = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
        // Each token matches at most one entry, since matching is exact and "<=" is a separate
        // symbol. "!=" is normalised to "<>", "!<" to ">=", and "!>" to "<=". ALL, ANY and SOME
        // after a comparison are refused.
        for (const char *op : comparisons) {
            if (isSymbol(op)) {
                ++pos_;
                std::string normal = op;
                if (normal == "!=")
                    normal = "<>";
                else if (normal == "!<")
                    normal = ">=";
                else if (normal == "!>")
                    normal = "<=";
                if (isWord("all") || isWord("any") || isWord("some"))
                    unsupported(toUpper(at().text));
                return binary(ExprKind::Compare, normal, std::move(left), additive());
            }
        }
        // Only IS NULL and IS NOT NULL are accepted.
        if (acceptWord("is")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::IsNull;
            e->line = left->line;
            e->negated = acceptWord("not");
            expectWord("null");
            e->args.push_back(std::move(left));
            return e;
        }
        bool negated = false;
        // A NOT directly before LIKE, IN or BETWEEN is consumed here and sets the negated flag on
        // that predicate.
        if (isWord("not") && (isWord("like", 1) || isWord("in", 1) || isWord("between", 1))) {
            ++pos_;
            negated = true;
        }
        // The pattern is args[1], and the optional ESCAPE operand is args[2].
        if (acceptWord("like")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Like;
            e->line = left->line;
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            if (acceptWord("escape"))
                e->args.push_back(additive());
            return e;
        }
        // args[0] is the tested value and the rest of args is the list. A subquery goes in the
        // subquery field instead of args.
        if (acceptWord("in")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::In;
            e->line = left->line;
            e->negated = negated;
            e->args.push_back(std::move(left));
            expectSymbol("(");
            if (isWord("select")) {
                e->subquery = std::make_unique<Select>(query());
            } else {
                do
                    e->args.push_back(expression());
                while (acceptSymbol(","));
            }
            expectSymbol(")");
            return e;
        }
        // The bounds are parsed at the additive level, so the AND between them is not a logical
        // AND. "a BETWEEN 1 AND 2 AND b = 3" is read as (a BETWEEN 1 AND 2) AND (b = 3).
        if (acceptWord("between")) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Between;
            e->line = left->line;
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            expectWord("and");
            e->args.push_back(additive());
            return e;
        }
        if (negated)
            fail();
        return left;
    }

    ExprPtr additive()
    {
        ExprPtr left = multiplicative();
        // The bitwise operators share a level with + and -, left to right: "1 | 2 + 3" is read as
        // (1 | 2) + 3.
        while (isSymbol("+") || isSymbol("-") || isSymbol("&") || isSymbol("|") || isSymbol("^")) {
            std::string op = tokens_[pos_++].text;
            left = binary(ExprKind::Binary_, op, std::move(left), multiplicative());
        }
        return left;
    }

    ExprPtr multiplicative()
    {
        ExprPtr left = unary();
        while (isSymbol("*") || isSymbol("/") || isSymbol("%")) {
            std::string op = tokens_[pos_++].text;
            left = binary(ExprKind::Binary_, op, std::move(left), unary());
        }
        return left;
    }

    ExprPtr unary()
    {
        // A minus is folded into a numeric literal: "-5" becomes the Integer "-5", and so does
        // "-(5)", because parentheses return the inner node. "- -5" keeps a Unary node, since its
        // operand's text already starts with '-'. Unary binds tighter than "*", so "-a * b" is
        // read as (-a) * b.
        if (isSymbol("-") || isSymbol("+") || isSymbol("~")) {
            const Token &t = at();
            ++pos_;
            ExprPtr operand = unary();
            if (t.text == "-"
                && (operand->kind == ExprKind::Integer || operand->kind == ExprKind::Decimal
                    || operand->kind == ExprKind::Float)
                && operand->text[0] != '-') {
                operand->text = "-" + operand->text;
                return operand;
            }
            ExprPtr e = make(ExprKind::Unary, t);
            e->text = t.text;
            e->args.push_back(std::move(operand));
            return e;
        }
        return collated(primary());
    }

    // operand COLLATE name: binds to the operand before any operator.
    ExprPtr collated(ExprPtr operand)
    {
        // Each COLLATE wraps the node built so far, so chained COLLATE clauses nest from the
        // inside out.
        while (isWord("collate")) {
            ExprPtr e = make(ExprKind::Collate, at());
            ++pos_;
            e->text = name();
            e->args.push_back(std::move(operand));
            operand = std::move(e);
        }
        return operand;
    }

    ExprPtr primary()
    {
        // Builds a leaf node for literals and variables, a subquery or grouped expression for "(",
        // and passes words and quoted identifiers on to the helpers below.
        const Token &t = at();
        switch (t.kind) {
        case TokenKind::Integer:
        case TokenKind::Decimal:
        case TokenKind::Float: {
            ExprPtr e = make(t.kind == TokenKind::Integer       ? ExprKind::Integer
                                 : t.kind == TokenKind::Decimal ? ExprKind::Decimal
                                                                : ExprKind::Float,
                             t);
            e->text = t.text;
            ++pos_;
            return e;
        }
        case TokenKind::String:
        case TokenKind::NString: {
            ExprPtr e = make(ExprKind::String, t);
            e->text = t.text;
            e->unicode = t.kind == TokenKind::NString;
            ++pos_;
            return e;
        }
        case TokenKind::Binary: {
            ExprPtr e = make(ExprKind::Binary, t);
            e->text = t.text;
            ++pos_;
            return e;
        }
        // A local variable must have been declared, and it is stored by its lower-cased key. A
        // system variable is lower-cased without any check.
        case TokenKind::Variable:
        case TokenKind::SystemVariable: {
            ExprPtr e = make(ExprKind::Variable, t);
            e->text = t.kind == TokenKind::Variable ? declaredVariable(t) : lower(t.text);
            ++pos_;
            return e;
        }
        case TokenKind::Symbol:
            // "(" followed by SELECT becomes a Subquery node. Any other parenthesised expression
            // is returned with no wrapper node.
            if (t.text == "(") {
                ++pos_;
                if (isWord("select")) {
                    ExprPtr e = make(ExprKind::Subquery, t);
                    e->subquery = std::make_unique<Select>(query());
                    expectSymbol(")");
                    return e;
                }
                ExprPtr inner = expression();
                expectSymbol(")");
                return inner;
            }
            fail();
        case TokenKind::QuotedIdentifier:
            return columnReference();
        case TokenKind::Word:
            return wordExpression();
        case TokenKind::End:
            fail();
        }
        fail();
    }

    ExprPtr wordExpression()
    {
        const Token &t = at();
        // CAST stores the value as args[0] and the target type in type. CONVERT reads the type
        // first, then the value as args[0] and an optional style as args[1]. A word followed by
        // "(" is a function call when it is not reserved, or when it is LEFT or RIGHT. Any other
        // reserved word fails; everything else is a column.
        std::string word = lower(t.text);
        if (word == "null") {
            ++pos_;
            return make(ExprKind::Null, t);
        }
        if (word == "case")
            return caseExpression();
        if ((word == "cast" || word == "try_cast") && isSymbol("(", 1)) {
            pos_ += 2;
            ExprPtr e = make(ExprKind::Cast, t);
            e->tryConversion = word == "try_cast";
            e->args.push_back(expression());
            expectWord("as");
            e->type = typeName();
            expectSymbol(")");
            return e;
        }
        if ((word == "convert" || word == "try_convert") && isSymbol("(", 1)) {
            pos_ += 2;
            ExprPtr e = make(ExprKind::Cast, t);
            e->tryConversion = word == "try_convert";
            e->type = typeName();
            expectSymbol(",");
            e->args.push_back(expression());
            if (acceptSymbol(","))
                e->args.push_back(expression());
            expectSymbol(")");
            return e;
        }
        if (isSymbol("(", 1) && (!isReserved(word) || word == "left" || word == "right"))
            return functionCall();
        if (isReserved(word))
            fail();
        return columnReference();
    }

    ExprPtr columnReference()
    {
        // After a dot, any word is accepted as a part, even a reserved one. A dotted name followed
        // by "(", such as dbo.f(1), is refused. More than four parts fail.
        const Token &t = at();
        ExprPtr e = make(ExprKind::Column, t);
        e->parts.push_back(tokens_[pos_++].text);
        while (isSymbol(".") && (atName(1) || at(1).kind == TokenKind::Word)) {
            ++pos_;
            if (isSymbol("(", 1))
                unsupported("user-defined functions");
            e->parts.push_back(tokens_[pos_++].text);
        }
        if (e->parts.size() > 4)
            fail();
        return e;
    }

    ExprPtr functionCall()
    {
        const Token &t = at();
        // The name is lower-cased, and the name and "(" are skipped together. ROW_NUMBER()
        // requires OVER (…) with ORDER BY; PARTITION BY expressions go into args. Other functions
        // take an empty list or [DISTINCT | ALL] arguments, where "*" is allowed, as in COUNT(*).
        // OVER on any other function is refused.
        ExprPtr e = make(ExprKind::Function, t);
        e->text = lower(t.text);
        pos_ += 2;
        if (e->text == "row_number") {
            expectSymbol(")");
            expectWord("over");
            expectSymbol("(");
            e->kind = ExprKind::RowNumber;
            if (acceptWord("partition")) {
                expectWord("by");
                do
                    e->args.push_back(expression());
                while (acceptSymbol(","));
            }
            expectWord("order");
            expectWord("by");
            e->orderBy = orderList();
            expectSymbol(")");
            return e;
        }
        if (isSymbol(")")) {
            ++pos_;
        } else {
            if (acceptWord("distinct"))
                e->distinct = true;
            else
                acceptWord("all");
            do {
                if (isSymbol("*")) {
                    ExprPtr star = make(ExprKind::Star, at());
                    ++pos_;
                    e->args.push_back(std::move(star));
                } else {
                    e->args.push_back(expression());
                }
            } while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (isWord("over"))
            unsupported("OVER with " + e->text);
        return e;
    }

    ExprPtr caseExpression()
    {
        // An operand appears only when WHEN does not come directly after CASE. At least one WHEN
        // is required. The args layout is [operand?], then each WHEN and THEN pair in order, then
        // [else?]. For example, CASE x WHEN 1 THEN 'a' ELSE 'b' END gives [x, 1, 'a', 'b'] with
        // both hasOperand and hasElse set.
        ExprPtr e = make(ExprKind::Case, at());
        ++pos_;
        if (!isWord("when")) {
            e->hasOperand = true;
            e->args.push_back(expression());
        }
        if (!isWord("when"))
            fail();
        while (acceptWord("when")) {
            e->args.push_back(expression());
            expectWord("then");
            e->args.push_back(expression());
        }
        if (acceptWord("else")) {
            e->hasElse = true;
            e->args.push_back(expression());
        }
        expectWord("end");
        return e;
    }

    std::vector<Token> tokens_;
    // The index of the next unread token; it only ever increases.
    std::size_t pos_ = 0;
    bool firstInBatch_ = false; // the statement about to be parsed opens the batch
    // The variables declared so far in the batch's text, in lower case.
    std::set<std::string> declared_;
    // The select list being parsed is a statement's own, where SELECT @v = expr may assign.
    bool assignmentAllowed_ = false;
};

} // namespace

// Lexical errors are thrown by tokenize before parsing starts. Each call builds a fresh Parser, so
// declared variables never carry over from one batch to another.
std::vector<StatementPtr> parseBatch(std::string_view batch)
{
    return Parser(tokenize(batch)).batch();
}

} // namespace tdslite::sql
