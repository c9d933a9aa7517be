#include "FakeConsole.h"
#include "cli/MessagesToConsole.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <thread>

namespace qkq {
namespace {

Q_LOGGING_CATEGORY(lcProbe, "qkq.probe")

TEST(MessagesToConsole, LogMessagesOfAnyThreadGoWhereTheComplaintsGoWhileItLasts)
{
    testing::FakeConsole console;
    {
        const cli::MessagesToConsole messages(console);
        std::thread run([] { qCWarning(lcProbe).noquote() << "连接CS数据库失败 [28000] (18456)"; });
        run.join();
    }
    qCWarning(lcProbe) << "after the headless mode ended";

    EXPECT_EQ(console.errors, QStringLiteral("qkq.probe: 连接CS数据库失败 [28000] (18456)\n"));
}

} // namespace
} // namespace qkq
