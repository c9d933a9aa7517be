#pragma once

// An operator who ticks the given categories, confirms the direction, answers the check's warnings
// as told, and remembers everything the run showed.

#include "migration/Operator.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace qkq::testing_categories {

class RecordingOperator : public Operator
{
public:
    QString fieldText(Field field) const override { return fields.value(field); }
    bool isTicked(CategoryId category) const override { return ticked.contains(category); }
    void setStatus(const QString &text) override { statuses << text; }
    void setStartEnabled(bool enabled) override { startEnabled = enabled; }
    bool confirm(const QString &caption, const QString &text) override
    {
        confirmations << caption + u'|' + text;
        return confirmations.size() == 1 || acceptWarnings;
    }
    void showMessage(const QString &text) override { messages << text; }
    void processEvents() override { }

    QMap<Field, QString> fields;
    QSet<CategoryId> ticked;
    QStringList statuses;
    QStringList messages;
    QStringList confirmations; // caption + "|" + text
    bool acceptWarnings = true; // the answer to every question after the direction's
    bool startEnabled = true;
};

} // namespace qkq::testing_categories
