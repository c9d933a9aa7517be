#pragma once

// The SQL Server version a server presents: in PRELOGIN and LOGINACK, in SERVERPROPERTY and
// @@VERSION, in the compatibility level new databases get and in the functions the version has.
// The default is the version tdslite has always presented.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdslite {

struct ServerVersion
{
    int major = 12;
    int minor = 0;
    int build = 2000;
    int revision = 0;

    // "10.50.6000.34", as SERVERPROPERTY('ProductVersion') shows it; 2005 writes the minor
    // version and the revision with two digits, "9.00.5000.00".
    std::string text() const
    {
        const auto twoDigits = [&](int part) {
            const std::string digits = std::to_string(part);
            return major <= 9 && digits.size() < 2 ? "0" + digits : digits;
        };
        return std::to_string(major) + "." + twoDigits(minor) + "." + std::to_string(build) + "."
            + twoDigits(revision);
    }

    // Whether sys.indexes has has_filter and filter_definition: filtered indexes came with 2008.
    bool hasFilteredIndexes() const { return major >= 10; }

    // The level a new database gets: the version's own.
    int defaultCompatibilityLevel() const { return major * 10; }

    // The levels ALTER DATABASE … SET COMPATIBILITY_LEVEL accepts, lowest first: 2005 knows 70
    // to 90 (60 and 65 are not presented), 2008 and 2008 R2 take 80 to 100, 2012 takes 90 to 110,
    // later versions 100 up to their own.
    std::vector<int> compatibilityLevels() const
    {
        int lowest = major <= 9 ? 70 : major == 10 ? 80 : major == 11 ? 90 : 100;
        std::vector<int> levels;
        for (int level = lowest; level <= defaultCompatibilityLevel(); level += 10)
            levels.push_back(level);
        return levels;
    }

    bool operator==(const ServerVersion &) const = default;
};

// The versions tdslite can present: SQL Server 2005 (9) to 2025 (17).
inline constexpr int kOldestPresentedMajor = 9;
inline constexpr int kNewestPresentedMajor = 17;

// "major.minor.build[.revision]" with a major tdslite can present; nullopt for anything else.
inline std::optional<ServerVersion> parseServerVersion(std::string_view text)
{
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char *at = text.data();
    const char *end = text.data() + text.size();
    while (count < 4) {
        auto [next, error] = std::from_chars(at, end, parts[count]);
        if (error != std::errc() || parts[count] < 0)
            return std::nullopt;
        ++count;
        at = next;
        if (at == end || *at != '.')
            break;
        ++at;
    }
    if (at != end || count < 3 || parts[0] < kOldestPresentedMajor
        || parts[0] > kNewestPresentedMajor || parts[1] > 255 || parts[2] > 65535)
        return std::nullopt;
    return ServerVersion {parts[0], parts[1], parts[2], parts[3]};
}

} // namespace tdslite
