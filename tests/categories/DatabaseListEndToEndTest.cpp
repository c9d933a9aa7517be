// --list-databases from the built program against the server under test loaded with the fixture
// databases: the source-shaped database is marked 可作CS, the target-shaped one 可作BS, an empty
// one neither; a target that loses a column it is written loses its mark; a refused login exits 2
// with the server's text.

#include "CategoryRunFixture.h"
#include "Scripts.h"

#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

namespace qkq::testing_categories {
namespace {

using tdslite::fixtures::defaultSourceDatabase;
using tdslite::fixtures::defaultTargetDatabase;

struct Listed
{
    int exitCode = -1;
    QString output;
    QHash<QString, QStringList> lines; // name → size, marks

    // The line of a database, its name compared as the server's case-insensitive collation
    // compares it (a server may list names in another case than they were created in).
    QStringList of(const QString &name) const
    {
        for (auto line = lines.cbegin(); line != lines.cend(); ++line)
            if (line.key().compare(name, Qt::CaseInsensitive) == 0)
                return line.value();
        return {};
    }
};

class DatabaseListFromTheProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        f.server.runScript("CREATE DATABASE " + tdslite::fixtures::quoteIdentifier(empty));
        f.server.session(empty).execute("CREATE TABLE Notes(Body nvarchar(100))");
    }

    Listed list(const QString &password)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QIANKUQIAO_PASSWORD"), password);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QKQ_PROGRAM),
                      {"--headless", "--server", f.op.fields.value(Field::SqlAddress), "--user",
                       f.server.login(), "--list-databases"});
        program.closeWriteChannel();
        Listed listed;
        if (!program.waitForFinished(120000))
            return listed;
        listed.exitCode = program.exitCode();
        listed.output = QString::fromUtf8(program.readAllStandardOutput());
        for (const QString &line : listed.output.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 3)
                listed.lines.insert(fields[0], fields.mid(1));
        }
        return listed;
    }

    CategoryRunFixture f {std::string(defaultSourceDatabase), std::string(defaultTargetDatabase)};
    const std::string empty = f.server.databaseName("空库");
    const QString source = QString::fromStdString(f.sourceName);
    const QString target = QString::fromStdString(f.targetName);
};

TEST_F(DatabaseListFromTheProgram, MarksEachDatabaseByTheTablesItHolds)
{
    const Listed listed = list(f.server.password());
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    EXPECT_EQ(listed.of(source).value(1), QStringLiteral("可作CS")) << listed.output.toStdString();
    EXPECT_EQ(listed.of(target).value(1), QStringLiteral("可作BS")) << listed.output.toStdString();
    EXPECT_EQ(listed.of(QString::fromStdString(empty)).value(1), QStringLiteral("不可作CS或BS"));
    EXPECT_TRUE(!listed.of(QStringLiteral("master")).isEmpty());
    // A server that keeps no file sizes (the real engine's sys.master_files has none) gets
    // 大小未知 for each database, never a made-up figure.
    if (!f.server.isTdslite() && listed.of(source).value(0) == QStringLiteral("大小未知")) {
        EXPECT_EQ(listed.of(QString::fromStdString(empty)).value(0), QStringLiteral("大小未知"));
        return;
    }
    // Every listed database has a size: the seeded source more than the empty database.
    const QRegularExpression sizeShown(QStringLiteral("^(\\d+(?:\\.\\d)?) (KB|MB|GB)$"));
    const auto size = [&](const QString &name) {
        const QRegularExpressionMatch match = sizeShown.match(listed.of(name).value(0));
        EXPECT_TRUE(match.hasMatch()) << name.toStdString();
        const int power = QStringList {"KB", "MB", "GB"}.indexOf(match.captured(2));
        return match.captured(1).toDouble() * std::pow(1024.0, power);
    };
    EXPECT_GT(size(source), size(QString::fromStdString(empty)));
}

// The target without one column a copy writes, and the source without one it reads.
TEST_F(DatabaseListFromTheProgram, ALostColumnCostsItsDatabaseTheMark)
{
    f.target.execute("ALTER TABLE Park_AreaParams DROP COLUMN Remark");
    f.source.execute("DROP TABLE Park_AreaParams");
    const Listed listed = list(f.server.password());
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    EXPECT_EQ(listed.of(source).value(1), QStringLiteral("不可作CS或BS"));
    EXPECT_EQ(listed.of(target).value(1), QStringLiteral("不可作CS或BS"));
}

TEST_F(DatabaseListFromTheProgram, ARefusedLoginExitsTwoWithTheServersText)
{
    const Listed listed = list(f.server.password() + u'x');
    EXPECT_EQ(listed.exitCode, 2);
    EXPECT_TRUE(listed.output.startsWith(QStringLiteral("连接服务器失败\n")))
        << listed.output.toStdString();
    // SQL Server's words on tdslite; another server may quote the login its own way (the real
    // engine writes "…"), so there the number, the words and the login are what count.
    const QString refusal = f.server.isTdslite()
        ? QStringLiteral("(18456) Login failed for user '%1'.").arg(f.server.login())
        : QStringLiteral("(18456) Login failed for user");
    EXPECT_TRUE(listed.output.contains(refusal)) << listed.output.toStdString();
    EXPECT_TRUE(listed.output.contains(f.server.login())) << listed.output.toStdString();
    EXPECT_TRUE(listed.lines.isEmpty());
}

} // namespace
} // namespace qkq::testing_categories
