// The views the engine works out when asked: sys.database_files with the sizes of the database's
// files, sys.partitions with the rows each table and index holds, and the session's connection in
// sys.dm_exec_connections and CONNECTIONPROPERTY.

#include "EngineFixture.h"

#include <filesystem>

using namespace tdslite::testing;
using ::testing::ElementsAre;

namespace {

class ServerStateViews : public EngineTest
{
protected:
    // The data file's size in 8-KB pages as sys.database_files says it, and the file it names.
    std::pair<long long, std::filesystem::path> dataFile(const std::string &database)
    {
        const std::vector<std::string> row
            = rows("select size, physical_name from [" + database
                   + "].sys.database_files where type_desc = 'ROWS'");
        EXPECT_EQ(row.size(), 1u);
        const std::string &line = row.at(0);
        const auto bar = line.find('|');
        return {std::stoll(line.substr(0, bar)), line.substr(bar + 1)};
    }
};

TEST_F(ServerStateViews, DatabaseFilesGiveTheDataFilesSizeInPages)
{
    ok("create database big\ncreate table big.dbo.t(a int, b nvarchar(400))");
    const auto [emptyPages, file] = dataFile("big");
    const auto bytes = static_cast<long long>(std::filesystem::file_size(file));
    EXPECT_EQ(emptyPages, (bytes + 8191) / 8192);

    ok("insert into big.dbo.t values (1, replicate(N'x', 400))");
    for (int i = 0; i < 8; ++i)
        ok("insert into big.dbo.t select a + 1, b from big.dbo.t");
    const auto [fullPages, sameFile] = dataFile("big");
    EXPECT_EQ(sameFile, file);
    EXPECT_EQ(fullPages, (static_cast<long long>(std::filesystem::file_size(file)) + 8191) / 8192);
    EXPECT_GT(fullPages, emptyPages + 10) << "256 rows of 400 bytes as SQLite stores them";
    // The log is listed beside the data file, as the server lists it.
    EXPECT_THAT(rows("use big\nselect file_id, type, type_desc from sys.database_files "
                     "order by file_id"),
                ElementsAre("1|0|ROWS", "2|1|LOG"));
}

TEST_F(ServerStateViews, PartitionsHoldEachTablesAndIndexsRows)
{
    ok("create database p\nuse p\n"
       "create table heap(a int)\n"
       "create table keyed(k int not null primary key, v int)\n"
       "create unique index ux_v on keyed(v) where v > 1\n"
       "insert into heap values (1)\ninsert into heap values (2)\ninsert into heap values (3)\n"
       "insert into keyed values (1, 1)\ninsert into keyed values (2, 2)");
    EXPECT_THAT(rows("select o.name, p.index_id, p.rows from sys.partitions p "
                     "join sys.tables o on o.object_id = p.object_id order by o.name, p.index_id"),
                ElementsAre("heap|0|3", "keyed|1|2", "keyed|2|1"));
    // The tool's question, from another database by three-part names.
    ok("use master");
    EXPECT_THAT(rows("select sum(rows) from p.sys.partitions where object_id = "
                     "object_id(N'p.dbo.heap') and index_id in (0, 1)"),
                ElementsAre("3"));
    ok("delete from p.dbo.heap where a = 2");
    EXPECT_THAT(
        rows("select rows from p.sys.partitions where object_id = object_id(N'p.dbo.heap')"),
        ElementsAre("2"));
}

TEST_F(ServerStateViews, TheSessionsConnectionIsNotEncrypted)
{
    EXPECT_THAT(rows("select encrypt_option, net_transport, auth_scheme "
                     "from sys.dm_exec_connections where session_id = @@spid"),
                ElementsAre("FALSE|TCP|SQL"));
}

struct PropertyCase
{
    const char *name;
    const char *property;
    const char *value;
};

// Encryption is no property of CONNECTIONPROPERTY: like any unknown name it gives NULL.
const PropertyCase kPropertyCases[] = {
    {"NetTransport", "net_transport", "TCP"},    {"ProtocolType", "protocol_type", "TSQL"},
    {"AuthScheme", "auth_scheme", "SQL"},        {"EncryptOption", "encrypt_option", "NULL"},
    {"UnknownName", "no such property", "NULL"},
};

class ConnectionProperty : public EngineTest, public ::testing::WithParamInterface<PropertyCase>
{
};

TEST_P(ConnectionProperty, AnswersAsTheServerDoes)
{
    const PropertyCase &c = GetParam();
    EXPECT_THAT(rows(std::string("select connectionproperty('") + c.property + "')"),
                ElementsAre(c.value));
}

INSTANTIATE_TEST_SUITE_P(Engine, ConnectionProperty, ::testing::ValuesIn(kPropertyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerStateViews, ConnectionAddressesAreRefusedAsNotSupported)
{
    const RecordedError e = error("select connectionproperty('local_tcp_port')");
    EXPECT_EQ(e.number, 40517);
}

} // namespace
