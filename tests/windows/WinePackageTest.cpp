// The Windows package's programs under wine against tdslite: a whole migration checked against
// the same migration made by the Linux build, and the exit statuses a script relies on.

#include "HeadlessArguments.h"
#include "WineProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qkq;
using namespace qkq::testing_categories;
using namespace qkq::testing_windows;

TEST(WindowsPackage, HeadlessRunMovesEveryCategoryAsTheLinuxBuildDoes)
{
    CategoryRunFixture underWine(sourceDatabase, targetDatabase);
    const Finished run = runUnderWine(QStringLiteral("qiankuqiao.exe"),
                                      headlessArguments(underWine, QStringLiteral("all")) << "--yes",
                                      underWine.server.password());
    ASSERT_TRUE(run.exited) << run.err.toStdString();
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();

    CategoryRunFixture onLinux(sourceDatabase, targetDatabase);
    ASSERT_EQ(onLinux.runAll(), RunOutcome::Finished);

    // The same steps, each printed once as its log line headed by its status text, then the same
    // final message.
    const QStringList printed = run.out.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &status : onLinux.op.statuses)
        EXPECT_TRUE(std::any_of(printed.cbegin(), printed.cend(), [&](const QString &line) {
            return line.startsWith(status + u' ');
        })) << status.toStdString();
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(printed.last(), QStringLiteral("导入完成"));

    const std::vector<Rows> moved = underWine.targetSnapshot();
    EXPECT_EQ(moved, onLinux.targetSnapshot());
    EXPECT_GT(underWine.target.count("Pub_HR_User"), 0);
    EXPECT_EQ(underWine.target.count("Pub_HR_User"), underWine.source.count("Pub_HR_User"));
    // A name in Chinese arrives as it left.
    EXPECT_EQ(underWine.target.scalar("SELECT MIN(SndName) FROM Pub_HR_User"),
              underWine.source.scalar("SELECT MIN(SndName) FROM Pub_HR_User"));
}

struct ExitCase
{
    const char *name;
    const char *program;
    enum { WrongPassword, Help, UnknownCategory } ask;
    int status;
    const char16_t *says; // on standard output, or standard error for usage errors
    friend void PrintTo(const ExitCase &c, std::ostream *out) { *out << c.name; }
};

class WindowsExitStatus : public testing::TestWithParam<ExitCase>
{
};

TEST_P(WindowsExitStatus, ReachesTheCaller)
{
    const ExitCase &c = GetParam();
    CategoryRunFixture fixture(sourceDatabase, targetDatabase);
    const std::vector<Rows> before = fixture.targetSnapshot();
    QStringList arguments;
    QString password = fixture.server.password();
    switch (c.ask) {
    case ExitCase::WrongPassword:
        arguments = headlessArguments(fixture, QStringLiteral("all")) << "--yes";
        password += QStringLiteral("x");
        break;
    case ExitCase::Help:
        arguments = {QStringLiteral("--help")};
        break;
    case ExitCase::UnknownCategory:
        arguments = headlessArguments(fixture, QStringLiteral("areas,parking")) << "--yes";
        break;
    }
    const Finished run = runUnderWine(QString::fromLatin1(c.program), arguments, password);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, c.status) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf16(c.says)))
        << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE((run.out + run.err).contains(password));
    EXPECT_EQ(fixture.targetSnapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsExitStatus,
    testing::Values(
        ExitCase {"WindowProgramWrongPassword", "qiankuqiao.exe", ExitCase::WrongPassword, 2,
                  u"连接CS数据库失败"},
        ExitCase {"ConsoleProgramWrongPassword", "qiankuqiao.com", ExitCase::WrongPassword, 2,
                  u"连接CS数据库失败"},
        ExitCase {"ConsoleProgramHelp", "qiankuqiao.com", ExitCase::Help, 0, u"--categories"},
        ExitCase {"ConsoleProgramUnknownCategory", "qiankuqiao.com", ExitCase::UnknownCategory,
                  64, u"parking"}),
    [](const testing::TestParamInfo<ExitCase> &info) { return std::string(info.param.name); });
