#include "SqlQuoting.h"

namespace qkq::db {

QString bracketed(const QString &name)
{
    QString quoted = name;
    quoted.replace(u']', QStringLiteral("]]"));
    return u'[' + quoted + u']';
}

QString unicodeLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("N'") + quoted + u'\'';
}

QString unicodeLiterals(const QStringList &texts)
{
    QStringList literals;
    for (const QString &text : texts)
        literals << unicodeLiteral(text);
    return literals.join(QStringLiteral(", "));
}

} // namespace qkq::db
