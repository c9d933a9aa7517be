#include "SqlFragment.h"

#include <QSet>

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
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        ++tokens;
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
    return fragment;
}

} // namespace qkq
