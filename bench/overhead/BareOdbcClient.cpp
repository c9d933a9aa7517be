// bare_odbc_client: the smallest ODBC client that does a migration's work, as the baseline the
// tool is measured against. It runs the script given as its argument (BareClientScript.h): opens
// each connection where the script does and sends each statement on its connection, in order.
// Every result is drained; a query's rows are fetched and not read.
// Exit status: 0 done, 1 a statement failed, 2 a connection failed, 64 usage.

#include <server/Utf8.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

SQLWCHAR *wide(std::u16string &text)
{
    return reinterpret_cast<SQLWCHAR *>(text.data());
}

void printDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLWCHAR state[6];
    SQLWCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(
             SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &length));
         ++i) {
        std::string narrow;
        for (SQLSMALLINT k = 0; k < length && k < 1023; ++k)
            narrow += text[k] < 0x80 ? static_cast<char>(text[k]) : '?';
        std::fprintf(stderr, "%s\n", narrow.c_str());
    }
}

SQLHDBC connect(SQLHENV environment, const std::string &connectionString)
{
    SQLHDBC connection = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection);
    std::u16string string = tdslite::server::utf8ToUtf16(connectionString);
    SQLRETURN rc = SQLDriverConnectW(connection, nullptr, wide(string),
                                     static_cast<SQLSMALLINT>(string.size()), nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        printDiagnostics(SQL_HANDLE_DBC, connection);
        return nullptr;
    }
    return connection;
}

bool run(SQLHDBC connection, const std::string &statement)
{
    SQLHSTMT handle = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle);
    std::u16string text = tdslite::server::utf8ToUtf16(statement);
    SQLRETURN rc = SQLExecDirectW(handle, wide(text), static_cast<SQLINTEGER>(text.size()));
    bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    while (ok) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(handle, &columns);
        if (columns > 0)
            while (SQL_SUCCEEDED(rc = SQLFetch(handle)))
                ;
        rc = SQLMoreResults(handle);
        if (rc == SQL_NO_DATA)
            break;
        ok = SQL_SUCCEEDED(rc);
    }
    if (!ok)
        printDiagnostics(SQL_HANDLE_STMT, handle);
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_odbc_client SCRIPT\n");
        return 64;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), {});

    SQLHENV environment = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    std::vector<SQLHDBC> connections;
    int status = 0;
    std::size_t start = 0;
    while (status == 0 && start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string record = all.substr(start, end - start);
        start = end + 1;
        if (record.empty())
            continue;
        if (record[0] == '@') {
            SQLHDBC connection = connect(environment, record.substr(1));
            if (!connection)
                status = 2;
            connections.push_back(connection);
            continue;
        }
        const std::size_t colon = record.find(':');
        const std::size_t number = std::strtoul(record.c_str(), nullptr, 10);
        if (colon == std::string::npos || number >= connections.size()) {
            std::fprintf(stderr, "not a statement on an open connection: %.60s\n",
                         record.c_str());
            return 64;
        }
        if (!run(connections[number], record.substr(colon + 1)))
            status = 1;
    }
    for (SQLHDBC connection : connections)
        if (connection)
            SQLDisconnect(connection);
    return status;
}
