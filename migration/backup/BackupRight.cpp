#include "BackupRight.h"

#include "db/SqlQuoting.h"

#include "db/Error.h"
#include "migration/link/DatabaseLink.h"

namespace qkq {

QList<Finding> backupRightFindings(DatabaseLink &target, const RunPlan &plan)
{
    if (!plan.backup)
        return {};
    const QString untick = QStringLiteral("备份会失败，导入不会开始；可以取消勾选“导入前备份BS库”，"
                                          "或请数据库管理员授予 BACKUP DATABASE 权限。");
    Finding finding {Severity::Warning, {}, plan.targetDatabase, {}, {}, {}};
    QString answer;
    try {
        const QList<QStringList> rows = target.queryRows(
            QStringLiteral("SELECT HAS_PERMS_BY_NAME(%1, N'DATABASE', N'BACKUP DATABASE')")
                .arg(db::unicodeLiteral(plan.targetDatabase)));
        answer = rows.value(0).value(0);
    } catch (const std::exception &error) {
        finding.text = QStringLiteral("无法确认当前登录名能否备份目标数据库 %1（服务器回答：%2）。"
                                      "如果没有这个权限，")
                           .arg(plan.targetDatabase, db::failureText(error))
            + untick;
        return {finding};
    }
    if (answer == QLatin1String("1"))
        return {};
    finding.text = QStringLiteral("当前登录名可能没有备份目标数据库 %1 的权限"
                                  "（HAS_PERMS_BY_NAME 回答 %2）：")
                       .arg(plan.targetDatabase, answer.isNull() ? QStringLiteral("NULL") : answer)
        + untick;
    return {finding};
}

} // namespace qkq
