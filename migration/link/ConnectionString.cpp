#include "ConnectionString.h"

#include <stdexcept>

namespace qkq {
namespace {

bool isFreeTds(const QString &driver)
{
    return driver.compare(QStringLiteral("FreeTDS"), Qt::CaseInsensitive) == 0;
}

// "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server" and their successors, which
// know TrustServerCertificate; the old "SQL Server" driver does not.
bool checksServerCertificate(const QString &driver)
{
    return driver.startsWith(QStringLiteral("ODBC Driver "), Qt::CaseInsensitive)
        && driver.endsWith(QStringLiteral(" for SQL Server"), Qt::CaseInsensitive);
}

void addAttribute(QString &out, QStringView key, const QString &value, BraceRule rule)
{
    out += key;
    out += u'=';
    out += braceQuoted(value, rule);
    out += u';';
}

} // namespace

QString classicConnectionString(const ConnectionFields &fields)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=")
        + fields.userNo + QStringLiteral(";Password=") + fields.password
        + QStringLiteral(";Initial Catalog=") + fields.database + QStringLiteral(";Data Source=")
        + fields.sqlAddress;
}

ServerAddress parseServerAddress(const QString &text)
{
    ServerAddress address;
    QString hostPart = text;
    const qsizetype comma = text.lastIndexOf(u',');
    if (comma >= 0) {
        bool ok = false;
        const uint port = QStringView(text).mid(comma + 1).trimmed().toUInt(&ok);
        if (ok && port > 0 && port <= 65535) {
            address.port = static_cast<quint16>(port);
            hostPart = text.left(comma);
        }
    }
    const qsizetype backslash = hostPart.indexOf(u'\\');
    if (backslash >= 0) {
        address.instance = hostPart.mid(backslash + 1);
        hostPart.truncate(backslash);
    }
    address.host = hostPart;
    return address;
}

BraceRule braceRuleFor(const QString &driver)
{
    return isFreeTds(driver) ? BraceRule::EndsAtBraceSemicolon : BraceRule::DoubledClosingBrace;
}

QString braceQuoted(const QString &value, BraceRule rule)
{
    if (rule == BraceRule::EndsAtBraceSemicolon) {
        if (value.contains(QStringLiteral("};")))
            throw std::invalid_argument(
                "a connection value holds \"};\", which the driver cannot read");
        return u'{' + value + u'}';
    }
    QString quoted = value;
    quoted.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + quoted + u'}';
}

QString odbcConnectionString(const db::ClientSettings &settings, const ConnectionFields &fields)
{
    // Without a database the driver opens the login's default one, and the run would empty and
    // refill tables of a database nobody named.
    if (fields.database.isEmpty())
        throw std::invalid_argument("no database name");
    const ServerAddress address = parseServerAddress(fields.sqlAddress);
    const bool freeTds = isFreeTds(settings.driver);
    const BraceRule rule = braceRuleFor(settings.driver);

    QString server = address.host;
    if (!address.instance.isEmpty())
        server += u'\\' + address.instance;
    // FreeTDS takes the port as an attribute of its own; other drivers read SQL Server's host,port.
    if (address.port && !freeTds)
        server += u',' + QString::number(*address.port);

    QString out;
    addAttribute(out, QStringLiteral("DRIVER"), settings.driver, rule);
    addAttribute(out, QStringLiteral("SERVER"), server, rule);
    // FreeTDS has no default port of its own: without one it cannot connect at all. A plain host
    // means SQL Server's default instance, which listens on 1433; a named instance is found
    // through the server's browser service instead.
    if (freeTds && (address.port || address.instance.isEmpty()))
        addAttribute(out, QStringLiteral("PORT"), QString::number(address.port.value_or(1433)),
                     rule);
    addAttribute(out, QStringLiteral("UID"), fields.userNo, rule);
    addAttribute(out, QStringLiteral("PWD"), fields.password, rule);
    addAttribute(out, QStringLiteral("DATABASE"), fields.database, rule);
    if (freeTds)
        out += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    if (checksServerCertificate(settings.driver) && settings.trustServerCertificate)
        out += QStringLiteral("TrustServerCertificate=yes;");
    return out;
}

} // namespace qkq
