#pragma once

// The databases of one data directory: one SQLite file each, named by the hex of the
// database name's UTF-8 so that any name (CJK, spaces, quotes, brackets) is a safe file name.
// Shared by all sessions; every member is thread-safe.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::engine {

struct DatabaseEntry
{
    std::string name; // as created
    std::filesystem::path file;
    int id = 0;
};

class DatabaseRegistry
{
public:
    // `backupDirectory` is where BACKUP and RESTORE put and find bare file names; empty means
    // `backup` inside the data directory. It is created when a backup first needs it.
    explicit DatabaseRegistry(std::filesystem::path directory,
                              std::filesystem::path backupDirectory = {});

    const std::filesystem::path &backupDirectory() const { return backupDirectory_; }

    std::optional<DatabaseEntry> find(const std::string &name) const;
    std::optional<DatabaseEntry> findById(int id) const;
    std::vector<DatabaseEntry> all() const;
    // Throws Failure 1801 when the name is taken. `id` 0 takes the next free user database id;
    // system databases bring their own.
    DatabaseEntry create(const std::string &name, int id = 0);
    // Throws Failure 3701 (missing), 3702 (a session uses it), 3708 (master).
    void drop(const std::string &name);

    // Sessions announce the database they stand in, so a database in use is not dropped.
    void enter(const std::string &name);
    void leave(const std::string &name);

    static std::string fileNameFor(const std::string &name);

private:
    void createFile(const std::string &name, const std::filesystem::path &file, int id);

    std::filesystem::path directory_;
    std::filesystem::path backupDirectory_;
    mutable std::mutex mutex_;
    std::map<std::string, DatabaseEntry> entries_; // by case-folded name
    std::map<std::string, int> users_;
};

} // namespace tdslite::engine
