// A stand-in for Microsoft's SQL Server ODBC drivers, which cannot run here: a driver that
// refuses every connection with the diagnostic records those drivers return for one failure.
// The tests register it under the Microsoft names in an odbcinst.ini of their own.
//
// The test chooses the answers, not the connection string (the tool builds that):
//   QKQ_STUB_ANSWERS  comma-separated failure names, one per SQLDriverConnect call in order;
//                     a name ending in "-zh" answers in Chinese. The last one repeats.
//   QKQ_STUB_LOG      file to which every call appends the connection string it was given, one
//                     line each; the number of lines already there says which answer is next.

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Record
{
    std::string state;
    SQLINTEGER native;
    std::string text; // UTF-8, with the driver's prefixes
};

struct Handle
{
    SQLSMALLINT type;
    std::vector<Record> records;
};

std::u16string toUtf16(const std::string &utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = utf8[i];
        char32_t point = lead;
        int extra = 0;
        if (lead >= 0xF0) {
            point = lead & 0x07;
            extra = 3;
        } else if (lead >= 0xE0) {
            point = lead & 0x0F;
            extra = 2;
        } else if (lead >= 0xC0) {
            point = lead & 0x1F;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        if (point >= 0x10000) {
            point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (point >> 10));
            out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
    }
    return out;
}

std::string toUtf8(const SQLWCHAR *text, SQLSMALLINT length)
{
    std::string out;
    for (SQLSMALLINT i = 0; length == SQL_NTS ? text[i] != 0 : i < length; ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point < 0xDC00 && (length == SQL_NTS || i + 1 < length)) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return out;
}

std::string attribute(const std::string &connection, const std::string &key)
{
    std::size_t at = 0;
    while (at < connection.size()) {
        const std::size_t equals = connection.find('=', at);
        if (equals == std::string::npos)
            return {};
        const std::size_t semicolon = connection.find(';', equals);
        std::string value = connection.substr(equals + 1, semicolon - equals - 1);
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
            value = value.substr(1, value.size() - 2);
        if (strcasecmp(connection.substr(at, equals - at).c_str(), key.c_str()) == 0)
            return value;
        if (semicolon == std::string::npos)
            return {};
        at = semicolon + 1;
    }
    return {};
}

std::string nextAnswer()
{
    const char *log = std::getenv("QKQ_STUB_LOG");
    std::size_t calls = 0;
    if (log) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            ++calls;
    }
    const char *answers = std::getenv("QKQ_STUB_ANSWERS");
    std::vector<std::string> list;
    std::string current;
    for (const char *c = answers ? answers : ""; *c; ++c) {
        if (*c == ',') {
            list.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    list.push_back(current);
    return list[std::min(calls, list.size() - 1)];
}

// The records Microsoft's drivers return for each failure, in their order. Texts the server
// sends carry the "[SQL Server]" tag; the driver's own do not.
std::vector<Record> recordsFor(const std::string &answer, const std::string &connection)
{
    const std::string driver = "[Microsoft][" + attribute(connection, "DRIVER") + "]";
    const std::string server = driver + "[SQL Server]";
    const std::string user = attribute(connection, "UID");
    const std::string database = attribute(connection, "DATABASE");
    const std::string unable = driver + "Client unable to establish connection";
    const std::string unableZh = driver + "客户端无法建立连接";
    const std::string network = driver
        + "A network-related or instance-specific error has occurred while establishing a "
          "connection to SQL Server. Server is not found or not accessible. Check if instance "
          "name is correct and if SQL Server is configured to allow remote connections.";
    const std::string networkZh = driver
        + "建立与 SQL Server 的连接时出现与网络相关的或特定于实例的错误。未找到或无法访问服务器。"
          "请检查实例名称是否正确以及 SQL Server 是否已配置为允许远程连接。";

    if (answer == "tls")
        return {{"08001", -1,
                 driver
                     + "SSL Provider: [error:0A000086:SSL routines::certificate verify "
                       "failed:self-signed certificate]"},
                {"08001", -1, unable}};
    if (answer == "untrusted")
        return {{"08001", -2146893019,
                 driver
                     + "SSL Provider: The certificate chain was issued by an authority that "
                       "is not trusted.\n"},
                {"08001", -2146893019, unable}};
    if (answer == "untrusted-zh")
        return {
            {"08001", -2146893019, driver + "SSL 提供程序: 证书链是由不受信任的颁发机构颁发的。\n"},
            {"08001", -2146893019, unableZh}};
    if (answer == "old-tls")
        return {{"08001", -2146893007,
                 driver
                     + "SSL Provider: The client and server cannot communicate, because they "
                       "do not possess a common algorithm.\n"},
                {"08001", -2146893007, unable}};
    if (answer == "no-encryption")
        return {{"08001", 21, driver + "Encryption not supported on the client."},
                {"08001", 21, unable}};
    if (answer == "no-encryption-zh")
        return {{"08001", 21, driver + "客户端不支持加密。"}, {"08001", 21, unableZh}};
    if (answer == "reset")
        return {{"08001", 10054, driver + "TCP Provider: Error code 0x2746"},
                {"08001", 10054, unable}};
    if (answer == "login")
        return {{"28000", 18456, server + "Login failed for user '" + user + "'."}};
    if (answer == "login-zh")
        return {{"28000", 18456, server + "用户 '" + user + "' 登录失败。"}};
    if (answer == "database")
        return {{"42000", 4060,
                 server + "Cannot open database \"" + database
                     + "\" requested by the login. The login failed."},
                {"28000", 18456, server + "Login failed for user '" + user + "'."}};
    if (answer == "database-zh")
        return {
            {"42000", 4060, server + "无法打开登录所请求的数据库 \"" + database + "\"。登录失败。"},
            {"28000", 18456, server + "用户 '" + user + "' 登录失败。"}};
    if (answer == "not-found")
        return {{"08001", 11001, driver + "TCP Provider: No such host is known.\n"},
                {"HYT00", 0, driver + "Login timeout expired"},
                {"08001", 11001, network}};
    if (answer == "not-found-zh")
        return {{"08001", 11001, driver + "TCP 提供程序: 不知道这样的主机。\n"},
                {"HYT00", 0, driver + "登录超时已过期"},
                {"08001", 11001, networkZh}};
    if (answer == "refused")
        return {{"08001", 10061,
                 driver
                     + "TCP Provider: No connection could be made because the target machine "
                       "actively refused it.\n"},
                {"HYT00", 0, driver + "Login timeout expired"},
                {"08001", 10061, network}};
    if (answer == "timeout")
        return {{"HYT00", 0, driver + "Login timeout expired"},
                {"08001", 258, driver + "TCP Provider: Timeout error [258]. "}};
    // Some drivers repeat the connection string they could not use.
    if (answer == "echo")
        return {{"01S00", 0, driver + "Invalid connection string attribute"},
                {"08001", 0, driver + "Cannot connect using: " + connection}};
    return {{"HY000", 0, driver + "The stub driver was given no answer named '" + answer + "'."}};
}

SQLRETURN connect(Handle *connection, const std::string &text)
{
    const std::string answer = nextAnswer();
    if (const char *log = std::getenv("QKQ_STUB_LOG"))
        std::ofstream(log, std::ios::app) << text << '\n';
    connection->records = recordsFor(answer, text);
    return SQL_ERROR;
}

Handle *handleOf(SQLHANDLE handle)
{
    return static_cast<Handle *>(handle);
}

template<typename Char>
SQLRETURN copyText(const std::basic_string<Char> &text, Char *out, SQLSMALLINT capacity,
                   SQLSMALLINT *length)
{
    if (length)
        *length = static_cast<SQLSMALLINT>(text.size());
    if (!out || capacity <= 0)
        return SQL_SUCCESS_WITH_INFO;
    const std::size_t copied = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), copied * sizeof(Char));
    out[copied] = 0;
    return copied < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

const Record *recordAt(SQLHANDLE handle, SQLSMALLINT number)
{
    if (!handle || number < 1)
        return nullptr;
    const auto &records = handleOf(handle)->records;
    return static_cast<std::size_t>(number) <= records.size() ? &records[number - 1] : nullptr;
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE *out)
{
    *out = new Handle {type, {}};
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE handle)
{
    delete handleOf(handle);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND, SQLCHAR *in, SQLSMALLINT inLength,
                                   SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT)
{
    const char *text = reinterpret_cast<const char *>(in);
    return connect(handleOf(connection),
                   inLength == SQL_NTS ? std::string(text) : std::string(text, inLength));
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC connection, SQLHWND, SQLWCHAR *in, SQLSMALLINT inLength,
                                    SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT)
{
    return connect(handleOf(connection), toUtf8(in, inLength));
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                                SQLINTEGER *native, SQLCHAR *text, SQLSMALLINT capacity,
                                SQLSMALLINT *length)
{
    const Record *record = recordAt(handle, number);
    if (!record)
        return SQL_NO_DATA;
    if (state)
        std::memcpy(state, record->state.c_str(), 6);
    if (native)
        *native = record->native;
    return copyText(record->text, reinterpret_cast<char *>(text), capacity, length);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number, SQLWCHAR *state,
                                 SQLINTEGER *native, SQLWCHAR *text, SQLSMALLINT capacity,
                                 SQLSMALLINT *length)
{
    const Record *record = recordAt(handle, number);
    if (!record)
        return SQL_NO_DATA;
    if (state) {
        const std::u16string wideState = toUtf16(record->state);
        std::memcpy(state, wideState.c_str(), 6 * sizeof(SQLWCHAR));
    }
    if (native)
        *native = record->native;
    return copyText(toUtf16(record->text), reinterpret_cast<char16_t *>(text), capacity, length);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number,
                                  SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT, SQLSMALLINT *)
{
    if (number == 0 && field == SQL_DIAG_NUMBER && handle) {
        *static_cast<SQLINTEGER *>(value)
            = static_cast<SQLINTEGER>(handleOf(handle)->records.size());
        return SQL_SUCCESS;
    }
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                   SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                   SQLSMALLINT *length)
{
    return SQLGetDiagField(type, handle, number, field, value, capacity, length);
}

} // extern "C"
