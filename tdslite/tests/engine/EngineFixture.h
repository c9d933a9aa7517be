#pragma once

// Test support: an Engine on a fresh temporary data directory, and a ResultSink that records
// everything a batch produces so tests can query the outcome in plain text.

#include "engine/Engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::testing {

struct RecordedError
{
    int number = 0;
    int severity = 0;
    int line = 0;
    std::string text;
};

struct RecordedResult
{
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<std::string>> rows; // values as text, NULL as "NULL"
};

class RecordingSink : public ResultSink
{
public:
    void message(const ServerMessage &message) override;
    void beginResult(const std::vector<ColumnInfo> &columns) override;
    void row(const std::vector<Value> &values) override;
    void statementDone(std::optional<std::uint64_t> rowCount, bool failed) override;
    void innerStatementDone(std::optional<std::uint64_t> rowCount) override;
    void databaseChanged(const std::u16string &from, const std::u16string &to) override;
    void transactionChanged(TransactionEvent event, std::uint64_t descriptor) override;
    bool cancelRequested() override;

    std::vector<RecordedError> errors; // severity above 10
    std::vector<RecordedError> notices; // severity 10 and below
    std::vector<RecordedResult> results;
    std::vector<std::optional<std::uint64_t>> rowCounts; // one per finished statement
    // Every end of a statement in order, "done 3" or "done -" for the batch's own statements and
    // "in trigger 1" for those of a trigger's body.
    std::vector<std::string> ends;
    std::vector<bool> failed;
    std::vector<std::string> databaseChanges;
    std::vector<TransactionEvent> transactions;
    int cancelAfterPolls = -1; // answer "cancel" from this poll on
    int polls = 0;
};

std::string text(const Value &value);
std::string utf8(const std::u16string &text);
std::u16string utf16(const std::string &text);

class EngineTest : public ::testing::Test
{
protected:
    EngineTest();
    ~EngineTest() override;

    std::unique_ptr<Session> open(const std::string &database = "");
    // Runs a batch on the default session (opened on master at first use).
    RecordingSink run(const std::string &batch);
    RecordingSink run(Session &session, const std::string &batch);
    // Runs a batch that must succeed, failing the test with the server's text otherwise.
    RecordingSink ok(const std::string &batch);
    RecordingSink ok(Session &session, const std::string &batch);
    // The rows of a query that must succeed, one string per row, values joined by '|'.
    std::vector<std::string> rows(const std::string &query);
    std::vector<std::string> rows(Session &session, const std::string &query);
    // The single value of a query that must succeed.
    std::string value(Session &session, const std::string &query);
    // A session of the client program `app` on `host`, logged in as sa, in `database`.
    std::unique_ptr<Session> client(const std::string &database, const std::u16string &app,
                                    const std::u16string &host = u"pc-7");
    // The single error a batch raised, or a failed test.
    RecordedError error(const std::string &batch);
    // Serves the same data directory again as a server presenting `version` ("10.50.6000.34").
    void restartAs(const std::string &version);

    std::filesystem::path directory_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<Session> session_;
};

} // namespace tdslite::testing
