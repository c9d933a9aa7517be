#include "HeadlessOperator.h"

#include <utility>

namespace qkq::cli {

HeadlessOperator::HeadlessOperator(HeadlessOptions options, QString password, Console &console)
    : options_(std::move(options)), password_(std::move(password)), console_(console)
{ }

QString HeadlessOperator::fieldText(Field field) const
{
    switch (field) {
    case Field::SqlAddress:
        return options_.server;
    case Field::UserNo:
        return options_.user;
    case Field::Password:
        return password_;
    case Field::CsDbName:
        return options_.sourceDb;
    case Field::BsDbName:
        return options_.targetDb;
    }
    Q_UNREACHABLE();
}

bool HeadlessOperator::isTicked(CategoryId category) const
{
    return options_.categories.contains(category);
}

bool HeadlessOperator::isOptionTicked(RunOption option) const
{
    switch (option) {
    case RunOption::BackupTarget:
        return options_.backupTarget;
    case RunOption::CommitEachTable:
        return options_.commitEachTable;
    case RunOption::VerifyCopies:
        return options_.verifyCopies;
    }
    Q_UNREACHABLE();
}

// A finished step's status text heads its log line, which says the rest: printed once, there.
void HeadlessOperator::setStatus(const QString &) { }

// The lines of a job are what happened, not what is about to.
void HeadlessOperator::setActivity(const QString &) { }

// A headless process makes exactly one job, so there is no start control to guard.
void HeadlessOperator::setStartEnabled(bool) { }

bool HeadlessOperator::confirm(const QString &caption, const Review &review)
{
    const QString question = caption + QStringLiteral(": ") + reviewText(review);
    console_.writeLine(question);
    if (options_.assumeYes) {
        console_.writeLine(QStringLiteral("OK (--yes)"));
        return true;
    }
    if (!console_.isInteractive()) {
        console_.writeLine(QStringLiteral("Cancel (no terminal to answer on and no --yes)"));
        return false;
    }
    // Output taken to a file or a pipe: the question goes where its prompt goes too, so that
    // nobody confirms a question they never saw.
    const QString prompt = console_.outputMeetsThePrompt() ? QStringLiteral("[y/N] ")
                                                           : question + QStringLiteral("\n[y/N] ");
    const QString answer = console_.readLine(prompt, true).value_or(QString()).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

void HeadlessOperator::showMessage(const QString &text)
{
    console_.writeLine(text);
}

void HeadlessOperator::showCheck(const QString &, const Review &review)
{
    console_.writeLine(reviewText(review));
}

void HeadlessOperator::showReport(const QString &, const QString &text)
{
    console_.writeLine(text);
}

// The log lines already say how far the run is.
void HeadlessOperator::setProgress(int, int) { }
void HeadlessOperator::copyStarted(const QString &) { }

void HeadlessOperator::appendLog(const QString &line)
{
    console_.writeLine(line);
}

} // namespace qkq::cli
