#include "ScratchDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace bench {

ScratchDirectory::ScratchDirectory()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "tdslite-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace bench
