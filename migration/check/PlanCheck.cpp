#include "PlanCheck.h"

#include "SqlFragment.h"

#include <algorithm>
#include <limits>

namespace qkq {
namespace {

constexpr int unbounded = std::numeric_limits<int>::max();

// How long a text a value can be: in bytes as a varchar column stores it (code page 936, two
// bytes at most per character) and in characters as an nvarchar column counts them.
struct TextSize
{
    int bytes = 0;
    int chars = 0;
    QString shown; // how the finding names the source of the value
};

// The widest text a value of the column turns into; empty for types whose text form the check
// does not bound (dates, decimals, binaries).
std::optional<TextSize> textSize(const ColumnShape &column)
{
    if (const std::optional<int> width = integerTextLength(column.typeName))
        return TextSize {*width, *width, {}};
    if (!isTextType(column.typeName))
        return std::nullopt;
    if (column.maxLength < 0 || column.typeName == u"text" || column.typeName == u"ntext")
        return TextSize {unbounded, unbounded, {}};
    if (isUnicodeText(column.typeName))
        return TextSize {column.maxLength, column.maxLength / 2, {}};
    return TextSize {column.maxLength, column.maxLength, {}};
}

TextSize constantSize(const QString &text)
{
    int bytes = 0;
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : 2;
    return {bytes, int(text.size()), {}};
}

void widen(TextSize &size, const TextSize &other)
{
    size.bytes = std::max(size.bytes, other.bytes);
    size.chars = std::max(size.chars, other.chars);
}

class Checker
{
public:
    Checker(const DatabaseSide &source, const DatabaseSide &target)
        : source_(source), target_(target.name), targetSchema_(target.schema)
    { }

    void check(const PlannedBatch &batch)
    {
        category_ = batch.category ? batch.category->caption : QString();
        if (batch.kind == PlannedKind::Schema)
            applyWidenings(*batch.schema);
        else if (batch.kind == PlannedKind::Copy)
            checkCopy(*batch.spec);
    }

    QList<Finding> findings;

private:
    void add(Finding finding)
    {
        finding.category = category_;
        if (!findings.contains(finding))
            findings << finding;
    }

    void add(Severity severity, const QString &database, const QString &table,
             const QString &column, const QString &text, bool dataMayTell = false)
    {
        add(Finding {severity, {}, database, table, column, text, dataMayTell});
    }

    void addShapeError(FindingKind kind, const QString &database, const QString &table,
                       const QString &column, const QString &text)
    {
        add(Finding {Severity::Error, {}, database, table, column, text, false, kind});
    }

    void addMissing(const QString &database, const QString &table, const QString &column,
                    const QString &text)
    {
        addShapeError(FindingKind::Missing, database, table, column, text);
    }

    QString sourceDb() const { return QStringLiteral("源数据库 ") + source_.name; }
    QString targetDb() const { return QStringLiteral("目标数据库 ") + target_; }

    void applyWidenings(const SchemaBatch &schema)
    {
        for (const ColumnWidening &w : schema.widenings) {
            TableShape *table = targetSchema_.table(w.table);
            ColumnShape *column = table ? table->column(w.column) : nullptr;
            const std::optional<int> widened
                = column ? widenedMaxLength(w, column->typeName, column->maxLength) : std::nullopt;
            if (!widened)
                continue;
            requireRight(table->rights.alter, target_, targetDb(), table->name, "ALTER",
                         QStringLiteral("修改"), QStringLiteral("，无法加宽列 %1").arg(column->name));
            column->maxLength = *widened;
        }
    }

    void checkCopy(const CopySpec &spec)
    {
        const TableShape *from = source_.schema.table(spec.sourceTable);
        const TableShape *to = targetSchema_.table(spec.targetTable);
        if (!from)
            addMissing(source_.name, spec.sourceTable, {},
                QStringLiteral("%1 中没有表 %2").arg(sourceDb(), spec.sourceTable));
        if (!to)
            addMissing(target_, spec.targetTable, {},
                QStringLiteral("%1 中没有表 %2").arg(targetDb(), spec.targetTable));
        if (from)
            checkSourceReads(spec, *from);
        if (to)
            checkTargetWrites(spec, *to);
        if (from && to)
            checkWidths(spec, *from, *to);
        checkRights(spec, from, to);
    }

    void requireSourceColumns(const TableShape &from, const QStringList &columns)
    {
        for (const QString &name : columns)
            if (!from.column(name))
                addMissing(source_.name, from.name, name,
                    QStringLiteral("%1 的表 %2 中没有列 %3").arg(sourceDb(), from.name, name));
    }

    void checkSourceReads(const CopySpec &spec, const TableShape &from)
    {
        for (const ColumnFeed &feed : spec.columns)
            requireSourceColumns(from,
                                 feed.select.isEmpty() ? QStringList {feed.target}
                                                       : readFragment(feed.select).columns);
        if (!spec.filter.isEmpty())
            requireSourceColumns(from, readFragment(spec.filter).columns);
    }

    void checkTargetWrites(const CopySpec &spec, const TableShape &to)
    {
        const auto written = [&](const QString &name) {
            return std::any_of(spec.columns.cbegin(), spec.columns.cend(),
                               [&](const ColumnFeed &f) {
                                   return f.target.compare(name, Qt::CaseInsensitive) == 0;
                               });
        };
        for (const ColumnFeed &feed : spec.columns) {
            const ColumnShape *column = to.column(feed.target);
            if (!column)
                addMissing(target_, to.name, feed.target,
                    QStringLiteral("%1 的表 %2 中没有列 %3").arg(targetDb(), to.name, feed.target));
            else if (column->computed)
                add(Severity::Error, target_, to.name, column->name,
                    QStringLiteral("%1 的表 %2 的列 %3 是计算列，不能写入")
                        .arg(targetDb(), to.name, column->name));
        }

        const ColumnShape *identity = to.identityColumn();
        if (spec.shape == CopyShape::Identity && !identity)
            addShapeError(FindingKind::IdentityShape, target_, to.name, {},
                QStringLiteral(
                    "%1 的表 %2 没有自增列，不能按原编号导入（SET IDENTITY_INSERT 会失败）")
                    .arg(targetDb(), to.name));
        else if (spec.shape == CopyShape::Identity && !written(identity->name))
            addShapeError(FindingKind::IdentityShape, target_, to.name, identity->name,
                QStringLiteral("%1 的表 %2 的自增列 %3 不在导入的列中，按原编号导入时必须写入它")
                    .arg(targetDb(), to.name, identity->name));
        else if (spec.shape == CopyShape::Plain && identity && written(identity->name))
            addShapeError(FindingKind::IdentityShape, target_, to.name, identity->name,
                QStringLiteral(
                    "%1 的表 %2 的列 %3 是自增列，这项导入不打开 IDENTITY_INSERT，不能写入它")
                    .arg(targetDb(), to.name, identity->name));

        for (const ColumnShape &column : to.columns) {
            const bool filledByServer = column.identity || column.computed || column.hasDefault
                || column.typeName == u"timestamp";
            if (!column.nullable && !filledByServer && !written(column.name))
                add(Severity::Error, target_, to.name, column.name,
                    QStringLiteral("%1 的表 %2 的列 %3 不允许为空且没有默认值，但导入不写入它")
                        .arg(targetDb(), to.name, column.name));
        }
    }

    // The widest text the select item can give; empty when it cannot be bounded.
    std::optional<TextSize> feedSize(const ColumnFeed &feed, const TableShape &from)
    {
        const SqlFragment item = readFragment(feed.select.isEmpty() ? feed.target : feed.select);
        std::optional<TextSize> size;
        const auto take = [&](const TextSize &part) {
            if (!size)
                size = part;
            else
                widen(*size, part);
        };
        for (const QString &name : item.columns)
            if (const ColumnShape *column = from.column(name))
                if (const auto columnSize = textSize(*column))
                    take(*columnSize);
        for (const QString &text : item.textConstants)
            take(constantSize(text));
        for (const QString &number : item.numberConstants)
            take(constantSize(number));
        if (!size)
            return std::nullopt;
        if (item.isColumn) {
            const ColumnShape *column = from.column(item.columns.first());
            size->shown = QStringLiteral("%1 的表 %2 的列 %3（%4）")
                              .arg(sourceDb(), from.name, column->name, declaredType(*column));
        } else {
            size->shown = QStringLiteral("表达式 %1").arg(feed.select);
        }
        return size;
    }

    void checkWidths(const CopySpec &spec, const TableShape &from, const TableShape &to)
    {
        for (const ColumnFeed &feed : spec.columns) {
            const ColumnShape *column = to.column(feed.target);
            if (!column || !isTextType(column->typeName))
                continue;
            const std::optional<TextSize> room = textSize(*column);
            const std::optional<TextSize> need = feedSize(feed, from);
            if (!room || !need)
                continue;
            const bool narrower = isUnicodeText(column->typeName) ? need->chars > room->chars
                                                                  : need->bytes > room->bytes;
            if (narrower)
                add(Severity::Warning, target_, to.name, column->name,
                    QStringLiteral("%1 的表 %2 的列 %3（%4）比%5窄，放不下的值会使导入出错")
                        .arg(targetDb(), to.name, column->name, declaredType(*column), need->shown),
                    true);
        }
    }

    // A right the login lacks is an error; one the server would not answer for (HAS_PERMS_BY_NAME
    // gives NULL, e.g. for a securable it cannot resolve) is named as not known.
    // `consequence` follows the sentence: empty, or what the missing right stops.
    void requireRight(std::optional<bool> held, const QString &database,
                      const QString &databaseText, const QString &table, const char *permission,
                      const QString &action, const QString &consequence)
    {
        if (held == true)
            return;
        if (held == false)
            add(Severity::Error, database, table, {},
                QStringLiteral("登录用户没有%1%2 中表 %3 的权限（%4）%5")
                    .arg(action, databaseText, table, QLatin1String(permission), consequence));
        else
            add(Severity::Warning, database, table, {},
                QStringLiteral("服务器未回答登录用户能否%1%2 中的表 %3（HAS_PERMS_BY_NAME 对 %4 "
                               "权限返回 NULL），未检查该权限%5；没有这项权限导入会出错")
                    .arg(action, databaseText, table, QLatin1String(permission), consequence));
    }

    void checkRights(const CopySpec &spec, const TableShape *from, const TableShape *to)
    {
        if (from)
            requireRight(from->rights.select, source_.name, sourceDb(), from->name, "SELECT",
                         QStringLiteral("读取"), {});
        if (!to)
            return;
        requireRight(to->rights.remove, target_, targetDb(), to->name, "DELETE",
                     QStringLiteral("删除"), {});
        requireRight(to->rights.insert, target_, targetDb(), to->name, "INSERT",
                     QStringLiteral("插入"), {});
        // SET IDENTITY_INSERT needs ALTER on the table; a plain copy does not.
        if (spec.shape == CopyShape::Identity)
            requireRight(to->rights.alter, target_, targetDb(), to->name, "ALTER",
                         QStringLiteral("修改"), {});
    }

    const DatabaseSide &source_;
    QString target_;
    SchemaSnapshot targetSchema_;
    QString category_;
};

} // namespace

QList<Finding> checkPlan(const RunPlan &plan, const DatabaseSide &source,
                         const DatabaseSide &target)
{
    Checker checker(source, target);
    for (const PlannedBatch &batch : plan.batches)
        checker.check(batch);
    return checker.findings;
}

} // namespace qkq
