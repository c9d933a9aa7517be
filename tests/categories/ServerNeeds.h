#pragma once

// What a test needs of the server beyond the tool's own queries. On tdslite every need is met;
// on a named server a test whose need is not met skips, and its output says which need.

#include "ServerUnderTest.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The test needs tdslite itself: its server conditions, the batches it received, its files.
#define SKIP_UNLESS_TDSLITE(server, reason)                                                        \
    do {                                                                                           \
        if (!(server).isTdslite())                                                                 \
            GTEST_SKIP() << "needs tdslite in-process: " << (reason);                            \
    } while (false)

// The same before any server is made: for a test that makes tdslite present another version.
#define SKIP_ON_NAMED_SERVER(reason)                                                               \
    do {                                                                                           \
        if (::qkq::testing_categories::namedServerFromEnvironment())                               \
            GTEST_SKIP() << "needs tdslite in-process: " << (reason);                            \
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
