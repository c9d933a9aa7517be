// The driver's row counts and the cancel of a statement in flight, over the FreeTDS ODBC driver
// against tdslite on its SQLite engine; outcomes read back with the test's own queries.

#include "db/Batch.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "tests/support/EngineServer.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace qkq::db {
namespace {

using testing_support::EngineServer;
using testing_support::localOdbcString;

const QString database = QStringLiteral("BS松溪商城");

class CountsAndCancel : public testing::Test
{
protected:
    CountsAndCancel()
    {
        server.execute({}, QStringLiteral("create database [BS松溪商城]"));
        server.execute(database, QStringLiteral(R"(
create table Src(Id int identity(1,1) primary key, Name nvarchar(20) null)
create table Dst(Id int identity(1,1) primary key, Name nvarchar(20) null)
create table Dst2(Id int identity(1,1) primary key, Name nvarchar(20) null)
insert into Src(Name) values (N'甲'), (N'乙'), (N'丙')
insert into Src(Name) select Name from Src
insert into Src(Name) select Name from Src
insert into Dst(Name) values (N'旧一'), (N'旧二')
)"));
        connection.open(
            localOdbcString(server.port(), QStringLiteral("sa"), server.password(), database), 5);
    }

    // The copy batch in the identity shape, from Src into Dst.
    Batch copy(const QString &from = QStringLiteral("Src"),
               const QString &into = QStringLiteral("Dst"))
    {
        Batch batch;
        batch.identityTable = into;
        batch.statements
            = {QStringLiteral("SET IDENTITY_INSERT %1  ON").arg(into),
               QStringLiteral("delete from %1").arg(into),
               QStringLiteral("insert into %1(Id,Name)\r\nselect a.Id,a.Name\r\nfrom ").arg(into)
                   + from,
               QStringLiteral("SET IDENTITY_INSERT %1  OFF").arg(into)};
        return batch;
    }

    QStringList dst()
    {
        return server.rows(database, QStringLiteral("select Id, Name from Dst order by Id"));
    }

    EngineServer server;
    Connection connection;
};

TEST_F(CountsAndCancel, EachStatementReportsTheRowsItTouched)
{
    const QList<RowCount> counts = runBatch(connection, copy(QStringLiteral("Src a")));
    ASSERT_EQ(counts.size(), 4);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(server.rowCount(database, QStringLiteral("Dst")), 12);
    EXPECT_EQ(connection.queryInteger(QStringLiteral("select count(*) from Dst")), 12);

    // Nothing to delete, nothing selected: zero, not "unknown".
    server.execute(database, QStringLiteral("delete from Dst"));
    const QList<RowCount> none = runBatch(connection, copy(QStringLiteral("Src a where a.Id < 0")));
    ASSERT_EQ(none.size(), 4);
    EXPECT_EQ(none[1], 0);
    EXPECT_EQ(none[2], 0);
}

// IDENTITY_INSERT is the session's, and the server allows it on for one table at a time: a copy
// that failed half-way must not leave it on for its table, or the next identity copy on the same
// connection would be refused.
TEST_F(CountsAndCancel, AFailedIdentityCopyLeavesTheNextOneFree)
{
    const QStringList before = dst();
    EXPECT_THROW(runBatch(connection, copy(QStringLiteral("NoSuchTable a"))), Error);
    EXPECT_EQ(dst(), before);

    const QList<RowCount> counts
        = runBatch(connection, copy(QStringLiteral("Src a"), QStringLiteral("Dst2")));
    ASSERT_EQ(counts.size(), 4);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(server.rowCount(database, QStringLiteral("Dst2")), 12);
}

// A copy that would run for hours: the source joined with itself eight times over, in the plain
// shape so that the server numbers the rows.
TEST_F(CountsAndCancel, CancelStopsTheCopyInFlightAndItsTransactionRollsBack)
{
    const QStringList before = dst();
    Batch endless;
    endless.statements
        = {QStringLiteral("delete from Dst"),
           QStringLiteral("insert into Dst(Name) select a.Name from Src a cross join Src b cross "
                          "join Src c cross join Src d cross join Src e cross join Src f cross "
                          "join Src g cross join Src h")};
    auto running = std::async(std::launch::async, [&] { runBatch(connection, endless); });
    // Long enough for the insert…select to be under way; a cancel that came earlier would end
    // the batch the same way, before the insert.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    connection.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    try {
        running.get();
        FAIL() << "the cancelled batch succeeded";
    } catch (const Error &error) {
        EXPECT_EQ(error.sqlState(), QStringLiteral("HY008")) << error.message().toStdString();
    }

    EXPECT_EQ(dst(), before);
    // The cancelled session holds no transaction: its delete would lock Dst against this write.
    server.execute(database, QStringLiteral("insert into Dst(Name) values (N'新')"));
    EXPECT_EQ(server.rowCount(database, QStringLiteral("Dst")), before.size() + 1);

    // Until it is opened again, the connection refuses further statements.
    EXPECT_TRUE(connection.cancelRequested());
    EXPECT_THROW(connection.execute(QStringLiteral("select 1")), Error);
    connection.open(
        localOdbcString(server.port(), QStringLiteral("sa"), server.password(), database), 5);
    EXPECT_EQ(connection.queryInteger(QStringLiteral("select count(*) from Dst")),
              before.size() + 1);
}

} // namespace
} // namespace qkq::db
