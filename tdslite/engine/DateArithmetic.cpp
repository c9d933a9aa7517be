#include "DateArithmetic.h"

#include "Conversion.h"
#include "TextCodec.h"

#include <cmath>

namespace tdslite::engine {

namespace {

struct Moment
{
    std::int64_t days = 0;
    std::int64_t milliseconds = 0;
};

Moment momentOf(const std::string &canonical)
{
    DateTimeValue v = dateTimeValue(canonical);
    return Moment {v.days, v.milliseconds};
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

std::optional<DatePart> datePartNamed(const std::string &name)
{
    std::string n = foldCase(name);
    if (n == "year" || n == "yy" || n == "yyyy")
        return DatePart::Year;
    if (n == "month" || n == "mm" || n == "m")
        return DatePart::Month;
    if (n == "day" || n == "dd" || n == "d")
        return DatePart::Day;
    if (n == "hour" || n == "hh")
        return DatePart::Hour;
    if (n == "minute" || n == "mi" || n == "n")
        return DatePart::Minute;
    if (n == "second" || n == "ss" || n == "s")
        return DatePart::Second;
    if (n == "millisecond" || n == "ms")
        return DatePart::Millisecond;
    return std::nullopt;
}

std::string addToDate(DatePart part, std::int64_t amount, const std::string &canonical)
{
    Moment m = momentOf(canonical);
    try {
        if (part == DatePart::Year || part == DatePart::Month) {
            int y;
            unsigned mo, d;
            civilFromDays(m.days, y, mo, d);
            std::int64_t months = static_cast<std::int64_t>(y) * 12 + (mo - 1)
                + (part == DatePart::Year ? amount * 12 : amount);
            std::int64_t year = floorDivide(months, 12);
            auto month = static_cast<unsigned>(months - year * 12 + 1);
            // The day is kept, or the month's last day when the month is shorter.
            unsigned last = 31;
            while (last > 28) {
                int checkY;
                unsigned checkM, checkD;
                civilFromDays(daysFromCivil(year, month, last), checkY, checkM, checkD);
                if (checkM == month)
                    break;
                --last;
            }
            return dateTimeText(daysFromCivil(year, month, std::min(d, last)), m.milliseconds);
        }
        std::int64_t unit = part == DatePart::Day ? 86'400'000
            : part == DatePart::Hour              ? 3'600'000
            : part == DatePart::Minute            ? 60'000
            : part == DatePart::Second            ? 1000
                                                  : 1;
        std::int64_t total = m.days * 86'400'000 + m.milliseconds + amount * unit;
        std::int64_t days = floorDivide(total, 86'400'000);
        return dateTimeText(days, total - days * 86'400'000);
    } catch (const ConversionError &) {
        throw ConversionError(517, "Adding a value to a 'datetime' column caused an overflow.",
                              false);
    }
}

std::int64_t dateDifference(DatePart part, const std::string &from, const std::string &to)
{
    Moment a = momentOf(from);
    Moment b = momentOf(to);
    if (part == DatePart::Year || part == DatePart::Month) {
        int ya, yb;
        unsigned ma, mb, d;
        civilFromDays(a.days, ya, ma, d);
        civilFromDays(b.days, yb, mb, d);
        if (part == DatePart::Year)
            return yb - ya;
        return (static_cast<std::int64_t>(yb) * 12 + mb)
            - (static_cast<std::int64_t>(ya) * 12 + ma);
    }
    std::int64_t unit = part == DatePart::Day ? 86'400'000
        : part == DatePart::Hour              ? 3'600'000
        : part == DatePart::Minute            ? 60'000
        : part == DatePart::Second            ? 1000
                                              : 1;
    std::int64_t ta = a.days * 86'400'000 + a.milliseconds;
    std::int64_t tb = b.days * 86'400'000 + b.milliseconds;
    return floorDivide(tb, unit) - floorDivide(ta, unit);
}

} // namespace tdslite::engine
