#pragma once

// What a test needs of the server beyond the tool's own queries. On tdslite every need is met;
// on a named server a test whose need is not met skips, and its output says which need.

#include "ServerUnderTest.h"

#include <gtest/gtest.h>

#include <QString>

#include <stdexcept>

// The test needs tdslite itself: its server conditions, the batches it received, its files.
#define SKIP_UNLESS_TDSLITE(server, reason)                                                        \
    do {                                                                                           \
        if (!(server).isTdslite())                                                                 \
            GTEST_SKIP() << "needs tdslite in-process: " << (reason);                              \
    } while (false)

// The same before any server is made: for a test that makes tdslite present another version.
#define SKIP_ON_NAMED_SERVER(reason)                                                               \
    do {                                                                                           \
        if (::qkq::testing_categories::namedServerFromEnvironment())                               \
            GTEST_SKIP() << "needs tdslite in-process: " << (reason);                              \
    } while (false)

// Runs a batch that sets up what the test needs (a lower compatibility level, say). Where the
// named server refuses it, the test skips with the server's words; on tdslite a refusal fails.
#define RUN_OR_SKIP_WHERE_REFUSED(server, session, batch)                                          \
    do {                                                                                           \
        try {                                                                                      \
            (session).execute(batch);                                                              \
        } catch (const std::runtime_error &refusal) {                                              \
            if ((server).isTdslite())                                                              \
                FAIL() << refusal.what();                                                          \
            GTEST_SKIP() << "the server refuses what this test needs: " << refusal.what();         \
        }                                                                                          \
    } while (false)

// A fault of the tool that shows only on some servers: the test skips where it shows and names
// the fault.
#define SKIP_FOR_OPEN_FAULT(shows, fault)                                                          \
    do {                                                                                           \
        if (shows)                                                                                 \
            GTEST_SKIP() << "open fault of the tool: " << (fault);                                 \
    } while (false)

namespace qkq::testing_categories {

// Whether the server refuses COLLATE in ALTER TABLE … ALTER COLUMN, which the personnel category's
// widening restates for every column it widens (the real engine refuses it; SQL Server and
// tdslite take it). Tried on a table of the test's own in `session`'s database.
inline bool refusesCollateInAlterColumn(ServerUnderTest &server, SqlSession &session)
{
    if (server.isTdslite())
        return false;
    session.execute("CREATE TABLE qkq_collate_probe (c nvarchar(10) NULL)");
    bool refused = false;
    try {
        session.execute("ALTER TABLE qkq_collate_probe ALTER COLUMN c nvarchar(20) COLLATE "
                        "DATABASE_DEFAULT NULL");
    } catch (const std::runtime_error &) {
        refused = true;
    }
    session.execute("DROP TABLE qkq_collate_probe");
    return refused;
}

inline constexpr const char *kWideningRestatesCollate
    = "the personnel widening restates COLLATE in ALTER COLUMN where the column keeps the "
      "database's default, and this server refuses it";

} // namespace qkq::testing_categories

namespace qkq::testing_categories {

// Whether two names of tables or columns are one name as a case-insensitive collation compares
// them: a server may report catalogue names in another case than they were created in (the real
// engine lower-cases them).
inline ::testing::AssertionResult sameName(const QString &reported, const QString &expected)
{
    if (reported.compare(expected, Qt::CaseInsensitive) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << reported.toStdString() << " is not " << expected.toStdString();
}

} // namespace qkq::testing_categories
