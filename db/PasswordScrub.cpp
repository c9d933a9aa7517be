#include "PasswordScrub.h"

#include <QRegularExpression>

#include <algorithm>

namespace qkq::db {
namespace {

const QString mask = QStringLiteral("******");

bool isPasswordKey(QStringView key)
{
    key = key.trimmed();
    return key.compare(u"PWD", Qt::CaseInsensitive) == 0
        || key.compare(u"PASSWORD", Qt::CaseInsensitive) == 0;
}

// Every way the value after '=' at `start` may be read: the ODBC rule ("}}" is one "}", the
// value ends at a single "}"), the rule of drivers without an escape (the value ends at "};" or
// at the string's end), and the raw text of each as it stands in the string.
void addPasswordReadings(const QString &odbc, qsizetype start, QStringList &out)
{
    if (start >= odbc.size())
        return;
    if (odbc.at(start) != u'{') {
        const qsizetype end = odbc.indexOf(u';', start);
        out << odbc.mid(start, end < 0 ? -1 : end - start).trimmed();
        return;
    }
    QString unescaped;
    qsizetype i = start + 1;
    for (; i < odbc.size(); ++i) {
        if (odbc.at(i) == u'}') {
            if (i + 1 < odbc.size() && odbc.at(i + 1) == u'}') {
                unescaped += u'}';
                ++i;
                continue;
            }
            break;
        }
        unescaped += odbc.at(i);
    }
    out << unescaped << odbc.mid(start + 1, i - start - 1);

    qsizetype end = odbc.indexOf(QStringLiteral("};"), start + 1);
    if (end < 0)
        end = odbc.endsWith(u'}') ? odbc.size() - 1 : odbc.size();
    out << odbc.mid(start + 1, end - start - 1);
}

QStringList passwordReadings(const QString &odbc)
{
    QStringList readings;
    qsizetype attributeStart = 0;
    while (attributeStart < odbc.size()) {
        const qsizetype equals = odbc.indexOf(u'=', attributeStart);
        if (equals < 0)
            break;
        const QStringView key = QStringView(odbc).mid(attributeStart, equals - attributeStart);
        if (isPasswordKey(key))
            addPasswordReadings(odbc, equals + 1, readings);
        // The next attribute starts after the value: a braced value may hold ';'.
        qsizetype valueEnd = equals + 1;
        if (valueEnd < odbc.size() && odbc.at(valueEnd) == u'{') {
            for (++valueEnd; valueEnd < odbc.size(); ++valueEnd) {
                if (odbc.at(valueEnd) != u'}')
                    continue;
                if (valueEnd + 1 < odbc.size() && odbc.at(valueEnd + 1) == u'}') {
                    ++valueEnd;
                    continue;
                }
                break;
            }
        }
        const qsizetype semicolon = odbc.indexOf(u';', valueEnd);
        if (semicolon < 0)
            break;
        attributeStart = semicolon + 1;
    }
    readings.removeAll(QString());
    readings.removeDuplicates();
    // The longest first, so that a reading inside another does not leave the rest of it behind.
    std::sort(readings.begin(), readings.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return readings;
}

} // namespace

QString withoutPassword(QString text, const QString &odbcConnectionString)
{
    for (const QString &reading : passwordReadings(odbcConnectionString))
        text.replace(reading, mask);
    static const QRegularExpression echoed(
        QStringLiteral(R"((\b(?:PWD|PASSWORD)\s*=\s*)(\{(?:[^}]|\}\})*\}|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(echoed, QStringLiteral("\\1") + mask);
    return text;
}

Error withoutPassword(const Error &error, const QString &odbcConnectionString)
{
    std::vector<Diagnostic> records = error.records();
    for (Diagnostic &record : records)
        record.message = withoutPassword(record.message, odbcConnectionString);
    return Error(std::move(records), QString());
}

} // namespace qkq::db
