#pragma once

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. The benchmarks keep their database files here and nowhere else.

#include <filesystem>

namespace bench {

class ScratchDirectory
{
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace bench
