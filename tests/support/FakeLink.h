#pragma once

// Test doubles for the run: an operator whose answers and field texts a test sets, and
// connections that record what the run asked of them and fail where told to.

#include "TickedOptions.h"
#include "migration/link/Connections.h"
#include "migration/link/DatabaseLink.h"
#include "migration/operator/Operator.h"

#include <QList>
#include <QMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qkq::testing_support {

// Fake links hold no rows a copy could be compared with: 导入后逐行核对 starts unticked.
struct FakeOperator final : Operator, TickedOptions
{
    FakeOperator() { verify = false; }

    QMap<Field, QString> fields;
    QList<CategoryId> ticked;
    bool answer = true;

    QStringList statuses;
    QList<bool> startEnabled;
    QStringList messages;
    QStringList confirmations; // caption + "|" + the review's text
    QList<std::pair<int, int>> progress; // finished, total
    QStringList copiesStarted;
    QStringList log;
    QStringList activities;
    QStringList reports; // title + "|" + text
    // Called as each copy starts: the operator typing or ticking while the run goes on.
    std::function<void(const QString &)> onCopyStarted;

    QString fieldText(Field field) const override { return fields.value(field); }
    bool isTicked(CategoryId category) const override { return ticked.contains(category); }
    bool isOptionTicked(RunOption option) const override { return isOn(option); }
    void setStatus(const QString &text) override { statuses << text; }
    void setStartEnabled(bool enabled) override { startEnabled << enabled; }
    bool confirm(const QString &caption, const Review &review) override
    {
        confirmations << caption + u'|' + reviewText(review);
        return answer;
    }
    void showMessage(const QString &text) override { messages << text; }
    void showCheck(const QString &title, const Review &review) override
    {
        reports << title + u'|' + reviewText(review);
    }
    void showReport(const QString &title, const QString &text) override
    {
        reports << title + u'|' + text;
    }
    void setActivity(const QString &text) override { activities << text; }
    void setProgress(int finished, int total) override { progress << std::pair(finished, total); }
    void copyStarted(const QString &targetTable) override
    {
        copiesStarted << targetTable;
        if (onCopyStarted)
            onCopyStarted(targetTable);
    }
    void appendLog(const QString &line) override { log << line; }
};

class FakeLink final : public DatabaseLink
{
public:
    bool failOpen = false;
    std::optional<int> failBatch; // index of the runBatch call that fails
    qint64 probeRows = 0;
    // The row counts every batch reports, statement by statement; nothing from the driver for
    // statements beyond the list.
    QList<db::RowCount> rowCounts;
    // What queryInteger answers: the rows a target table holds after its copy.
    qint64 tableRows = 0;
    // Called inside runBatch: the operator acting while a copy runs.
    std::function<void()> duringBatch;
    // Called inside queryRows: the operator acting while the check before a run reads.
    std::function<void()> duringQuery;
    // Called inside open, before it returns: the operator acting as a login answers.
    std::function<void()> duringOpen;
    std::atomic_int cancels = 0; // cancel() may come from another thread
    // The answer to every catalogue query (the other queries of the check get no rows);
    // fakeConnections() and describeCatalogue() fill it so that the check before a run finds
    // nothing.
    QList<QStringList> catalogueRows;
    // HAS_PERMS_BY_NAME's answer to whether the login may back up the target.
    QString backupRight = QStringLiteral("1");
    // Whether the login holds a role that may put identity values back (DBCC CHECKIDENT).
    QString reseedRight = QStringLiteral("1");

    QList<ConnectionTexts> opens;
    int closes = 0;
    QList<db::Batch> batches;
    QStringList queries;
    QStringList integerQueries;
    QStringList statementsAlone; // runAlone's, which report no message
    // runToTheEnd's, each with the number of batches run before it.
    QList<std::pair<qsizetype, QString>> toTheEnd;
    QStringList catalogueQueries;

    void open(const ConnectionTexts &texts) override;
    void close() override;
    bool isOpen() const override { return open_; }
    // Fakes name no driver: the run logs no session line for them.
    QString sessionText() override { return {}; }
    std::optional<db::DriverAttempt> connectedThrough() const override { return std::nullopt; }
    QList<db::RowCount> runBatch(const db::Batch &batch) override;
    bool hasRows(const QString &query) override;
    qint64 queryInteger(const QString &query) override;
    void runAlone(const QString &statement,
                  const std::function<void(const db::Diagnostic &)> &onMessage) override;
    QList<QStringList> runToTheEnd(const QString &statement) override;
    void cancel() override;
    QList<QStringList> queryRows(const QString &query) override;

private:
    bool open_ = false;
    std::atomic_bool cancelled_ = false;
    // The transaction as a server from 2016 on numbers it: one number for the life of the one
    // the run begins, a new one for each statement outside it.
    int tranCount_ = 0;
    qint64 transactionNumber_ = 0;
};

// Connections over two fake links, for tests that hand a whole Connections to the window or the
// headless run. The links stay owned by `connections`; the pointers live as long as it does.
struct FakeConnections
{
    std::unique_ptr<Connections> connections;
    FakeLink *source = nullptr;
    FakeLink *target = nullptr;
};

// Links answering the catalogue query with describeCatalogue(standard catalogue).
FakeConnections fakeConnections(bool sourceOpens = true, bool targetOpens = true);

// Rows of the catalogue query describing every table a catalogue reads or writes, with every
// column it names: text columns nvarchar(100), nullable, and the first column of each identity
// copy's target an identity column. The check finds nothing in such a database.
QList<QStringList> describeCatalogue(const Catalogue &catalogue);

} // namespace qkq::testing_support
