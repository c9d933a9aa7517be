// The console program's output as a person at a Chinese Windows meets it: into a file it is
// UTF-8; into a pipe beside a console (`| more`, PowerShell 5.1) it is in the console's code page,
// 936, which is how those readers decode a pipe. The driver's reason reaches both. And at the
// console, only the console program asks for the password: the window program shares the
// keyboard with whatever started it.

#include "HeadlessArguments.h"
#include "WineProgram.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <iconv.h>

using namespace qkq;
using namespace qkq::testing_categories;
using namespace qkq::testing_windows;

namespace {

// `bytes` decoded from `encoding` by the C library; nothing when they are not valid there.
std::optional<QString> decoded(const QByteArray &bytes, const char *encoding)
{
    const iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray in = bytes;
    QByteArray out(bytes.size() * 4 + 4, '\0');
    char *inAt = in.data();
    char *outAt = out.data();
    std::size_t inLeft = std::size_t(in.size());
    std::size_t outLeft = std::size_t(out.size());
    const std::size_t converted = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (converted == std::size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString ignored = utf8(bytes);
    return !utf8.hasError();
}

struct OutputCase
{
    const char *name;
    Redirect redirect;
    enum { ConnectionFails, RunFinishes } outcome;
    friend void PrintTo(const OutputCase &c, std::ostream *out) { *out << c.name; }
};

class ConsoleOutput : public testing::TestWithParam<OutputCase>
{
};

TEST_P(ConsoleOutput, DecodesAsItsReaderExpects)
{
    const OutputCase &c = GetParam();
    CategoryRunFixture fixture(sourceDatabase, targetDatabase);
    const long long areasBefore = fixture.target.count("Park_AreaParams");
    QString password = fixture.server.password();
    if (c.outcome == OutputCase::ConnectionFails)
        password += QStringLiteral("x");
    const FinishedAtConsole run = runAtChineseConsole(
        QStringLiteral("qiankuqiao.com"),
        headlessArguments(fixture, QStringLiteral("areas")) << QStringLiteral("--yes"), password,
        c.redirect);
    ASSERT_TRUE(run.exited) << run.terminal.toStdString();

    const bool toPipe = c.redirect == Redirect::Pipe;
    if (toPipe) { // code page 936 bytes, which a UTF-8 reader would garble
        EXPECT_FALSE(isUtf8(run.output));
    }
    const std::optional<QString> text = decoded(run.output, toPipe ? "GBK" : "UTF-8");
    ASSERT_TRUE(text.has_value()) << run.output.toHex(' ').toStdString();
    EXPECT_FALSE(text->contains(u'?')) << text->toStdString();
    EXPECT_FALSE(text->contains(password));

    if (c.outcome == OutputCase::ConnectionFails) {
        EXPECT_EQ(run.status, 2) << text->toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("连接CS数据库失败"))) << text->toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("(18456) ")) &&
                    text->contains(QStringLiteral("Login failed for user")))
            << text->toStdString();
        EXPECT_EQ(fixture.target.count("Park_AreaParams"), areasBefore);
    } else {
        EXPECT_EQ(run.status, 0) << text->toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("车场分区信息导入完成..."))) << text->toStdString();
        EXPECT_TRUE(text->trimmed().endsWith(QStringLiteral("导入完成"))) << text->toStdString();
        EXPECT_EQ(fixture.target.count("Park_AreaParams"), fixture.source.count("Park_AreaParams"));
        EXPECT_GT(fixture.target.count("Park_AreaParams"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileOrPipe, ConsoleOutput,
    testing::Values(
        OutputCase {"FileConnectionFails", Redirect::File, OutputCase::ConnectionFails},
        OutputCase {"FileRunFinishes", Redirect::File, OutputCase::RunFinishes},
        OutputCase {"PipeConnectionFails", Redirect::Pipe, OutputCase::ConnectionFails},
        OutputCase {"PipeRunFinishes", Redirect::Pipe, OutputCase::RunFinishes}),
    [](const testing::TestParamInfo<OutputCase> &info) { return std::string(info.param.name); });

const QString passwordPrompt = QStringLiteral("Password:");

// cmd reads the same keyboard as a window program started from it, so a password typed there
// could reach cmd, which echoes it and keeps it in its history.
TEST(AtTheConsole, TheWindowProgramNeverAsksForThePassword)
{
    CategoryRunFixture fixture(sourceDatabase, targetDatabase);
    const std::vector<Rows> before = fixture.targetSnapshot();
    // Should it ask after all, the answer comes at once rather than at the time limit.
    const FinishedAtConsole run = runAtChineseConsole(
        QStringLiteral("qiankuqiao.exe"),
        headlessArguments(fixture, QStringLiteral("areas")) << QStringLiteral("--yes"),
        std::nullopt, Redirect::Terminal, TypedAnswer {passwordPrompt, fixture.server.password()});
    ASSERT_TRUE(run.exited) << run.terminal.toStdString();
    EXPECT_EQ(run.status, 64) << run.terminal.toStdString();
    EXPECT_FALSE(run.terminal.contains(passwordPrompt)) << run.terminal.toStdString();
    EXPECT_TRUE(run.terminal.contains(QStringLiteral("qiankuqiao.com"))) << run.terminal.toStdString();
    EXPECT_EQ(fixture.targetSnapshot(), before);
}

TEST(AtTheConsole, TheConsoleProgramAsksWithoutEcho)
{
    CategoryRunFixture fixture(sourceDatabase, targetDatabase);
    const QString typed = fixture.server.password();
    const FinishedAtConsole run = runAtChineseConsole(
        QStringLiteral("qiankuqiao.com"),
        headlessArguments(fixture, QStringLiteral("areas")) << QStringLiteral("--yes"),
        std::nullopt, Redirect::Terminal, TypedAnswer {passwordPrompt, typed});
    ASSERT_TRUE(run.exited) << run.terminal.toStdString();
    EXPECT_TRUE(run.terminal.contains(passwordPrompt)) << run.terminal.toStdString();
    EXPECT_FALSE(run.terminal.contains(typed)) << run.terminal.toStdString();
    // The typed password is the one the run logged in with.
    EXPECT_EQ(run.status, 0) << run.terminal.toStdString();
    EXPECT_EQ(fixture.target.count("Park_AreaParams"), fixture.source.count("Park_AreaParams"));
}

} // namespace
