// Which failed attempts are worth another driver or encryption setting. Only SQLSTATE and
// native number count: every case is given once in English and once in Chinese where the
// driver translates, and the texts must make no difference.

#include "db/FailureCure.h"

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

} // namespace
} // namespace qkq::db
