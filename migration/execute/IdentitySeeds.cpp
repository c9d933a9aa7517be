#include "IdentitySeeds.h"

#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace qkq {
namespace {

// A whole number as the server writes it; anything else never goes into a statement.
bool isWholeNumber(const QString &text)
{
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
    return !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
}

QString lastValueOf(const QString &table)
{
    return QStringLiteral("(SELECT CONVERT(varchar(40), last_value) FROM sys.identity_columns "
                          "WHERE object_id = OBJECT_ID(%1))")
        .arg(db::unicodeLiteral(table));
}

// The values an identity column of the type can hold; nullopt for a type not known here.
std::optional<std::pair<qint64, qint64>> rangeOf(const QString &typeName, int precision)
{
    const QString type = typeName.toLower();
    if (type == QLatin1String("tinyint"))
        return std::pair<qint64, qint64> {0, 255};
    if (type == QLatin1String("smallint"))
        return std::pair<qint64, qint64> {-32768, 32767};
    if (type == QLatin1String("int"))
        return std::pair<qint64, qint64> {std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max()};
    if (type == QLatin1String("bigint"))
        return std::pair<qint64, qint64> {std::numeric_limits<qint64>::min(),
                                          std::numeric_limits<qint64>::max()};
    if ((type == QLatin1String("decimal") || type == QLatin1String("numeric")) && precision > 0
        && precision <= 18) {
        qint64 limit = 1;
        for (int i = 0; i < precision; ++i)
            limit *= 10;
        return std::pair<qint64, qint64> {-(limit - 1), limit - 1};
    }
    return std::nullopt;
}

// seed − increment where the column's type holds it: the value that makes the next row take the
// seed again.
std::optional<QString> beforeTheSeed(const QString &seed, const QString &increment,
                                     const QString &typeName, int precision)
{
    bool seedRead = false;
    bool incrementRead = false;
    const qint64 s = seed.toLongLong(&seedRead);
    const qint64 i = increment.toLongLong(&incrementRead);
    const auto range = rangeOf(typeName, precision);
    qint64 value = 0;
    if (!seedRead || !incrementRead || !range || qSubOverflow(s, i, &value)
        || value < range->first || value > range->second)
        return std::nullopt;
    return QString::number(value);
}

// The guard and the reseed as one step: the table locked against every insert until the
// commit, the last value compared with the one the run left, set back only where they are
// equal, and raised to the column's largest value wherever rows hold a higher one (DBCC
// CHECKIDENT without a value only ever raises). The table goes to DBCC as an identifier, not a
// literal: the names are the run's own, and one engine that speaks T-SQL misreads an N'' name
// there. The first result: whether the value had moved since the run left it, and the last
// value now; no row counts come before it, or the guard's read would be that first result.
QString putBackStatement(const QString &table, const QString &left, const QString &value)
{
    const QString name = db::bracketed(table);
    return QStringLiteral(
               "SET NOCOUNT ON; SET XACT_ABORT ON; BEGIN TRANSACTION; "
               "DECLARE @rows int; SELECT @rows = COUNT(*) FROM %1 WITH (TABLOCKX, HOLDLOCK); "
               "DECLARE @moved int; SET @moved = 1; "
               "IF %2 = %3 SET @moved = 0; "
               "IF @moved = 0 DBCC CHECKIDENT (%1, RESEED, %4) WITH NO_INFOMSGS; "
               "DBCC CHECKIDENT (%1, RESEED) WITH NO_INFOMSGS; "
               "COMMIT TRANSACTION; SET XACT_ABORT OFF; SET NOCOUNT OFF; "
               "SELECT @moved, %2")
        .arg(name, lastValueOf(table), db::unicodeLiteral(left), value);
}

const auto endAfterFailure
    = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION; SET XACT_ABORT OFF; SET NOCOUNT OFF");

} // namespace

void IdentitySeeds::readBeforeCopy(DatabaseLink &target, const QString &table)
{
    if (read_.contains(table))
        return;
    read_ << table;
    try {
        const QList<QStringList> rows = target.queryRows(
            QStringLiteral("SELECT CONVERT(varchar(40), last_value), "
                           "CONVERT(varchar(40), IDENT_SEED(%1)), "
                           "CONVERT(varchar(40), IDENT_INCR(%1)), TYPE_NAME(system_type_id), "
                           "precision FROM sys.identity_columns WHERE object_id = OBJECT_ID(%1)")
                .arg(db::unicodeLiteral(table)));
        if (rows.isEmpty())
            return;
        const QStringList &row = rows.first();
        std::optional<QString> lastValue;
        if (!row.value(0).isNull())
            lastValue = row.value(0);
        seeds_ << Seed {table, lastValue, row.value(1), row.value(2), row.value(3),
                        row.value(4).toInt()};
    } catch (const std::exception &error) {
        unread_ << QStringLiteral("%1（服务器回答：%2）").arg(table, db::failureText(error));
    }
}

IdentitySeeds::Left IdentitySeeds::readLeft(DatabaseLink &target) const
{
    Left left;
    if (seeds_.isEmpty())
        return left;
    QStringList values;
    for (const Seed &seed : seeds_)
        values << lastValueOf(seed.table);
    try {
        const QStringList row
            = target.runToTheEnd(QStringLiteral("SELECT ") + values.join(QStringLiteral(", ")))
                  .value(0);
        for (qsizetype i = 0; i < seeds_.size(); ++i) {
            const QString value = row.value(i);
            left.lastValues.insert(seeds_.at(i).table,
                                   value.isNull() ? std::nullopt : std::optional<QString>(value));
        }
    } catch (const std::exception &error) {
        left.unreadReason = db::failureText(error);
    }
    return left;
}

IdentitySeeds::Report IdentitySeeds::putBack(DatabaseLink &target, const Left &left,
                                             const QStringList &rolledBack) const
{
    Report report;
    for (const QString &unread : unread_)
        report.warnings << QStringLiteral("导入前未能读取 %1 的标识值，回滚后无法确认其标识值是否前移")
                               .arg(unread);
    for (const Seed &seed : seeds_) {
        if (!rolledBack.contains(seed.table))
            continue;
        if (!left.unreadReason.isEmpty()) {
            report.warnings << QStringLiteral("未能读取 %1 导入后的标识值（服务器回答：%2），"
                                              "其标识值可能已前移，没有恢复")
                                   .arg(seed.table, left.unreadReason);
            continue;
        }
        const std::optional<QString> now = left.lastValues.value(seed.table);
        // Unchanged, or never drawn: the next row takes the value it would have taken anyway.
        if (!now || now == seed.lastValue)
            continue;
        putBackOne(target, seed, *now, report);
    }
    return report;
}

void IdentitySeeds::putBackOne(DatabaseLink &target, const Seed &seed, const QString &left,
                               Report &report) const
{
    std::optional<QString> value = seed.lastValue;
    if (!value) {
        value = beforeTheSeed(seed.seed, seed.increment, seed.typeName, seed.precision);
        if (!value) {
            report.warnings << QStringLiteral("%1 导入前从未有过数据行，其标识列为 %2，种子 %3、"
                                              "增量 %4，无法恢复到从未使用的状态：新行的编号将从 %5 之后开始")
                                   .arg(seed.table, seed.typeName, seed.seed, seed.increment,
                                        left);
            return;
        }
    }
    if (!isWholeNumber(left) || !isWholeNumber(*value)) {
        report.warnings << QStringLiteral("%1 的标识值不是整数（%2、%3），没有恢复")
                               .arg(seed.table, left, *value);
        return;
    }
    QStringList answer;
    try {
        answer = target.runToTheEnd(putBackStatement(seed.table, left, *value)).value(0);
    } catch (const std::exception &error) {
        try {
            target.runToTheEnd(endAfterFailure);
        } catch (const std::exception &) {
            // The session's end rolls the step back all the same.
        }
        report.warnings << QStringLiteral("未能恢复 %1 的标识值（服务器回答：%2），它停在 %3")
                               .arg(seed.table, db::failureText(error), left);
        return;
    }
    const QString now = answer.value(1);
    if (answer.value(0) != QLatin1String("0"))
        report.warnings << QStringLiteral("%1 的标识值没有恢复：导入之后另有会话插入了行，现为 %2")
                               .arg(seed.table, now);
    else if (now == *value && seed.lastValue)
        report.restored << QStringLiteral("已恢复 %1 的标识值为导入前的 %2").arg(seed.table, now);
    else if (now == *value)
        report.restored << QStringLiteral("已恢复 %1 的标识值：它导入前从未有过数据行，新行的编号仍从 %2 开始")
                               .arg(seed.table, seed.seed);
    else
        report.restored << QStringLiteral("%1 的标识值恢复后提高到表中已有的最大值 %2（导入前为 %3），"
                                          "新行的编号不会与已有的行重复")
                               .arg(seed.table, now, *value);
}

} // namespace qkq
