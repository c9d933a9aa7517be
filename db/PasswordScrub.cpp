#include "PasswordScrub.h"

#include <algorithm>

namespace qkq::db {
namespace {

const QString mask = QStringLiteral("******");
constexpr qsizetype shortestMaskedToken = 4;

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

// The end of a braced value whose '{' is at `open`: the later of the ODBC reading's end (the
// first '}' not doubled) and the reading of drivers without an escape (the first "};"), so that
// neither leaves a piece of the value behind. A quoted connection string stays on its line.
qsizetype bracedValueEnd(const QString &text, qsizetype open)
{
    qsizetype lineEnd = text.indexOf(u'\n', open);
    if (lineEnd < 0)
        lineEnd = text.size();
    qsizetype odbcEnd = lineEnd;
    for (qsizetype i = open + 1; i < lineEnd; ++i) {
        if (text.at(i) != u'}')
            continue;
        if (i + 1 < lineEnd && text.at(i + 1) == u'}') {
            ++i;
            continue;
        }
        odbcEnd = i + 1;
        break;
    }
    const qsizetype braceSemicolon = text.indexOf(QStringLiteral("};"), open + 1);
    if (braceSemicolon < 0 || braceSemicolon >= lineEnd)
        return odbcEnd;
    return std::max(odbcEnd, braceSemicolon + 1);
}

qsizetype unbracedValueEnd(const QString &text, qsizetype start)
{
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) == u';' || text.at(i) == u'\n' || text.at(i) == u'\r')
            return i;
    }
    return text.size();
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

qsizetype afterSpacesOrTabs(const QString &text, qsizetype at)
{
    while (at < text.size() && (text.at(at) == u' ' || text.at(at) == u'\t'))
        ++at;
    return at;
}

// Where the value of the first "PWD=" or "PASSWORD=" (any case, a word of its own, spaces or tabs
// around the '=') at or after `from` starts; -1 where there is none. Searched by hand rather than
// with a regular expression: this runs on a login's own thread, and Qt's regular expressions keep
// per-thread state whose teardown at that thread's end crashed under Windows' threads library.
qsizetype passwordValueStart(const QString &text, qsizetype from)
{
    for (qsizetype at = from; at < text.size(); ++at) {
        if (at > 0 && isWordCharacter(text.at(at - 1)))
            continue;
        for (const QStringView key : {QStringView(u"PASSWORD"), QStringView(u"PWD")}) {
            if (!QStringView(text).mid(at).startsWith(key, Qt::CaseInsensitive))
                continue;
            const qsizetype equals = afterSpacesOrTabs(text, at + key.size());
            if (equals < text.size() && text.at(equals) == u'=')
                return afterSpacesOrTabs(text, equals + 1);
        }
    }
    return -1;
}

// Every PWD= or PASSWORD= value the text quotes, masked whatever it holds.
QString withoutQuotedPasswords(QString text)
{
    for (qsizetype start = passwordValueStart(text, 0); start >= 0;
         start = passwordValueStart(text, start + mask.size())) {
        const qsizetype end = start < text.size() && text.at(start) == u'{'
            ? bracedValueEnd(text, start)
            : unbracedValueEnd(text, start);
        text.replace(start, end - start, mask);
    }
    return text;
}

// The password masked where it stands as a whole token of at least four characters; the
// password written twice or more in a row is one such token.
QString withoutPasswordTokens(QString text, const QString &password)
{
    if (password.size() < shortestMaskedToken)
        return text;
    qsizetype at = text.indexOf(password);
    while (at >= 0) {
        qsizetype end = at + password.size();
        while (QStringView(text).mid(end).startsWith(password))
            end += password.size();
        const bool whole = (at == 0 || !isWordCharacter(text.at(at - 1)))
            && (end == text.size() || !isWordCharacter(text.at(end)));
        if (whole) {
            text.replace(at, end - at, mask);
            at = text.indexOf(password, at + mask.size());
        } else {
            at = text.indexOf(password, at + 1);
        }
    }
    return text;
}

} // namespace

PasswordScrub::PasswordScrub(const QString &odbcConnectionString)
    : readings_(passwordReadings(odbcConnectionString))
{ }

QString PasswordScrub::operator()(QString text) const
{
    // Whole tokens first: a value quoted unbraced would otherwise lose only its part before a
    // ';' the password holds.
    for (const QString &reading : readings_)
        text = withoutPasswordTokens(std::move(text), reading);
    return withoutQuotedPasswords(std::move(text));
}

Error PasswordScrub::operator()(const Error &error) const
{
    std::vector<Diagnostic> records = error.records();
    for (Diagnostic &record : records)
        record.message = (*this)(record.message);
    return Error(std::move(records), QString());
}

} // namespace qkq::db
