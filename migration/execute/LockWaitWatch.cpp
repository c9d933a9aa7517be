/*
 * Runs one batch's call on a worker thread and, from the job's thread, looks at lock waits until
 * the call finishes, turning each sighting into status text and log lines. The first look comes
 * only after kFirstLook, so a quick statement is never looked at; later looks follow every
 * kLookAgain. The log is written when its gist changes (the holder sessions, "unseen" or the
 * server's text) or after kLogAgainMs. A wait that was seen is closed by a line saying the
 * statement no longer waits.
 */
#include "LockWaitWatch.h"

#include "LockWaitReading.h"
#include "migration/operator/Operator.h"
#include "migration/plan/RunPlan.h"

#include <QElapsedTimer>
#include <QStringList>

#include <chrono>
#include <future>
#include <utility>

namespace qkq {
namespace {

using namespace std::chrono_literals;

// A statement still running after this long may be waiting for a lock: look who holds it.
constexpr auto kFirstLook = 3s;
constexpr auto kLookAgain = 3s;
// The status follows every look; the log, which the record keeps, says it again this often.
constexpr qint64 kLogAgainMs = 30'000;
// A look that failed just as a cancel stopped both connections is not worth telling.
constexpr auto kSettleAfterFailedLook = 500ms;

QString statementName(const PlannedBatch &batch)
{
    return batch.kind == PlannedKind::Copy ? QStringLiteral("导入 %1 的语句").arg(batch.targetTable)
                                           : QStringLiteral("修改表结构的语句");
}

const QString kWaitOn = QStringLiteral("导入会继续等待；也可以取消导入，未提交的改动会回滚。");

QString holderText(const LockWaitSighting::Holder &holder)
{
    return QStringLiteral("程序 %1（主机 %2，登录名 %3，会话 %4）")
        .arg(holder.program.isEmpty() ? QStringLiteral("未命名的程序") : holder.program,
             holder.host, holder.login, holder.session);
}

QString blockedText(const QString &statement, const LockWaitSighting &sighting, qint64 seconds,
                    const QString &view)
{
    QStringList holders;
    for (const LockWaitSighting::Holder &holder : sighting.holders)
        holders << holderText(holder);
    return QStringLiteral("%1 正在等待锁，已等待 %2 秒：锁在%3手里（等待类型 %4，读自 %5）。"
                          "该程序提交或回滚后导入会自动继续；")
               .arg(statement, QString::number(seconds), holders.join(QStringLiteral("、")),
                    sighting.waitType.isEmpty() ? QStringLiteral("未知") : sighting.waitType, view)
        + QStringLiteral("也可以取消导入，未提交的改动会回滚。");
}

// What the log repeats only when it changes: who holds the lock.
QString holderSessions(const LockWaitSighting &sighting)
{
    QStringList sessions;
    for (const LockWaitSighting::Holder &holder : sighting.holders)
        sessions << holder.session;
    return sessions.join(u',');
}

QString unseenText(const QString &statement, qint64 seconds)
{
    return QStringLiteral("%1 已运行 %2 秒还没有完成：可能在等待其他程序的锁，但当前登录名没有 "
                          "VIEW SERVER STATE 权限，看不到是否在等待锁、锁在谁手里。")
               .arg(statement, QString::number(seconds))
        + kWaitOn;
}

QString unreadableText(const QString &statement, qint64 seconds, const QString &view,
                       const QString &serverText)
{
    return QStringLiteral("%1 已运行 %2 秒还没有完成：读不出是否在等待锁、锁在谁手里（%3 的查询"
                          "出错，服务器回答：%4）。")
               .arg(statement, QString::number(seconds), view, serverText)
        + kWaitOn;
}

QString releasedText(const QString &statement, qint64 seconds)
{
    return QStringLiteral("%1 不再等待锁（从开始运行算起 %2 秒），导入已继续。")
        .arg(statement, QString::number(seconds));
}

} // namespace

QList<db::RowCount> runWatchingLocks(Operator &op, DatabaseLink &observer,
                                     const PlannedBatch &batch,
                                     const std::function<QList<db::RowCount>()> &send)
{
    QElapsedTimer running;
    running.start();
    // With std::launch::async, send gets its own thread. get() rethrows what send threw, and this
    // future's destructor waits for send to end, so the target link is not left in use when this
    // function returns or throws.
    std::future<QList<db::RowCount>> pending = std::async(std::launch::async, send);
    if (pending.wait_for(kFirstLook) == std::future_status::ready)
        return pending.get();

    const QString statement = statementName(batch);
    LockWaitReading reading(observer);
    QString lastLogged; // what the log said last, without its seconds
    QElapsedTimer sinceLogged;
    bool waitedForLock = false;
    do {
        const LockWaitSighting sighting = reading.look();
        // A failed look may come from a cancel stopping both links; waiting up to
        // kSettleAfterFailedLook for the statement first keeps such a failure from being told.
        if (sighting.seen == LockWaitSighting::Seen::Unreadable
            && pending.wait_for(kSettleAfterFailedLook) == std::future_status::ready)
            break;
        if (pending.wait_for(0s) == std::future_status::ready)
            break; // what was read may be stale already
        // The server's wait time is preferred over the time since send started; for example, 7450
        // ms gives 7 seconds.
        const qint64 seconds
            = (sighting.waitMilliseconds ? *sighting.waitMilliseconds : running.elapsed()) / 1000;
        QString text;
        QString gist;
        switch (sighting.seen) {
        case LockWaitSighting::Seen::Blocked:
            waitedForLock = true;
            text = blockedText(statement, sighting, seconds, reading.viewName());
            gist = holderSessions(sighting);
            break;
        case LockWaitSighting::Seen::OthersUnseen:
            text = unseenText(statement, seconds);
            gist = QStringLiteral("unseen");
            break;
        case LockWaitSighting::Seen::Unreadable:
            text = unreadableText(statement, seconds, reading.viewName(), sighting.serverText);
            gist = sighting.serverText;
            break;
        case LockWaitSighting::Seen::NotBlocked:
            // std::exchange clears the flag, so a release is logged once per wait and a later
            // block sets the flag again. NotBlocked leaves text empty, so the status stays as it
            // was.
            if (std::exchange(waitedForLock, false))
                op.appendLog(releasedText(statement, running.elapsed() / 1000));
            break;
        }
        // continue inside a do-while still tests the loop's condition, so the next look also waits
        // up to kLookAgain.
        if (text.isEmpty())
            continue;
        op.setStatus(text);
        // gist leaves out the seconds, so a wait that only grows longer is logged again only after
        // kLogAgainMs, while the status is updated at every look.
        if (gist != lastLogged || sinceLogged.hasExpired(kLogAgainMs)) {
            op.appendLog(text);
            lastLogged = gist;
            sinceLogged.start();
        }
    } while (pending.wait_for(kLookAgain) != std::future_status::ready);

    // get() rethrows send's exception, and in that case no release line is written.
    QList<db::RowCount> counts = pending.get();
    // A wait still seen at the last look is closed here, since the loop ended before a NotBlocked
    // look could log its release.
    if (waitedForLock)
        op.appendLog(releasedText(statement, running.elapsed() / 1000));
    return counts;
}

} // namespace qkq
