// What the confirmation says of the backup, on servers whose answers the test states: the folder
// where the server tells it, why not where it does not, and always that the free space there was
// not checked.

#include "migration/backup/BackupNotice.h"
#include "CheckLink.h"
#include "db/Error.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace qkq {
namespace {

using testing_support::AnsweringLink;

struct NoticeCase
{
    const char *name;
    const char *productVersion;
    std::optional<QString> backupPath; // nullopt: the server refuses the property
    const char *folder; // what the notice says of the folder
    bool asked; // whether the property is read: from SQL Server 2019 on
};

class BackupFolder : public testing::TestWithParam<NoticeCase>
{
};

TEST_P(BackupFolder, IsNamedWhereTheServerTellsItAndItsFreeSpaceIsNeverClaimed)
{
    const NoticeCase &c = GetParam();
    AnsweringLink target;
    target.answer = [&](const QString &query) -> QList<QStringList> {
        if (query.contains(QStringLiteral("ProductVersion")))
            return {{QString::fromUtf8(c.productVersion)}};
        if (query.contains(QStringLiteral("InstanceDefaultBackupPath"))) {
            if (!c.backupPath)
                throw db::Error(QStringLiteral("42000"), 0, QStringLiteral("not supported"));
            return {{*c.backupPath}};
        }
        return {};
    };
    RunRequest request;
    request.bsDbName = QStringLiteral("新库");
    request.categories = {CategoryId::Areas};
    const QString notice = backupNotice(target, request);
    EXPECT_TRUE(notice.contains(QStringLiteral("默认备份文件夹") + QString::fromUtf8(c.folder)
                                + QStringLiteral("里")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("剩余空间没有检查"))) << notice.toStdString();
    EXPECT_EQ(!target.queries.filter(QStringLiteral("InstanceDefaultBackupPath")).isEmpty(),
              c.asked);

    request.backupTarget = false;
    EXPECT_TRUE(backupNotice(target, request).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Confirmation, BackupFolder,
    testing::Values(NoticeCase {"Sql2019TellsItsFolder", "15.0.2000.5",
                                QStringLiteral("D:\\Backup"), "（D:\\Backup）", true},
                    NoticeCase {"Sql2022WithoutAnAnswer", "16.0.1000.6", QString(),
                                "（服务器没有告知是哪个文件夹）", true},
                    NoticeCase {"Sql2019Refusing", "15.0.2000.5", std::nullopt,
                                "（服务器没有告知是哪个文件夹）", true},
                    NoticeCase {"Sql2014IsNotAsked", "12.0.2000.8", QStringLiteral("unused"),
                                "（SQL Server 2019 之前的版本不告知是哪个文件夹）", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qkq
