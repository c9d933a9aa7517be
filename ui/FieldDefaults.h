#pragma once

#include <QString>

namespace qkq::ui {

// The texts the five connection fields show when the window opens. The shipped settings file
// supplies them; the password has no built-in value so that no secret lives in the program.
struct FieldDefaults
{
    QString sqlAddress = QStringLiteral("127.0.0.1");
    QString csDbName = QStringLiteral("velquorYKT枫岭新城0329");
    QString password;
    QString userNo = QStringLiteral("sa");
    QString bsDbName = QStringLiteral("BS松溪商城");
};

} // namespace qkq::ui
