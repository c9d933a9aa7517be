// Hostile or broken text in every field, through the headless mode's command line and through the
// run the window drives: the program ends on its own with a clear message, nothing reaches the
// server as SQL, the databases are unchanged and the password is never printed.

#include "BackendSql.h"
#include "Demo.h"
#include "HeadlessProgram.h"
#include "TdsliteInstance.h"
#include "migration/Run.h"
#include "migration/catalogue/StandardCatalogue.h"
#include "migration/link/Connections.h"
#include "tests/support/FakeLink.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qkq::testing_reliability {
namespace {

using testing_categories::SqlSession;
using testing_categories::TdsliteInstance;

struct BadText
{
    const char *name;
    QString text;
};

void PrintTo(const BadText &bad, std::ostream *out)
{
    *out << bad.name;
}

const BadText kBadTexts[] = {
    {"Empty", QString()},
    {"Spaces", QStringLiteral("   ")},
    {"ThousandCjk", QString(1000, QChar(u'枫'))},
    {"HundredThousand", QString(100'000, QChar(u'x'))},
    {"Quotes", QStringLiteral("x'; drop database [BS松溪商城]; --\"")},
    {"Brackets", QStringLiteral("x]; drop table dbo.Pub_CardInfo; --[")},
    {"Braces", QStringLiteral("}{x};DATABASE=master;{")},
    {"Semicolons", QStringLiteral(";;;DRIVER={x};;")},
    {"Equals", QStringLiteral("a=b=c;PWD=x")},
    {"Backslash", QStringLiteral("\\\\srv\\inst\\")},
    {"Cjk", QStringLiteral("数据库名称")},
    {"Emoji", QStringLiteral("🚗🅿️💳")},
    {"ControlCharacters", QStringLiteral("a\x01\x07\x1b[31m\tb\r\nc")},
};

enum class Input { Server, User, Password, SourceDb, TargetDb };
const Input kInputs[]
    = {Input::Server, Input::User, Input::Password, Input::SourceDb, Input::TargetDb};

const char *nameOf(Input input)
{
    switch (input) {
    case Input::Server:
        return "server";
    case Input::User:
        return "user";
    case Input::Password:
        return "password";
    case Input::SourceDb:
        return "source database";
    case Input::TargetDb:
        return "target database";
    }
    return "";
}

// The demo server for the suite, and what it holds before any bad input reaches it.
class BadInput : public ::testing::TestWithParam<BadText>
{
protected:
    static void SetUpTestSuite()
    {
        server_ = new TdsliteInstance;
        loadDemo(server_->backend(), sourceDb, {targetDb});
        databases_ = databaseNames();
        source_ = sourceCounts();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    static std::vector<std::string> databaseNames()
    {
        std::vector<std::string> names;
        for (const auto &row : SqlSession(server_->backend(), "master")
                                   .query("select name from sys.databases order by name"))
            names.push_back(row.at(0));
        return names;
    }
    static std::vector<long long> sourceCounts()
    {
        SqlSession source(server_->backend(), sourceDb);
        std::vector<long long> counts;
        for (const char *table : {"Pub_CardInfo", "park_cardinfo", "Park_InData", "Pub_Hr_Dept"})
            counts.push_back(source.count(table));
        return counts;
    }

    // Nothing was created, dropped, emptied or filled by the bad input.
    static void expectServerUntouched(const std::string &context)
    {
        EXPECT_EQ(databaseNames(), databases_) << context;
        EXPECT_EQ(sourceCounts(), source_) << context;
        for (const auto &[table, rows] : targetCounts(server_->backend(), targetDb))
            EXPECT_EQ(rows, 0) << context << ": " << table.toStdString();
    }

    struct Fields
    {
        QString server, user, password, sourceDb, targetDb;
    };
    static Fields fieldsWith(Input input, const QString &bad)
    {
        Fields fields {QStringLiteral("127.0.0.1,%1").arg(server_->port()), QStringLiteral("sa"),
                       server_->password(), q(sourceDb), q(targetDb)};
        QString *slot[]
            = {&fields.server, &fields.user, &fields.password, &fields.sourceDb, &fields.targetDb};
        *slot[static_cast<int>(input)] = bad;
        return fields;
    }
    // What the output must never hold: the working password, and a bad one long enough that
    // it could not appear by chance.
    static void expectNoPassword(const QString &output, const Fields &fields,
                                 const std::string &context)
    {
        EXPECT_FALSE(output.contains(server_->password())) << context;
        if (fields.password.trimmed().size() >= 8)
            EXPECT_FALSE(output.contains(fields.password)) << context;
    }

    static TdsliteInstance *server_;
    static std::vector<std::string> databases_;
    static std::vector<long long> source_;
};

TdsliteInstance *BadInput::server_ = nullptr;
std::vector<std::string> BadInput::databases_;
std::vector<long long> BadInput::source_;

TEST_P(BadInput, HeadlessEndsWithAClearMessageAndChangesNothing)
{
    const QStringList fixedMessages {QStringLiteral("连接CS数据库失败"),
                                     QStringLiteral("连接BS数据库失败")};
    for (Input input : kInputs) {
        const std::string context = std::string("bad ") + nameOf(input);
        const Fields fields = fieldsWith(input, GetParam().text);
        const HeadlessResult result = runHeadless(
            headlessArguments(fields.server, fields.user, fields.sourceDb, fields.targetDb),
            fields.password, 60'000);

        ASSERT_TRUE(result.finished) << context << ": hung";
        const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << context << ": said nothing";
        if (result.exitCode == 2) {
            // The fixed text, then at least one line of the driver's or the tool's reason.
            const qsizetype fixed
                = std::max(lines.indexOf(fixedMessages.at(0)), lines.indexOf(fixedMessages.at(1)));
            EXPECT_GE(fixed, 0) << context << ": " << result.output.toStdString();
            EXPECT_LT(fixed, lines.size() - 1) << context << ": " << result.output.toStdString();
        } else
            EXPECT_EQ(result.exitCode, 64) << context << ": " << result.output.toStdString();
        expectNoPassword(result.output, fields, context);
        expectServerUntouched(context);
    }
}

// The window hands its field texts to the run through the operator, as typed.
TEST_P(BadInput, WindowFieldsEndTheRunWithTheFixedMessageAndChangeNothing)
{
    for (Input input : kInputs) {
        const std::string context = std::string("bad ") + nameOf(input);
        const Fields fields = fieldsWith(input, GetParam().text);
        testing_support::FakeOperator op;
        op.fields = {{Field::SqlAddress, fields.server},
                     {Field::UserNo, fields.user},
                     {Field::Password, fields.password},
                     {Field::CsDbName, fields.sourceDb},
                     {Field::BsDbName, fields.targetDb}};
        for (const Category &category : standardCatalogue())
            op.ticked << category.id;
        db::ClientSettings settings;
        settings.loginTimeoutSeconds = 10;
        Connections connections(settings);

        const RunOutcome outcome = runMigration(op, connections, standardCatalogue());

        EXPECT_TRUE(outcome == RunOutcome::SourceConnectFailed
                    || outcome == RunOutcome::TargetConnectFailed)
            << context;
        ASSERT_EQ(op.messages.size(), 1) << context;
        const QStringList said = op.messages.front().split(u'\n');
        EXPECT_TRUE(said.constFirst() == QStringLiteral("连接CS数据库失败")
                    || said.constFirst() == QStringLiteral("连接BS数据库失败"))
            << context << ": " << op.messages.front().toStdString();
        EXPECT_GE(said.size(), 2) << context << ": no reason given";
        expectNoPassword(op.messages.join(u'\n') + op.statuses.join(u'\n'), fields, context);
        expectServerUntouched(context);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, BadInput, ::testing::ValuesIn(kBadTexts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq::testing_reliability
