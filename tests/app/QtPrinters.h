#pragma once

// Readable failure messages for Qt values in GoogleTest assertions.

#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString()
         << ']';
}
