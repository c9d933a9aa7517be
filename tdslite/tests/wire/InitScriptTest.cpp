#include <server/InitScript.h>
#include <server/ScriptedBackend.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using namespace tdslite;
using namespace tdslite::server;
using scripted::Reply;

TEST(InitScriptSplitting, SplitsAtLinesHoldingOnlyGo)
{
    struct Case
    {
        const char *name;
        std::u16string script;
        std::vector<std::u16string> texts;
        std::vector<int> firstLines;
    };
    const Case cases[] = {
        {"plain", u"create database a\nGO\nuse a\n", {u"create database a\n", u"use a\n"}, {1, 3}},
        {"case and blanks", u"a\n  go \r\nb\n\tGo\n", {u"a\n", u"b\n"}, {1, 3}},
        {"CRLF endings stay in the batch", u"a\r\nGO\r\nb", {u"a\r\n", u"b"}, {1, 3}},
        {"go inside a line is text",
         u"select 'go'\ngo;\nGOTO x\n",
         {u"select 'go'\ngo;\nGOTO x\n"},
         {1}},
        {"empty batches vanish", u"GO\n\n go\na\ngo\n\n", {u"a\n"}, {4}},
        {"no trailing newline", u"a", {u"a"}, {1}},
        {"only separators", u"go\nGO", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto batches = splitBatches(c.script);
        std::vector<std::u16string> texts;
        std::vector<int> lines;
        for (const auto &b : batches) {
            texts.push_back(b.text);
            lines.push_back(b.firstLine);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(lines, c.firstLines);
    }
}

class InitScriptRun : public ::testing::Test
{
protected:
    std::filesystem::path write(const std::string &bytes)
    {
        std::filesystem::path file = std::filesystem::temp_directory_path()
            / ("tdslite-init-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sql");
        std::ofstream(file, std::ios::binary) << bytes;
        files.push_back(file);
        return file;
    }
    void TearDown() override
    {
        for (const auto &f : files)
            std::filesystem::remove(f);
    }

    scripted::ScriptedBackend backend;
    std::vector<std::filesystem::path> files;
};

TEST_F(InitScriptRun, StopsAtTheFirstErrorAndNamesItsLineInTheFile)
{
    backend.onBatch(u"create database [velquorYKT枫岭新城0329]\n", {Reply::done()});
    backend.onBatchContaining(u"create table",
                              {Reply::info(5701, u"noise"), Reply::done(),
                               Reply::error(2714, 16,
                                            u"There is already an object named 't' in the "
                                            u"database.",
                                            2)});
    auto file = write("\xEF\xBB\xBF"
                      "create database [velquorYKT枫岭新城0329]\n"
                      "GO\n"
                      "create table t (a int)\n"
                      "create table t (a int)\n"
                      "GO\n"
                      "select 1\n");
    auto failure = runInitScript(backend, file);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->line, 4);
    EXPECT_EQ(failure->message.number, 2714);
    EXPECT_EQ(describe(*failure),
              file.string()
                  + ":4: Msg 2714, Level 16, State 1: There is already an object named 't' in "
                    "the database.");
    auto batches = backend.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], u"create database [velquorYKT枫岭新城0329]\n");
}

TEST_F(InitScriptRun, ReadsUtf16ScriptsAndSucceedsWhenNothingFails)
{
    backend.onBatch(u"insert into t values (N'闽A12345')", {Reply::count(1)});
    std::string bytes = "\xFF\xFE";
    for (char16_t c : std::u16string(u"insert into t values (N'闽A12345')")) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    EXPECT_FALSE(runInitScript(backend, write(bytes)).has_value());
    EXPECT_EQ(backend.batches().size(), 1u);
}

TEST_F(InitScriptRun, MissingFileIsAnError)
{
    EXPECT_THROW(runInitScript(backend, "/nonexistent/tdslite-init.sql"), std::runtime_error);
}

} // namespace
