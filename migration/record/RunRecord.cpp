#include "RunRecord.h"

#include <QDir>

namespace qkq {

namespace {

const auto timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The text's lines, the first after the time and the rest indented below it, so that a message
// of several lines stays one entry.
QString stamped(const QString &text)
{
    const QString time = QDateTime::currentDateTime().toString(timeFormat) + u' ';
    QStringList lines = text.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        lines[i] = QString(time.size(), u' ') + lines[i];
    return time + lines.join(u'\n');
}

} // namespace

RunRecord::RunRecord(Operator &inner, RecordSubject subject, QStringList folders)
    : inner_(inner), subject_(std::move(subject)), folders_(std::move(folders))
{ }

RunRecord::~RunRecord() = default;

QString RunRecord::path() const
{
    return file_ ? file_->path() : QString();
}

void RunRecord::finish(const QString &outcome)
{
    keep(ranLine());
    keep(QStringLiteral("结果：") + outcome);
}

QString RunRecord::ranLine() const
{
    QStringList captions;
    for (const RecordedCategory &category : subject_.categories) {
        if (copied_.contains(category.id))
            captions << category.caption;
    }
    return QStringLiteral("实际导入：")
        + (captions.isEmpty() ? QStringLiteral("无") : captions.join(QStringLiteral("、")));
}

QString RunRecord::fieldText(Field field) const
{
    return inner_.fieldText(field);
}

bool RunRecord::isTicked(CategoryId category) const
{
    const bool ticked = inner_.isTicked(category);
    current_ = ticked ? std::optional(category) : std::nullopt;
    return ticked;
}

bool RunRecord::isOptionTicked(RunOption option) const
{
    return inner_.isOptionTicked(option);
}

void RunRecord::setStatus(const QString &text)
{
    inner_.setStatus(text);
    keep(QStringLiteral("状态：") + text);
}

void RunRecord::setActivity(const QString &text)
{
    inner_.setActivity(text);
    if (!text.isEmpty())
        keep(text);
}

void RunRecord::setStartEnabled(bool enabled)
{
    inner_.setStartEnabled(enabled);
}

bool RunRecord::confirm(const QString &caption, const Review &review)
{
    keep(QStringLiteral("询问（%1）：%2").arg(caption, reviewText(review)));
    const bool ok = inner_.confirm(caption, review);
    keep(ok ? QStringLiteral("回答：确定") : QStringLiteral("回答：取消"));
    if (ok && !confirmed_) {
        confirmed_ = true;
        open();
    }
    return ok;
}

void RunRecord::showMessage(const QString &text)
{
    keep(QStringLiteral("提示：") + text);
    inner_.showMessage(text);
}

void RunRecord::showCheck(const QString &title, const Review &review)
{
    keep(QStringLiteral("报告（%1）：%2").arg(title, reviewText(review)));
    inner_.showCheck(title, review);
}

void RunRecord::showReport(const QString &title, const QString &text)
{
    keep(QStringLiteral("报告（%1）：%2").arg(title, text));
    inner_.showReport(title, text);
}

void RunRecord::setProgress(int finished, int total)
{
    inner_.setProgress(finished, total);
}

void RunRecord::copyStarted(const QString &targetTable)
{
    inner_.copyStarted(targetTable);
    if (current_ && !copied_.contains(*current_))
        copied_ << *current_;
    keep(QStringLiteral("开始导入 ") + targetTable);
}

void RunRecord::appendLog(const QString &line)
{
    inner_.appendLog(line);
    keep(line);
}

void RunRecord::keep(const QString &text)
{
    const QString line = stamped(text);
    if (!confirmed_)
        pending_ << line;
    else
        write(line);
}

void RunRecord::open()
{
    QString error;
    file_ = RecordFile::create(folders_, subject_.bsDbName, subject_.started, &error);
    if (!file_) {
        giveUp(error);
        return;
    }
    for (const QString &line : header() + pending_)
        write(line);
    pending_.clear();
    if (file_)
        inner_.appendLog(QStringLiteral("迁移记录：") + QDir::toNativeSeparators(file_->path()));
}

void RunRecord::write(const QString &line)
{
    if (failed_ || !file_)
        return;
    QString error;
    if (!file_->writeLine(line, &error))
        giveUp(error);
}

void RunRecord::giveUp(const QString &reason)
{
    failed_ = true;
    file_.reset();
    pending_.clear();
    inner_.appendLog(QStringLiteral("注意：无法写入迁移记录：") + reason);
}

QStringList RunRecord::header() const
{
    QStringList requested;
    for (const RecordedCategory &category : subject_.categories)
        requested << category.caption;
    return {
        QStringLiteral("迁库桥 迁移记录"),
        QStringLiteral("开始时间：") + subject_.started.toString(timeFormat),
        QStringLiteral("程序版本：") + QStringLiteral(QKQ_VERSION),
        QStringLiteral("SQL服务器地址：") + subject_.sqlAddress,
        QStringLiteral("用户名：") + subject_.userNo,
        QStringLiteral("CS数据库：") + subject_.csDbName,
        QStringLiteral("BS数据库：") + subject_.bsDbName,
        QStringLiteral("ODBC驱动：") + subject_.driver,
        QStringLiteral("导入类别：") + requested.join(QStringLiteral("、")),
        QStringLiteral("选项：") + subject_.options,
        QString(40, u'-'),
    };
}

} // namespace qkq
