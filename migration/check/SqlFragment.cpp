#include "SqlFragment.h"

#include <QSet>

#include <algorithm>

#include <optional>

namespace qkq {
namespace {

bool isKeyword(const QString &word)
{
    static const QSet<QString> keywords = {
        QStringLiteral("case"),  QStringLiteral("when"),      QStringLiteral("then"),
        QStringLiteral("else"),  QStringLiteral("end"),       QStringLiteral("is"),
        QStringLiteral("null"),  QStringLiteral("not"),       QStringLiteral("and"),
        QStringLiteral("or"),    QStringLiteral("over"),      QStringLiteral("order"),
        QStringLiteral("by"),    QStringLiteral("asc"),       QStringLiteral("desc"),
        QStringLiteral("where"), QStringLiteral("partition"), QStringLiteral("like"),
        QStringLiteral("in"),    QStringLiteral("between"),
    };
    return keywords.contains(word.toLower());
}

bool startsName(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#';
}

bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// What an opening parenthesis after a name opens: the arguments of a conversion, whose type is no
// column, or anything else.
enum class Opened { Cast, Convert, Other };

Opened conversionOpened(const QString &function)
{
    const QString name = function.toLower();
    if (name == u"cast" || name == u"try_cast")
        return Opened::Cast;
    if (name == u"convert" || name == u"try_convert")
        return Opened::Convert;
    return Opened::Other;
}

// The CASE keywords outside parentheses, token by token: the text after each THEN and ELSE of an
// outermost CASE, up to its next WHEN, ELSE or END, is one of its results.
class CaseResults
{
public:
    // Every token, in order; `word` is the lower-cased name of one outside parentheses, empty for
    // any other. `start` and `end` delimit the word in `sql`.
    void token(const QString &sql, const QString &word, qsizetype start, qsizetype end)
    {
        const bool first = tokens_++ == 0;
        closedByLast_ = false;
        if (word == u"case") {
            if (open_++ == 0)
                ++outermost_;
            startsWithCase_ = startsWithCase_ || first;
            return;
        }
        const bool ends = word == u"when" || word == u"then" || word == u"else" || word == u"end";
        if (open_ == 1 && ends) {
            if (resultStart_)
                results_ << sql.mid(*resultStart_, start - *resultStart_).trimmed();
            resultStart_.reset();
            if (word == u"then" || word == u"else")
                resultStart_ = end;
        }
        if (word == u"end" && open_ > 0 && --open_ == 0)
            closedByLast_ = true;
    }

    // The results where the whole text was one CASE; empty otherwise.
    QStringList wholeCase() const
    {
        return startsWithCase_ && closedByLast_ && outermost_ == 1 ? results_ : QStringList();
    }

private:
    int tokens_ = 0;
    int open_ = 0;
    int outermost_ = 0;
    bool startsWithCase_ = false;
    bool closedByLast_ = false;
    std::optional<qsizetype> resultStart_;
    QStringList results_;
};

} // namespace

SqlFragment readFragment(const QString &sql)
{
    SqlFragment fragment;
    int tokens = 0;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    QList<Opened> open; // the open parentheses, innermost last
    Opened nextOpens = Opened::Other;
    // While set, the tokens name a type (the first argument of CONVERT, what follows AS in CAST)
    // up to the comma or the closing parenthesis at this depth.
    std::optional<qsizetype> typeAtDepth;
    CaseResults cases;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        ++tokens;
        QString word; // a keyword outside parentheses, lower-cased
        if (open.isEmpty() && startsName(c)) {
            qsizetype end = i;
            while (end < n && continuesName(sql.at(end)))
                ++end;
            word = sql.mid(i, end - i).toLower();
        }
        cases.token(sql, word, i, i + word.size());
        const bool readingType = typeAtDepth.has_value();
        const bool unicodeConstant
            = (c == u'N' || c == u'n') && i + 1 < n && sql.at(i + 1) == u'\'';
        if (c == u'(') {
            open << nextOpens;
            if (nextOpens == Opened::Convert && !readingType)
                typeAtDepth = open.size();
            nextOpens = Opened::Other;
            ++i;
        } else if (c == u')' || c == u',') {
            if (typeAtDepth == open.size())
                typeAtDepth.reset();
            if (c == u')' && !open.isEmpty())
                open.removeLast();
            ++i;
        } else if (c == u'\'' || unicodeConstant) {
            i += unicodeConstant ? 2 : 1;
            QString text;
            while (i < n) {
                if (sql.at(i) == u'\'') {
                    if (i + 1 < n && sql.at(i + 1) == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql.at(i++);
            }
            fragment.textConstants << text;
        } else if (c.isDigit()) {
            const qsizetype start = i;
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            if (!readingType)
                fragment.numberConstants << sql.mid(start, i - start);
        } else if (startsName(c) || c == u'[') {
            QString name;
            if (c == u'[') {
                ++i;
                while (i < n && !(sql.at(i) == u']' && (i + 1 >= n || sql.at(i + 1) != u']'))) {
                    name += sql.at(i);
                    i += sql.at(i) == u']' ? 2 : 1;
                }
                ++i;
            } else {
                const qsizetype start = i;
                while (i < n && continuesName(sql.at(i)))
                    ++i;
                name = sql.mid(start, i - start);
            }
            qsizetype next = i;
            while (next < n && sql.at(next).isSpace())
                ++next;
            const bool isFunction = next < n && sql.at(next) == u'(';
            if (isFunction)
                nextOpens = conversionOpened(name);
            if (readingType)
                continue;
            if (c != u'[' && name.compare(QStringLiteral("as"), Qt::CaseInsensitive) == 0
                && !open.isEmpty() && open.last() == Opened::Cast) {
                typeAtDepth = open.size();
                continue;
            }
            if (!isFunction && (c == u'[' || !isKeyword(name)))
                fragment.columns << name;
        } else {
            ++i;
        }
    }
    fragment.isColumn = tokens == 1 && fragment.columns.size() == 1;
    fragment.isConstant
        = tokens == 1 && fragment.numberConstants.size() + fragment.textConstants.size() == 1;
    fragment.caseResults = cases.wholeCase();
    return fragment;
}

QStringList resultItems(const QString &sql)
{
    const QStringList results = readFragment(sql).caseResults;
    return results.isEmpty() ? QStringList {sql} : results;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace qkq
