#include "FailureCure.h"

#include <algorithm>
#include <array>

namespace qkq::db {
namespace {

// Native error numbers with which Microsoft's ODBC drivers (ODBC Driver 17/18, the Native
// Clients) report, under SQLSTATE 08001 or 08S01, that the encrypted channel could not be set up
// before the login was sent:
//
//   number        what the driver reports
//   -1            "SSL Provider: [error:…]": an OpenSSL failure (drivers on Linux and macOS:
//                 certificate verify failed, unsupported protocol, no shared cipher)
//   21            "Encryption not supported on the client."
//   772           the server requires encryption the client library cannot do
//   10054         the server reset the connection during the pre-login TLS handshake (an old
//                 server without TLS 1.2; SChannel and OpenSSL alike), "TCP Provider: Error code
//                 0x2746" or "SSL Provider: An existing connection was forcibly closed"
//   -2146893019   SEC_E_UNTRUSTED_ROOT (0x80090325): "The certificate chain was issued by an
//                 authority that is not trusted."
//   -2146893022   SEC_E_WRONG_PRINCIPAL (0x80090322): the name in the certificate is not the
//                 server's
//   -2146893016   SEC_E_CERT_EXPIRED (0x80090328)
//   -2146893018   SEC_E_ILLEGAL_MESSAGE (0x80090326): the peer refused the handshake
//   -2146893007   SEC_E_ALGORITHM_MISMATCH (0x80090331): "The client and server cannot
//                 communicate, because they do not possess a common algorithm."
//   -2146893048   SEC_E_INVALID_TOKEN (0x80090308)
//
// A server that is not found or refuses is reported under 08001 too, with the socket's or the
// name lookup's number (53, 10060, 10061, 11001, 11004, …): those are not in this table, so
// they stop the attempts. A login time-out is HYT00 and stops them as well.
constexpr std::array secureChannelNatives = {
    -1,          21,          772,         10054,       -2146893019,
    -2146893022, -2146893016, -2146893018, -2146893007, -2146893048,
};

bool isSecureChannelFailure(const Diagnostic &record)
{
    return (record.sqlState == u"08001" || record.sqlState == u"08S01")
        && std::ranges::find(secureChannelNatives, record.nativeError)
        != secureChannelNatives.end();
}

// IM002: the driver named is not registered; IM003: its library could not be loaded. unixODBC
// (and wine's manager) report a registered driver whose library is missing with the warning
// 01000 "Can't open lib" alone, so a failed connect that carries no failure record at all is
// the manager failing to load the driver.
bool isDriverNotLoaded(const Error &error)
{
    const auto &records = error.records();
    const bool managerRefused = std::ranges::any_of(records, [](const Diagnostic &record) {
        return record.sqlState == u"IM002" || record.sqlState == u"IM003";
    });
    const bool onlyWarnings = !records.empty()
        && std::ranges::none_of(records, [](const Diagnostic &record) { return isFailure(record); })
        && std::ranges::any_of(
            records, [](const Diagnostic &record) { return record.sqlState == u"01000"; });
    return managerRefused || onlyWarnings;
}

} // namespace

bool secureChannelFailed(const Error &error)
{
    if (isDriverNotLoaded(error))
        return false;
    // Every failure record must be one of the channel's: a login failure or a server that is
    // not found, reported beside an SSL record, is not.
    bool channel = false;
    for (const Diagnostic &record : error.records()) {
        if (!isFailure(record))
            continue;
        if (!isSecureChannelFailure(record))
            return false;
        channel = true;
    }
    return channel;
}

AfterFailure afterFailure(const Error &error)
{
    return isDriverNotLoaded(error) || secureChannelFailed(error) ? AfterFailure::TryNextAttempt
                                                                  : AfterFailure::Stop;
}

} // namespace qkq::db
