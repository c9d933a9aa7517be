#include "TestLogin.h"

#include <QRandomGenerator>

namespace qkq::testing_support {

QString randomPassword()
{
    static const QString alphabet
        = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password = QStringLiteral("Pw");
    for (int i = 0; i < 14; ++i)
        password += alphabet.at(QRandomGenerator::global()->bounded(alphabet.size()));
    return password;
}

std::u16string toU16(const QString &text)
{
    return text.toStdU16String();
}

QString fromU16(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}

ConnectionFields localFields(std::uint16_t port, const QString &login, const QString &password,
                             const QString &database)
{
    return {QStringLiteral("127.0.0.1,%1").arg(port), login, password, database};
}

QString localOdbcString(std::uint16_t port, const QString &login, const QString &password,
                        const QString &database)
{
    return odbcConnectionString(db::ClientSettings {},
                                localFields(port, login, password, database));
}

} // namespace qkq::testing_support
