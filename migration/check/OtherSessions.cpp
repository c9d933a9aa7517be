#include "OtherSessions.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/ConnectionString.h"
#include "migration/link/DatabaseLink.h"

#include <optional>

namespace qkq {
namespace {

// sys.dm_exec_sessions has the session's current database from SQL Server 2012 on.
constexpr int kSessionsKnowTheirDatabase = 11;

struct SessionGroup
{
    QString databaseId;
    QString program;
    QString host;
    QString login;
    QString sessions;
};

// One row per program, host and login on either database, with its number of sessions: user
// sessions only, neither this one nor any other of this process (its name from this host).
QString sessionsQuery(const RunPlan &plan, int serverMajorVersion)
{
    const QString databases = QStringLiteral("DB_ID(%1), DB_ID(%2)")
                                  .arg(db::unicodeLiteral(plan.sourceDatabase),
                                       db::unicodeLiteral(plan.targetDatabase));
    const QString ownName = db::unicodeLiteral(applicationName());
    if (serverMajorVersion >= kSessionsKnowTheirDatabase)
        return QStringLiteral(
                   "SELECT s.database_id, s.program_name, s.host_name, s.login_name, COUNT(*) "
                   "FROM sys.dm_exec_sessions s "
                   "WHERE s.is_user_process = 1 AND s.session_id <> @@SPID "
                   "AND s.database_id IN (%1) "
                   "AND NOT (ISNULL(s.program_name, N'') = %2 "
                   "AND ISNULL(s.host_name, N'') = ISNULL(HOST_NAME(), N'')) "
                   "GROUP BY s.database_id, s.program_name, s.host_name, s.login_name "
                   "ORDER BY s.database_id, s.program_name, s.host_name, s.login_name")
            .arg(databases, ownName);
    // Before 2012: a row per execution context, so sessions are counted by spid. The server's own
    // sessions are told by is_user_process: from 2005 on, a system session may have an id above 50.
    return QStringLiteral("SELECT p.dbid, p.program_name, p.hostname, p.loginame, "
                          "COUNT(DISTINCT p.spid) "
                          "FROM sys.sysprocesses p "
                          "JOIN sys.dm_exec_sessions s ON s.session_id = p.spid "
                          "WHERE s.is_user_process = 1 AND p.spid <> @@SPID AND p.dbid IN (%1) "
                          "AND NOT (p.program_name = %2 AND p.hostname = ISNULL(HOST_NAME(), N'')) "
                          "GROUP BY p.dbid, p.program_name, p.hostname, p.loginame "
                          "ORDER BY p.dbid, p.program_name, p.hostname, p.loginame")
        .arg(databases, ownName);
}

// One row per other user session and table of the databases it holds a lock on, from any
// database. A row or page lock comes with an intent lock on its table, so the table's own locks
// name every table in use.
QString lockedTablesQuery(const QStringList &databases)
{
    QStringList tables;
    for (const QString &database : databases)
        tables << QStringLiteral("SELECT DB_ID(%1) AS database_id, object_id, name "
                                 "FROM %2.sys.tables")
                      .arg(db::unicodeLiteral(database), db::bracketed(database));
    return QStringLiteral(
               "SELECT DISTINCT l.resource_database_id, s.program_name, s.host_name, "
               "s.login_name, l.request_session_id, t.name "
               "FROM sys.dm_tran_locks l "
               "JOIN sys.dm_exec_sessions s ON s.session_id = l.request_session_id "
               "JOIN (%1) t ON t.database_id = l.resource_database_id "
               "AND t.object_id = l.resource_associated_entity_id "
               "WHERE l.resource_type = N'OBJECT' AND s.is_user_process = 1 "
               "AND l.request_session_id <> @@SPID "
               "AND NOT (ISNULL(s.program_name, N'') = %2 "
               "AND ISNULL(s.host_name, N'') = ISNULL(HOST_NAME(), N'')) "
               "ORDER BY l.resource_database_id, l.request_session_id, t.name")
        .arg(tables.join(QStringLiteral(" UNION ALL ")), db::unicodeLiteral(applicationName()));
}

struct LockHolder
{
    QString databaseId;
    QString program;
    QString host;
    QString login;
    QString session;
    QStringList tables;
};

QString holderLine(const LockHolder &holder)
{
    const QString program = holder.program.trimmed();
    return QStringLiteral("%1（主机 %2，登录名 %3，会话 %4）锁着 %5")
        .arg(program.isEmpty() ? QStringLiteral("未命名的程序") : program, holder.host.trimmed(),
             holder.login.trimmed(), holder.session, holder.tables.join(QStringLiteral("、")));
}

// The rows of lockedTablesQuery, one holder per database and session.
QList<LockHolder> lockHolders(const QList<QStringList> &rows)
{
    QList<LockHolder> holders;
    for (const QStringList &row : rows) {
        if (holders.isEmpty() || holders.back().databaseId != row.value(0)
            || holders.back().session != row.value(4))
            holders << LockHolder {row.value(0), row.value(1), row.value(2),
                                   row.value(3), row.value(4), {}};
        holders.back().tables << row.value(5);
    }
    return holders;
}

QString sessionsView(int serverMajorVersion)
{
    return serverMajorVersion >= kSessionsKnowTheirDatabase ? QStringLiteral("sys.dm_exec_sessions")
                                                            : QStringLiteral("sys.sysprocesses");
}

Finding warning(const QString &database, const QString &text)
{
    return {Severity::Warning, {}, database, {}, {}, text};
}

QString bothDatabases(const RunPlan &plan)
{
    return QStringLiteral("%1 和 %2").arg(plan.sourceDatabase, plan.targetDatabase);
}

QString programLine(const SessionGroup &group)
{
    const QString program = group.program.trimmed();
    return QStringLiteral("%1（主机 %2，登录名 %3，%4 个连接）")
        .arg(program.isEmpty() ? QStringLiteral("未命名的程序") : program, group.host.trimmed(),
             group.login.trimmed(), group.sessions);
}

} // namespace

QList<Finding> otherSessionFindings(DatabaseLink &link, const RunPlan &plan,
                                    const ServerStateRight &right, int serverMajorVersion)
{
    const QString stopFirst = QStringLiteral("导入前请确认没有其他程序在使用这两个数据库。");
    if (right.answer == ServerStateRight::Answer::NotHeld)
        return {warning(plan.targetDatabase,
                        QStringLiteral("看不到其他程序连接 %1 的情况：当前登录名没有 VIEW SERVER "
                                       "STATE 权限，服务器只让它看到自己的连接。")
                                .arg(bothDatabases(plan))
                            + stopFirst)};
    if (right.answer == ServerStateRight::Answer::Unknown)
        return {warning(plan.targetDatabase,
                        QStringLiteral("未检查是否有其他程序连接着 %1：无法确认当前登录名有没有 "
                                       "VIEW SERVER STATE 权限（服务器回答：%2）。")
                                .arg(bothDatabases(plan), right.serverText)
                            + stopFirst)};

    QList<QStringList> ids;
    QList<QStringList> rows;
    try {
        ids = link.queryRows(QStringLiteral("SELECT DB_ID(%1), DB_ID(%2)")
                                 .arg(db::unicodeLiteral(plan.sourceDatabase),
                                      db::unicodeLiteral(plan.targetDatabase)));
        rows = link.queryRows(sessionsQuery(plan, serverMajorVersion));
    } catch (const std::exception &error) {
        return {warning(plan.targetDatabase,
                        QStringLiteral("未检查是否有其他程序连接着 %1：服务器没有回答 %2 的查询"
                                       "（服务器回答：%3）。")
                                .arg(bothDatabases(plan), sessionsView(serverMajorVersion),
                                     db::failureText(error))
                            + stopFirst)};
    }

    const QString sourceId = ids.value(0).value(0);
    const QString targetId = ids.value(0).value(1);
    // A database that does not exist holds no lock; the check names it elsewhere.
    QStringList existing;
    if (!sourceId.isNull())
        existing << plan.sourceDatabase;
    if (!targetId.isNull())
        existing << plan.targetDatabase;
    QList<LockHolder> holders;
    std::optional<QString> locksUnread;
    try {
        if (!existing.isEmpty())
            holders = lockHolders(link.queryRows(lockedTablesQuery(existing)));
    } catch (const std::exception &error) {
        locksUnread = db::failureText(error);
    }

    QStringList onSource;
    QStringList onTarget;
    for (const QStringList &row : rows) {
        const SessionGroup group {row.value(0), row.value(1), row.value(2), row.value(3),
                                  row.value(4)};
        if (!sourceId.isNull() && group.databaseId == sourceId)
            onSource << programLine(group);
        else if (!targetId.isNull() && group.databaseId == targetId)
            onTarget << programLine(group);
    }
    QStringList lockingSource;
    QStringList lockingTarget;
    for (const LockHolder &holder : holders) {
        if (!sourceId.isNull() && holder.databaseId == sourceId)
            lockingSource << holderLine(holder);
        else if (!targetId.isNull() && holder.databaseId == targetId)
            lockingTarget << holderLine(holder);
    }
    // What stays unseen: a program working from another database through three-part names is
    // seen only while it holds a lock there.
    const QString unseen = locksUnread
        ? QStringLiteral("（只能看到当前数据库是 %1 的连接：从其他数据库用三段式名称写 %1 "
                         "的程序看不到。）")
        : QStringLiteral("（从其他数据库用三段式名称写 %1 的程序，只有此刻锁着 %1 的表时"
                         "才看得到。）");
    QList<Finding> findings;
    if (!onSource.isEmpty())
        findings << warning(
            plan.sourceDatabase,
            QStringLiteral("源数据库 %1 上还有其他程序连接着：%2。导入期间如果它们还在写 %1，"
                           "可能有行没有导入，导入后的核对会不一致；请先关闭这些程序。")
                    .arg(plan.sourceDatabase, onSource.join(QStringLiteral("；")))
                + unseen.arg(plan.sourceDatabase));
    if (!lockingSource.isEmpty())
        findings << warning(
            plan.sourceDatabase,
            QStringLiteral("其他程序此刻锁着源数据库 %1 的表：%2。它们可能正在写这些表，导入"
                           "期间写入的行可能没有导入，核对会不一致；导入也可能要等它们提交或"
                           "回滚。请先让这些程序结束它们的事务或关闭它们。")
                .arg(plan.sourceDatabase, lockingSource.join(QStringLiteral("；"))));
    if (!lockingTarget.isEmpty())
        findings << warning(
            plan.targetDatabase,
            QStringLiteral("其他程序此刻锁着目标数据库 %1 的表：%2。导入删除和写入这些表时会"
                           "等它们提交或回滚；请先让这些程序结束它们的事务或关闭它们。")
                .arg(plan.targetDatabase, lockingTarget.join(QStringLiteral("；"))));
    if (locksUnread)
        findings << warning(
            plan.targetDatabase,
            QStringLiteral("未检查其他程序是否锁着 %1 的表：服务器没有回答 sys.dm_tran_locks "
                           "的查询（服务器回答：%2）。")
                    .arg(bothDatabases(plan), *locksUnread)
                + stopFirst);
    if (!onTarget.isEmpty())
        findings << warning(
            plan.targetDatabase,
            QStringLiteral("目标数据库 %1 上还有其他程序连接着：%2。导入期间它们可能被导入的锁"
                           "阻塞，也可能阻塞导入；请先关闭这些程序。")
                .arg(plan.targetDatabase, onTarget.join(QStringLiteral("；"))));
    return findings;
}

} // namespace qkq
