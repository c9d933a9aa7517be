// Which failed attempts are worth another driver or encryption setting. Only SQLSTATE and
// native number count: every case is given once in English and once in Chinese where the
// driver translates, and the texts must make no difference.

#include "db/FailureCure.h"
#include "db/OpenThroughAttempts.h"

#include <gtest/gtest.h>

namespace qkq::db {
namespace {

struct CureCase
{
    const char *name;
    std::vector<Diagnostic> records;
    AfterFailure expected;
    friend void PrintTo(const CureCase &c, std::ostream *out) { *out << c.name; }
};

class Cure : public testing::TestWithParam<CureCase>
{
};

TEST_P(Cure, FollowsStateAndNumber)
{
    EXPECT_EQ(afterFailure(Error(GetParam().records, {})), GetParam().expected);
}

constexpr auto next = AfterFailure::TryNextAttempt;
constexpr auto stop = AfterFailure::Stop;

INSTANTIATE_TEST_SUITE_P(
    Failures, Cure,
    testing::Values(
        CureCase {"DriverNotRegistered",
                  {{"IM002", 0, "Data source name not found and no default driver specified"}},
                  next},
        CureCase {
            "DriverLibraryNotLoaded", {{"IM003", 0, "Specified driver could not be loaded"}}, next},
        CureCase {"UnixOdbcCannotOpenLib",
                  {{"01000", 0, "Can't open lib '/x/libmsodbcsql-18.so' : file not found"}},
                  next},
        CureCase {"OpenSslCertificate",
                  {{"08001", -1,
                    "SSL Provider: [error:0A000086:SSL routines::certificate verify "
                    "failed:self-signed certificate]"},
                   {"08001", -1, "Client unable to establish connection"}},
                  next},
        CureCase {"UntrustedRootInChinese",
                  {{"08001", -2146893019,
                    QStringLiteral("SSL 提供程序: 证书链是由不受信任的颁发机构颁发的。")},
                   {"08001", -2146893019, QStringLiteral("客户端无法建立连接")}},
                  next},
        CureCase {"NoCommonAlgorithm", {{"08001", -2146893007, "SSL Provider: …"}}, next},
        CureCase {"EncryptionNotSupported",
                  {{"08001", 21, "Encryption not supported on the client."}},
                  next},
        CureCase {
            "ResetDuringHandshake", {{"08S01", 10054, "TCP Provider: Error code 0x2746"}}, next},
        CureCase {"LoginFailed", {{"28000", 18456, "Login failed for user 'sa'."}}, stop},
        CureCase {"LoginFailedInChinese",
                  {{"28000", 18456, QStringLiteral("用户 'sa' 登录失败。")}},
                  stop},
        CureCase {"DatabaseMissing",
                  {{"42000", 4060, "Cannot open database \"BS\" requested by the login."},
                   {"28000", 18456, "Login failed for user 'sa'."}},
                  stop},
        CureCase {"HostNotFound",
                  {{"08001", 11001, "TCP Provider: No such host is known."},
                   {"HYT00", 0, "Login timeout expired"},
                   {"08001", 11001, "A network-related or instance-specific error …"}},
                  stop},
        CureCase {"NamedPipesNotFound", {{"08001", 53, "Named Pipes Provider: …"}}, stop},
        CureCase {"Refused", {{"08001", 10061, "TCP Provider: …"}}, stop},
        CureCase {"NotAnswering", {{"08001", 10060, "TCP Provider: …"}}, stop},
        CureCase {"LoginTimeout", {{"HYT00", 0, "Login timeout expired"}}, stop},
        // The channel's number beside a login failure: the login reached the server.
        CureCase {"SslRecordBesideLoginFailure",
                  {{"08001", -1, "SSL Provider: …"}, {"28000", 18456, "Login failed"}},
                  stop},
        // "SSL" in the text of a failure whose number is not the channel's changes nothing.
        CureCase {"TextMentionsSslOnly", {{"08001", 0, "SSL Provider: encryption failed"}}, stop},
        CureCase {"FreeTdsUnableToConnect",
                  {{"08001", 0, "Unable to connect to data source"},
                   {"08S01", 20009, "Unable to connect: Adaptive Server is unavailable"}},
                  stop}),
    [](const testing::TestParamInfo<CureCase> &info) { return std::string(info.param.name); });

// All drivers share the system's TLS: where every driver that loaded failed at the secure
// channel, the operator is told that no other driver would help, and what would.
struct AllFailedCase
{
    const char *name;
    std::vector<std::vector<Diagnostic>> failures; // one per attempt, in order
    bool noDriverHelps;
    friend void PrintTo(const AllFailedCase &c, std::ostream *out) { *out << c.name; }
};

class AllAttemptsFailed : public testing::TestWithParam<AllFailedCase>
{
};

TEST_P(AllAttemptsFailed, SayWhetherAnotherDriverCouldHelp)
{
    std::vector<FailedAttempt> attempts;
    for (const auto &records : GetParam().failures)
        attempts.push_back({DriverAttempt {driver18}, Error(records, {})});
    const QStringList lines = AttemptsFailed(attempts, {{nativeClient10, "未安装"}}).attemptLines();

    ASSERT_EQ(lines.size(), qsizetype(attempts.size() + 1 + (GetParam().noDriverHelps ? 1 : 0)));
    EXPECT_EQ(lines[qsizetype(attempts.size())], nativeClient10 + QStringLiteral("：未安装，未尝试"));
    if (GetParam().noDriverHelps) {
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("所有驱动都未能与服务器建立加密通道")));
        EXPECT_TRUE(lines.last().contains(QStringLiteral("TLS 1.2")));
    }
}

const std::vector<Diagnostic> openSsl {{"08001", -1, "SSL Provider: [error:0A000102:SSL routines::"
                                                     "unsupported protocol]"}};
const std::vector<Diagnostic> noCommonAlgorithm {{"08001", -2146893007, "SSL Provider: …"}};
const std::vector<Diagnostic> reset {{"08001", 10054, "TCP Provider: Error code 0x2746"}};
const std::vector<Diagnostic> cannotOpenLib {{"01000", 0, "Can't open lib 'x.so'"}};
const std::vector<Diagnostic> loginFailed {{"28000", 18456, "Login failed for user 'sa'."}};

INSTANTIATE_TEST_SUITE_P(
    Lists, AllAttemptsFailed,
    testing::Values(
        AllFailedCase {"EveryDriverAtTheChannel", {openSsl, openSsl, reset, noCommonAlgorithm},
                       true},
        AllFailedCase {"ChannelAndLibrariesNotLoaded", {openSsl, cannotOpenLib, reset}, true},
        AllFailedCase {"OnlyLibrariesNotLoaded", {cannotOpenLib, cannotOpenLib}, false},
        // The last driver reached the server: the channel was not what stopped it.
        AllFailedCase {"ChannelThenLoginFailed", {openSsl, loginFailed}, false}),
    [](const testing::TestParamInfo<AllFailedCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq::db
