#include "app/LaunchSettings.h"
#include "db/Drivers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using qkq::app::LaunchSettings;
using qkq::app::readLaunchSettings;

namespace {

QString writeIni(const QTemporaryDir &dir, const QByteArray &utf8)
{
    const QString path = dir.filePath(QStringLiteral("qiankuqiao.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(utf8);
    return path;
}

} // namespace

TEST(LaunchSettings, ShippedFileBesideTheProgramHoldsTheWindowDefaults)
{
    const LaunchSettings settings
        = readLaunchSettings(QStringLiteral(QKQ_PROGRAM_DIR "/qiankuqiao.ini"));
    EXPECT_EQ(settings.fields.sqlAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.fields.csDbName, QStringLiteral("velquorYKT枫岭新城0329"));
    EXPECT_EQ(settings.fields.password, QStringLiteral("mintrob"));
    EXPECT_EQ(settings.fields.userNo, QStringLiteral("sa"));
    EXPECT_EQ(settings.fields.bsDbName, QStringLiteral("BS松溪商城"));
    EXPECT_EQ(settings.client.driver, qkq::db::ClientSettings {}.driver);
    EXPECT_EQ(settings.client.loginTimeoutSeconds, 15);
    EXPECT_TRUE(settings.record.folder.isEmpty()) << "records go to the usual places";
}

TEST(LaunchSettings, WithoutTheFileThePasswordIsEmpty)
{
    const QTemporaryDir dir;
    const LaunchSettings settings = readLaunchSettings(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_TRUE(settings.fields.password.isEmpty());
    EXPECT_EQ(settings.fields.sqlAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.fields.csDbName, QStringLiteral("velquorYKT枫岭新城0329"));
    EXPECT_EQ(settings.fields.userNo, QStringLiteral("sa"));
    EXPECT_EQ(settings.fields.bsDbName, QStringLiteral("BS松溪商城"));
    EXPECT_EQ(settings.client.driver, qkq::db::ClientSettings {}.driver);
    EXPECT_EQ(settings.client.loginTimeoutSeconds, 15);
}

TEST(LaunchSettings, ReadsEveryKeyAsUtf8)
{
    const QTemporaryDir dir;
    const QString path = writeIni(dir,
                                  "[Fields]\n"
                                  "SqlAddress=db01\\\\PARK\n"
                                  "CsDbName=旧库 2024\n"
                                  "Password=\"p;w=d}\"\n"
                                  "UserNo=运维\n"
                                  "BsDbName=新库\n"
                                  "[Odbc]\n"
                                  "Driver=Other Driver 18\n"
                                  "LoginTimeoutSeconds=40\n");
    const LaunchSettings settings = readLaunchSettings(path);
    EXPECT_EQ(settings.fields.sqlAddress, QStringLiteral("db01\\PARK"));
    EXPECT_EQ(settings.fields.csDbName, QStringLiteral("旧库 2024"));
    EXPECT_EQ(settings.fields.password, QStringLiteral("p;w=d}"));
    EXPECT_EQ(settings.fields.userNo, QStringLiteral("运维"));
    EXPECT_EQ(settings.fields.bsDbName, QStringLiteral("新库"));
    EXPECT_EQ(settings.client.driver, QStringLiteral("Other Driver 18"));
    EXPECT_EQ(settings.client.loginTimeoutSeconds, 40);
}

TEST(LaunchSettings, RecordFolderIsTakenFromTheSettingsFilesFolder)
{
    // The folder as given, and as read: relative to the settings file's folder.
    const std::pair<QByteArray, QString> cases[] = {
        {"", QString()},
        {"  ", QString()},
        {"迁移记录", QStringLiteral("迁移记录")},
        {"../elsewhere", QStringLiteral("../elsewhere")},
        {"/srv/records", QStringLiteral("/srv/records")},
    };
    for (const auto &[value, folder] : cases) {
        // A file of its own each time: QSettings may keep what it read of a path.
        const QTemporaryDir dir;
        const LaunchSettings settings
            = readLaunchSettings(writeIni(dir, "[Record]\nFolder=" + value + "\n"));
        const QString expected = folder.isEmpty()
            ? QString()
            : QDir::cleanPath(QDir(dir.path()).absoluteFilePath(folder));
        EXPECT_EQ(QDir::cleanPath(settings.record.folder), expected) << value.constData();
    }
}

TEST(LaunchSettings, UnusableTimeoutKeepsTheDefault)
{
    for (const QByteArray &value : {QByteArray("0"), QByteArray("-5"), QByteArray("soon")}) {
        const QTemporaryDir dir;
        const LaunchSettings settings
            = readLaunchSettings(writeIni(dir, "[Odbc]\nLoginTimeoutSeconds=" + value + "\n"));
        EXPECT_EQ(settings.client.loginTimeoutSeconds, 15) << value.constData();
    }
}

TEST(LaunchSettings, CertificateTrustIsReadAsYesOrNo)
{
    struct Case
    {
        QByteArray value;
        bool trusted;
    };
    const Case cases[] = {{"yes", true},
                          {"no", false},
                          {"False", false},
                          {"1", true},
                          {"maybe", qkq::db::ClientSettings {}.trustServerCertificate}};
    for (const Case &c : cases) {
        const QTemporaryDir dir;
        const LaunchSettings settings
            = readLaunchSettings(writeIni(dir, "[Odbc]\nTrustServerCertificate=" + c.value + "\n"));
        EXPECT_EQ(settings.client.trustServerCertificate, c.trusted) << c.value.constData();
    }
}

TEST(LaunchSettings, ABlankDriverMeansTryingTheDriversInTurn)
{
    const QTemporaryDir dir;
    EXPECT_EQ(readLaunchSettings(writeIni(dir, "[Odbc]\nDriver=  \n")).client.driver, QString());
    EXPECT_EQ(readLaunchSettings(writeIni(dir, "[Odbc]\nDriver= Other Driver 18 \n")).client.driver,
              QStringLiteral("Other Driver 18"));
}
