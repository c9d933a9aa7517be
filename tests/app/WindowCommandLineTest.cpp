// The window program's command line: the window with start values for its fields, the headless
// mode with --headless, and a usage error for a headless option without it.

#include "cli/HeadlessOptions.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qkq::cli;

namespace {

QStringList windowProgram(const QStringList &arguments)
{
    return QStringList {QStringLiteral("qiankuqiao-window")} + arguments;
}

struct UsageMentions
{
    const char *text;
};

struct WindowCase
{
    const char *name;
    QStringList arguments;
    std::variant<WindowStartValues, HeadlessRequested, UsageMentions> expected;
};

void PrintTo(const WindowCase &c, std::ostream *out)
{
    *out << c.name;
}

class WindowProgramCommandLine : public ::testing::TestWithParam<WindowCase>
{
};

} // namespace

TEST_P(WindowProgramCommandLine, IsParsedAsExpected)
{
    const WindowCase &c = GetParam();
    const WindowCommandLine parsed = parseWindowArguments(windowProgram(c.arguments));
    if (const auto *expected = std::get_if<WindowStartValues>(&c.expected)) {
        const auto *values = std::get_if<WindowStartValues>(&parsed);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->server, expected->server);
        EXPECT_EQ(values->user, expected->user);
        EXPECT_EQ(values->sourceDb, expected->sourceDb);
        EXPECT_EQ(values->targetDb, expected->targetDb);
    } else if (std::holds_alternative<HeadlessRequested>(c.expected)) {
        EXPECT_TRUE(std::holds_alternative<HeadlessRequested>(parsed));
    } else {
        const auto *error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr);
        const QString mentions = QString::fromUtf8(std::get<UsageMentions>(c.expected).text);
        EXPECT_TRUE(error->message.contains(mentions)) << error->message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowOptions, WindowProgramCommandLine,
    ::testing::Values(
        WindowCase {"Bare", {}, WindowStartValues {}},
        WindowCase {
            "QtOptionsOnly", {"-platform", "offscreen", "-style=fusion"}, WindowStartValues {}},
        WindowCase {"AllFourStartValues",
                    {"--server", "127.0.0.1,14330", "--user=sa", "-platform", "offscreen",
                     "--source-db", "旧库 0329", "--target-db=新库=BS"},
                    WindowStartValues {"127.0.0.1,14330", "sa", "旧库 0329", "新库=BS"}},
        WindowCase {"SomeStartValues",
                    {"--target-db", "BS"},
                    WindowStartValues {std::nullopt, std::nullopt, std::nullopt, "BS"}},
        WindowCase {"LastValueWins",
                    {"--server", "a", "--server", "b"},
                    WindowStartValues {"b", std::nullopt, std::nullopt, std::nullopt}},
        WindowCase {"HeadlessRun",
                    {"--headless", "--server", "db01", "--user", "sa", "--source-db", "CS",
                     "--target-db", "BS", "--categories", "all", "--yes"},
                    HeadlessRequested {}},
        WindowCase {"HeadlessFlagLast", {"--yes", "--headless"}, HeadlessRequested {}},
        WindowCase {"Help", {"--help"}, HeadlessRequested {}},
        WindowCase {"ShortHelp", {"--server", "x", "-h"}, HeadlessRequested {}},
        WindowCase {"YesWithoutHeadless", {"--server", "x", "--yes"}, UsageMentions {"--yes"}},
        WindowCase {"CategoriesWithoutHeadless",
                    {"--categories", "all"},
                    UsageMentions {"--categories needs --headless"}},
        WindowCase {"CheckWithoutHeadless", {"--check"}, UsageMentions {"--check"}},
        WindowCase {"PrintSqlWithoutHeadless", {"--print-sql"}, UsageMentions {"--print-sql"}},
        WindowCase {"NoBackupWithoutHeadless", {"--no-backup"}, UsageMentions {"--no-backup"}},
        WindowCase {"RecordWithoutHeadless", {"--record", "dir"}, UsageMentions {"--record"}},
        WindowCase {
            "PasswordIsNoOption", {"--password", "x"}, UsageMentions {"QIANKUQIAO_PASSWORD"}},
        WindowCase {"StartValueWithoutValue", {"--user"}, UsageMentions {"--user needs a value"}},
        WindowCase {"EmptyStartValue", {"--server="}, UsageMentions {"--server needs a value"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The same start values that open the window of the window program run the console program
// headless.
TEST(WindowOptions, TheConsoleProgramStillRunsHeadlessOnStartValues)
{
    for (const QStringList &arguments :
         {QStringList {"--server", "x"}, QStringList {"--user=sa"},
          QStringList {"--source-db", "CS"}, QStringList {"--target-db", "BS"}}) {
        EXPECT_TRUE(isHeadlessCommandLine(windowProgram(arguments)))
            << arguments.join(' ').toStdString();
        EXPECT_TRUE(std::holds_alternative<WindowStartValues>(
            parseWindowArguments(windowProgram(arguments))))
            << arguments.join(' ').toStdString();
    }
}
