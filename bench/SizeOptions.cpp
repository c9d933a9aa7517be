#include "SizeOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace bench {

SizeOptions parseSizeOptions(int argc, char **argv, SizeOptions options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](const char *name) -> const char * {
            const std::size_t length = std::strlen(name);
            return argument.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
        };
        if (const char *list = value("--rows=")) {
            options.rows.clear();
            std::stringstream in(list);
            for (std::string item; std::getline(in, item, ',');)
                options.rows.push_back(std::stoll(item));
        } else if (const char *count = value("--repetitions=")) {
            options.repetitions = std::max(1, std::atoi(count));
        } else if (const char *folder = value("--out=")) {
            options.out = folder;
        } else if (const char *path = value("--program=")) {
            options.program = path;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(64);
        }
    }
    return options;
}

} // namespace bench
