#include "ConstraintCheck.h"

#include "CopyRows.h"
#include "CopySource.h"
#include "SqlFragment.h"
#include "TargetConstraints.h"
#include "db/Error.h"
#include "db/SqlQuoting.h"
#include "migration/link/DatabaseLink.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qkq {
namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The rows a copy writes, under the target columns' names, as a FROM item without its alias.
QString rowsOf(const CopySpec &spec, const QString &sourceDatabase)
{
    QStringList items;
    for (const ColumnFeed &feed : spec.columns)
        items << feedExpression(feed) + QStringLiteral(" as ") + db::bracketed(feed.target);
    return QStringLiteral("(select ") + items.join(QStringLiteral(", ")) + u' '
        + copySourceClause(spec, sourceDatabase, {}) + u')';
}

// A text value as it compares with a target column of another database's collation: cast, it
// takes the target database's collation, which gives way to the column's own.
QString comparable(const QString &value, const TableShape *table, const QString &column)
{
    const ColumnShape *shape = table ? table->column(column) : nullptr;
    if (!shape || !isTextType(shape->typeName) || shape->typeName == u"text"
        || shape->typeName == u"ntext")
        return value;
    return QStringLiteral("cast(%1 as nvarchar(max))").arg(value);
}

// One copy of the plan, and its rows where the catalogues know both of its tables.
struct PlannedCopy
{
    const PlannedBatch *batch;
    std::optional<CopyRows> rows;
};

// A table as one copy meets it: rows an earlier copy wrote, the copy's own, or those it holds now.
struct TableState
{
    QString from; // a FROM item, without its alias
    QString described; // where the rows come from, for the operator
    const TableShape *shape; // null when the check did not read the table
    const CopySpec *copy = nullptr; // the copy whose rows these are; null for the rows held now
};

// The columns as the rows name them: a copy's rows as its feeds spell them (a server may compare
// names case-sensitively); empty when the copy does not write one of them.
std::optional<QStringList> spelled(const TableState &state, const QStringList &columns)
{
    if (!state.copy)
        return columns;
    QStringList names;
    for (const QString &column : columns) {
        const auto feed = std::find_if(state.copy->columns.cbegin(), state.copy->columns.cend(),
                                       [&](const ColumnFeed &f) { return sameName(f.target, column); });
        if (feed == state.copy->columns.cend())
            return std::nullopt;
        names << feed->target;
    }
    return names;
}

bool isServerGiven(const ColumnShape &column)
{
    return column.identity || column.hasDefault || column.computed;
}

// The first of the columns that `copy` leaves out and the server fills; null when none is.
const ColumnShape *serverGiven(const CopySpec &copy, const TableShape *table,
                               const QStringList &columns)
{
    for (const QString &name : columns) {
        const ColumnShape *column = table ? table->column(name) : nullptr;
        const bool written
            = std::any_of(copy.columns.cbegin(), copy.columns.cend(),
                          [&](const ColumnFeed &f) { return sameName(f.target, name); });
        if (column && !written && isServerGiven(*column))
            return column;
    }
    return nullptr;
}

QString serverGivenText(const ColumnShape &column)
{
    return QStringLiteral("它读取的列 %1 不由导入写入，其值由服务器给出，无法事先得知")
        .arg(column.name);
}

class ConstraintChecker
{
public:
    ConstraintChecker(DatabaseLink &conBS, const RunPlan &plan, const Catalogues &catalogues,
                      const TableKeys &sourceKeys, TargetConstraints constraints)
        : conBS_(conBS), plan_(plan), catalogues_(catalogues), constraints_(std::move(constraints))
    {
        for (const PlannedBatch &batch : plan.batches) {
            if (batch.kind != PlannedKind::Copy)
                continue;
            PlannedCopy &copy = copies_.emplace_back(PlannedCopy {&batch, std::nullopt});
            const CopySpec &spec = *batch.spec;
            const TableShape *from = catalogues.source->schema.table(spec.sourceTable);
            const TableShape *to = catalogues.target->schema.table(spec.targetTable);
            if (!from || !to)
                continue;
            const KeyIndex *sourceKey = sourceKeys.primaryKey(spec.sourceTable);
            copy.rows.emplace(CopyRows {spec,
                                        plan.sourceDatabase,
                                        plan.targetDatabase,
                                        batch.category ? batch.category->caption : QString(),
                                        *from,
                                        *to,
                                        sourceKey ? sourceKey->columns : QStringList(),
                                        noKeys_,
                                        noKeys_});
        }
    }

    QList<Finding> findings()
    {
        QList<Finding> found;
        // Each constraint on its own: one the server cannot answer for is named as not checked,
        // and the others still tell.
        const auto each = [&](std::size_t index, const QString &what, auto check) {
            try {
                found << check();
            } catch (const std::exception &error) {
                found << notChecked(index, what, db::failureText(error));
            }
        };
        for (std::size_t i = 0; i < copies_.size(); ++i) {
            if (copies_[i].rows) {
                for (const ForeignKey &key : constraints_.foreignKeys)
                    if (sameName(key.table, copies_[i].batch->targetTable))
                        each(i, QStringLiteral("外键约束 %1").arg(key.name),
                             [&] { return keyFindings(i, key); });
                for (const CheckConstraint &check : constraints_.checks)
                    if (sameName(check.table, copies_[i].batch->targetTable))
                        each(i, QStringLiteral("检查约束 %1").arg(check.name),
                             [&] { return checkFindings(i, check); });
            }
            for (const ForeignKey &key : constraints_.foreignKeys)
                if (sameName(key.referencedTable, copies_[i].batch->targetTable)
                    && !sameName(key.table, key.referencedTable))
                    each(i,
                         QStringLiteral("导入前删除现有行时表 %1 中的行是否仍通过外键约束 %2 "
                                        "引用它")
                             .arg(key.table, key.name),
                         [&] { return deleteFindings(i, key); });
        }
        return found;
    }

private:
    // "目标数据库 BS 的表 T：未检查<what>（<why>）", for the copy at `index`.
    Finding notChecked(std::size_t index, const QString &what, const QString &why) const
    {
        const PlannedBatch &batch = *copies_[index].batch;
        return {Severity::Warning,
                batch.category ? batch.category->caption : QString(),
                plan_.targetDatabase,
                batch.targetTable,
                {},
                QStringLiteral("目标数据库 %1 的表 %2：未检查%3（%4）")
                    .arg(plan_.targetDatabase, batch.targetTable, what, why)};
    }

    // `table` as the copy at `index` meets it.
    TableState stateAt(std::size_t index, const QString &table) const
    {
        const TableShape *shape = catalogues_.target->schema.table(table);
        const PlannedBatch &batch = *copies_[index].batch;
        if (sameName(batch.targetTable, table))
            return {rowsOf(*batch.spec, plan_.sourceDatabase),
                    QStringLiteral("本次导入写入该表的行"), shape, batch.spec};
        for (std::size_t j = index; j-- > 0;)
            if (sameName(copies_[j].batch->targetTable, table))
                return {rowsOf(*copies_[j].batch->spec, plan_.sourceDatabase),
                        QStringLiteral("本次导入先写入表 %1 的行").arg(table), shape,
                        copies_[j].batch->spec};
        return {QStringLiteral("dbo.") + db::bracketed(table),
                QStringLiteral("表 %1 现有的行").arg(table), shape};
    }

    // "r.[k1] = w.[f1] and …", each side as the server compares it.
    static QString matching(const ForeignKey &key, const QString &referenced,
                            const TableShape *referencedShape, const QString &referencing,
                            const TableShape *referencingShape)
    {
        QStringList pairs;
        for (qsizetype c = 0; c < key.columns.size(); ++c)
            pairs << comparable(referenced + u'.' + db::bracketed(key.referencedColumns.at(c)),
                                referencedShape, key.referencedColumns.at(c))
                    + QStringLiteral(" = ")
                    + comparable(referencing + u'.' + db::bracketed(key.columns.at(c)),
                                 referencingShape, key.columns.at(c));
        return pairs.join(QStringLiteral(" and "));
    }

    static QString present(const ForeignKey &key, const QString &alias)
    {
        QStringList columns;
        for (const QString &column : key.columns)
            columns << alias + u'.' + db::bracketed(column) + QStringLiteral(" is not null");
        return columns.join(QStringLiteral(" and "));
    }

    qint64 count(const QString &from, const QString &condition)
    {
        const QList<QStringList> answer = conBS_.queryRows(
            QStringLiteral("select count_big(*) from %1 where %2").arg(from, condition));
        return answer.isEmpty() ? 0 : answer.first().value(0).toLongLong();
    }

    Finding rowsError(const CopyRows &rows, const QString &column, qint64 found,
                      const QString &problem, const QString &condition, const QString &keyColumn)
    {
        return dataError(rows, column,
                         QStringLiteral("%1 行%2（源数据库 %3 的表 %4 中%5）")
                             .arg(QString::number(found), problem, rows.sourceDatabase,
                                  rows.source.name,
                                  offendingKeys(conBS_, rows, condition, keyColumn)));
    }

    // Rows of the copy whose key the referenced table will not hold.
    QList<Finding> keyFindings(std::size_t index, const ForeignKey &declared)
    {
        const CopyRows &rows = *copies_[index].rows;
        const TableState own = stateAt(index, declared.table);
        const TableState referenced = stateAt(index, declared.referencedTable);
        ForeignKey key = declared;
        const std::optional<QStringList> columns = spelled(own, key.columns);
        const std::optional<QStringList> referencedColumns
            = spelled(referenced, key.referencedColumns);
        // A column the copy leaves out gets NULL, which references nothing, or a value the server
        // gives, which the check cannot know; one an earlier copy leaves out references nothing.
        if (!columns) {
            if (const ColumnShape *given = serverGiven(*own.copy, own.shape, key.columns))
                return {notChecked(index, QStringLiteral("外键约束 %1").arg(key.name),
                                   serverGivenText(*given))};
            return {};
        }
        key.columns = *columns;
        if (!referencedColumns)
            return referencedLeftOut(index, key, referenced);
        key.referencedColumns = *referencedColumns;
        const QString condition = present(key, QStringLiteral("copy_rows"))
            + QStringLiteral(" and not exists (select 1 from %1 as referenced_rows where %2)")
                  .arg(referenced.from,
                       matching(key, QStringLiteral("referenced_rows"), referenced.shape,
                                QStringLiteral("copy_rows"), &rows.target));
        return keyRowsFindings(rows, key, condition,
                               QStringLiteral("的值在%1中找不到，违反外键约束 %2（引用表 %3 的 %4），"
                                              "导入会失败")
                                   .arg(referenced.described, key.name, key.referencedTable,
                                        key.referencedColumns.join(QStringLiteral(", "))));
    }

    // The rows of the copy that meet `condition`, as one error naming the key's columns; none
    // where no row does.
    QList<Finding> keyRowsFindings(const CopyRows &rows, const ForeignKey &key,
                                   const QString &condition, const QString &problem)
    {
        const qint64 found = count(rows.table(), condition);
        if (found == 0)
            return {};
        return {rowsError(rows, key.columns.join(QStringLiteral(", ")), found, problem, condition,
                          key.columns.first())};
    }

    // The referenced table's rows come from a copy that leaves a referenced column out: the
    // server gives it a value the check cannot know, or it is NULL and no row of this copy with
    // the key set finds its row.
    QList<Finding> referencedLeftOut(std::size_t index, const ForeignKey &key,
                                     const TableState &referenced)
    {
        const QString what = QStringLiteral("外键约束 %1").arg(key.name);
        if (const ColumnShape *given
            = serverGiven(*referenced.copy, referenced.shape, key.referencedColumns))
            return {notChecked(index, what,
                               QStringLiteral("它引用的表 %1 的行由本次导入写入，")
                                       .arg(key.referencedTable)
                                   + serverGivenText(*given))};
        const CopyRows &rows = *copies_[index].rows;
        return keyRowsFindings(rows, key, present(key, QStringLiteral("copy_rows")),
                               QStringLiteral("的值在%1中找不到：写入表 %2 的导入不写入被引用的列 "
                                              "%3，这些列将为 NULL，违反外键约束 %4，导入会失败")
                                   .arg(referenced.described, key.referencedTable,
                                        key.referencedColumns.join(QStringLiteral(", ")),
                                        key.name));
    }

    // Rows of the copy for which the condition is false. A name in the definition that is no
    // column of the table (a type, a schema before a function) is left as it is.
    QList<Finding> checkFindings(std::size_t index, const CheckConstraint &check)
    {
        const CopyRows &rows = *copies_[index].rows;
        QString definition = check.definition;
        QStringList columns;
        for (const QString &name : readFragment(check.definition).columns) {
            const ColumnShape *shape = rows.target.column(name);
            if (!shape || columns.contains(shape->name, Qt::CaseInsensitive))
                continue;
            columns << shape->name;
            if (rows.feed(shape->name))
                continue;
            // A column the copy leaves out is NULL unless the server fills it: then the check
            // cannot know its value.
            if (isServerGiven(*shape))
                return {notChecked(index, QStringLiteral("检查约束 %1").arg(check.name),
                                   serverGivenText(*shape))};
            definition.replace(db::bracketed(name), QStringLiteral("NULL"), Qt::CaseInsensitive);
        }
        const QString condition = QStringLiteral("not %1").arg(definition);
        const qint64 found = count(rows.table(), condition);
        if (found == 0)
            return {};
        const QString column
            = check.column.isEmpty() ? columns.join(QStringLiteral(", ")) : check.column;
        return {rowsError(
            rows, column, found,
            QStringLiteral("不满足检查约束 %1 %2，导入会失败").arg(check.name, check.definition),
            condition, columns.value(0, column))};
    }

    // Rows of another table that will still reference the copy's table when its DELETE runs.
    QList<Finding> deleteFindings(std::size_t index, const ForeignKey &declared)
    {
        const PlannedBatch &batch = *copies_[index].batch;
        const TableState referencing = stateAt(index, declared.table);
        ForeignKey key = declared;
        const std::optional<QStringList> columns = spelled(referencing, key.columns);
        if (!columns) {
            // An earlier copy left the key NULL, which references nothing, or to a value the
            // server gives, which the check cannot know.
            if (const ColumnShape *given
                = serverGiven(*referencing.copy, referencing.shape, key.columns))
                return {
                    notChecked(index,
                               QStringLiteral("导入前删除现有行时表 %1 中的行是否仍通过外键约束 "
                                              "%2 引用它")
                                   .arg(key.table, key.name),
                               serverGivenText(*given))};
            return {};
        }
        key.columns = *columns;
        const QString condition = present(key, QStringLiteral("w"))
            + QStringLiteral(" and exists (select 1 from dbo.%1 as r where %2)")
                  .arg(db::bracketed(batch.targetTable),
                       matching(key, QStringLiteral("r"),
                                catalogues_.target->schema.table(batch.targetTable),
                                QStringLiteral("w"), referencing.shape));
        const qint64 found = count(referencing.from + QStringLiteral(" as w"), condition);
        if (found == 0)
            return {};
        bool refilledLater = false;
        for (std::size_t j = index + 1; j < copies_.size(); ++j)
            refilledLater = refilledLater || sameName(copies_[j].batch->targetTable, key.table);
        const QString why = referencing.copy ? QStringLiteral("这些行由本次导入先写入")
            : refilledLater ? QStringLiteral("该表在本次导入中稍后才被清空")
                            : QStringLiteral("该表不在本次导入中");
        const QString where
            = QStringLiteral("目标数据库 %1 的表 %2：导入前删除现有行时表 %3 中有 %4 "
                             "行引用它（外键约束 %5，%6），")
                  .arg(plan_.targetDatabase, batch.targetTable, key.table, QString::number(found),
                       key.name, why);
        // A referential action changes the referencing rows instead of failing the DELETE.
        static const QStringList actions
            = {QStringLiteral("删除会失败"), QStringLiteral("这些行会被级联删除"),
               QStringLiteral("这些行的外键列会被置为 NULL"),
               QStringLiteral("这些行的外键列会被置为默认值")};
        const qsizetype action
            = key.deleteAction > 0 && key.deleteAction < actions.size() ? key.deleteAction : 0;
        return {Finding {action == 0 ? Severity::Error : Severity::Warning,
                         batch.category ? batch.category->caption : QString(),
                         plan_.targetDatabase,
                         batch.targetTable,
                         {},
                         where + actions.at(action)}};
    }

    DatabaseLink &conBS_;
    const RunPlan &plan_;
    const Catalogues &catalogues_;
    TargetConstraints constraints_;
    TableKeys noKeys_; // the constraint checks compare no unique keys
    std::vector<PlannedCopy> copies_;
};

} // namespace

QList<Finding> constraintFindings(DatabaseLink &conBS, const RunPlan &plan,
                                  const Catalogues &catalogues, const TableKeys &sourceKeys)
{
    if (!catalogues.source || !catalogues.target)
        return {};
    QStringList targets;
    for (const PlannedBatch &batch : plan.batches)
        if (batch.kind == PlannedKind::Copy
            && !targets.contains(batch.targetTable, Qt::CaseInsensitive))
            targets << batch.targetTable;
    if (targets.isEmpty())
        return {};
    TargetConstraints constraints;
    QList<Finding> unread;
    const auto read = [&](const QString &what, auto readRows) {
        try {
            readRows();
        } catch (const std::exception &error) {
            unread << Finding {Severity::Warning,
                               {},
                               plan.targetDatabase,
                               targets.size() == 1 ? targets.first() : QString(),
                               {},
                               QStringLiteral("目标数据库 %1 的表 %2：无法读取%3（%4），未检查%3")
                                   .arg(plan.targetDatabase, targets.join(QStringLiteral("、")),
                                        what, db::failureText(error))};
        }
    };
    // Each list whole or not at all: rows before a row of another shape are no list.
    read(QStringLiteral("外键约束"), [&] {
        TargetConstraints keys;
        addForeignKeyRows(keys, conBS.queryRows(foreignKeyQuery(targets)));
        constraints.foreignKeys = keys.foreignKeys;
    });
    read(QStringLiteral("检查约束"), [&] {
        TargetConstraints checks;
        addCheckRows(checks, conBS.queryRows(checkConstraintQuery(targets)));
        constraints.checks = checks.checks;
    });
    if (constraints.foreignKeys.isEmpty() && constraints.checks.isEmpty())
        return unread;
    return unread
        + ConstraintChecker(conBS, plan, catalogues, sourceKeys, std::move(constraints)).findings();
}

} // namespace qkq
