#pragma once

// An operator who ticks the given categories, answers the one question before a run as told, and
// remembers everything the run showed.

#include "migration/operator/Operator.h"
#include "tests/support/TickedOptions.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <utility>

namespace qkq::testing_categories {

class RecordingOperator : public Operator, public testing_support::TickedOptions
{
public:
    QString fieldText(Field field) const override { return fields.value(field); }
    bool isTicked(CategoryId category) const override { return ticked.contains(category); }
    bool isOptionTicked(RunOption option) const override { return isOn(option); }
    void setStatus(const QString &text) override { statuses << text; }
    void setStartEnabled(bool enabled) override { startEnabled = enabled; }
    bool confirm(const QString &caption, const Review &review) override
    {
        confirmations << caption + u'|' + reviewText(review);
        return accept;
    }
    void showMessage(const QString &text) override { messages << text; }
    void showCheck(const QString &, const Review &review) override
    {
        reports << reviewText(review);
    }
    void showReport(const QString &, const QString &text) override { reports << text; }
    void setActivity(const QString &) override { }
    void setProgress(int finished, int total) override { progress = {finished, total}; }
    void copyStarted(const QString &) override { }
    void appendLog(const QString &line) override { log << line; }

    QMap<Field, QString> fields;
    QSet<CategoryId> ticked;
    QStringList statuses;
    QStringList messages;
    QStringList reports;
    QStringList log;
    std::pair<int, int> progress; // the last finished, total
    QStringList confirmations; // caption + "|" + the review's text
    bool accept = true; // the answer to the question before a run
    bool startEnabled = true;
};

} // namespace qkq::testing_categories
