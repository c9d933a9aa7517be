/*
 * Keeps the set of databases, keyed by case-folded name, each backed by one SQLite file in the
 * directory whose stem is the name's bytes in lowercase hex followed by ".tdsdb". The constructor
 * scans that directory, upgrades each file's catalogue and reads its id, then creates master with
 * id 1 if none was found. Every public method after construction holds mutex_; enter and leave
 * keep a per-name user count that drop consults before deleting a file.
 */
#include "DatabaseRegistry.h"

#include "Catalogue.h"
#include "Failure.h"
#include "Functions.h"
#include "TextCodec.h"

namespace tdslite::engine {

namespace {

constexpr const char *kExtension = ".tdsdb";

std::optional<std::string> nameFromFileName(const std::string &stem)
{
    // Each byte is two hex digits, so an odd-length stem cannot be a name; such files are skipped
    // by the constructor.
    if (stem.size() % 2 != 0)
        return std::nullopt;
    std::string name;
    for (std::size_t i = 0; i < stem.size(); i += 2) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = stem[i + k];
            // Only lowercase digits a to f are accepted, matching what fileNameFor writes;
            // example: stem "6162" decodes to "ab".
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        name += static_cast<char>(value);
    }
    return name;
}

} // namespace

DatabaseRegistry::DatabaseRegistry(std::filesystem::path directory,
                                   std::filesystem::path backupDirectory)
    : directory_(std::move(directory)),
      backupDirectory_(backupDirectory.empty() ? directory_ / "backup" : std::move(backupDirectory))
{
    std::filesystem::create_directories(directory_);
    for (const auto &item : std::filesystem::directory_iterator(directory_)) {
        // Files with another extension, or whose stem does not decode, are ignored rather than
        // reported.
        if (item.path().extension() != kExtension)
            continue;
        auto name = nameFromFileName(item.path().stem().string());
        if (!name)
            continue;
        Connection connection(item.path().string());
        FunctionContext context;
        // The engine functions are registered on each connection before catalogue::upgrade runs on
        // it.
        registerFunctions(connection.handle(), &context);
        catalogue::upgrade(connection, "main");
        DatabaseEntry entry {*name, item.path(), catalogue::databaseId(connection, "main")};
        // Two files whose names fold to the same key leave only the one scanned last.
        entries_[foldCase(*name)] = entry;
    }
    if (!entries_.count("master")) {
        std::filesystem::path file = directory_ / fileNameFor("master");
        createFile("master", file, 1);
        entries_["master"] = DatabaseEntry {"master", file, 1};
    }
}

std::string DatabaseRegistry::fileNameFor(const std::string &name)
{
    static const char digits[] = "0123456789abcdef";
    std::string stem;
    for (unsigned char c : name) {
        // High nibble first, then low: "ab" gives stem "6162" and file "6162.tdsdb".
        stem += digits[c >> 4];
        stem += digits[c & 15];
    }
    return stem + kExtension;
}

void DatabaseRegistry::createFile(const std::string &name, const std::filesystem::path &file,
                                  int id)
{
    Connection connection(file.string());
    FunctionContext context;
    registerFunctions(connection.handle(), &context);
    // The new catalogue is written inside one BEGIN/COMMIT on a fresh connection.
    connection.execute("BEGIN");
    catalogue::create(connection, "main", name, id);
    connection.execute("COMMIT");
}

std::optional<DatabaseEntry> DatabaseRegistry::find(const std::string &name) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(foldCase(name));
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

std::optional<DatabaseEntry> DatabaseRegistry::findById(int id) const
{
    std::lock_guard lock(mutex_);
    // A linear scan over the map; the first entry in key order with that id wins.
    for (const auto &[key, entry] : entries_)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

std::vector<DatabaseEntry> DatabaseRegistry::all() const
{
    std::lock_guard lock(mutex_);
    std::vector<DatabaseEntry> entries;
    for (const auto &[key, entry] : entries_)
        entries.push_back(entry);
    return entries;
}

DatabaseEntry DatabaseRegistry::create(const std::string &name, int id)
{
    std::lock_guard lock(mutex_);
    std::string key = foldCase(name);
    // A name already present under any casing is error 1801.
    if (entries_.count(key))
        throw Failure(1801,
                      "Database '" + name + "' already exists. Choose a different database name.");
    if (id == 0) {
        // An id of 0 means pick one: one past the highest id in use, but never below 5. Example:
        // ids {1, 7} give 8; only {1} gives 5.
        id = 5;
        for (const auto &[k, entry] : entries_)
            id = std::max(id, entry.id + 1);
    }
    std::filesystem::path file = directory_ / fileNameFor(name);
    // Any leftover file at that path is removed first, so the new database starts empty.
    std::filesystem::remove(file);
    createFile(name, file, id);
    DatabaseEntry entry {name, file, id};
    entries_[key] = entry;
    return entry;
}

void DatabaseRegistry::drop(const std::string &name)
{
    std::lock_guard lock(mutex_);
    std::string key = foldCase(name);
    auto it = entries_.find(key);
    // Checks run in order: unknown name is 3701, master is 3708, a database with users is 3702.
    if (it == entries_.end())
        throw Failure(3701,
                      "Cannot drop the database '" + name
                          + "', because it does not exist or you do not have permission.");
    if (key == "master")
        throw Failure(3708, "Cannot drop the database 'master' because it is a system database.");
    if (users_[key] > 0)
        throw Failure(3702,
                      "Cannot drop database \"" + it->second.name
                          + "\" because it is currently in use.");
    std::filesystem::path file = it->second.file;
    entries_.erase(it);
    // The entry goes first, then the file and its SQLite "-journal" companion are removed.
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-journal");
}

void DatabaseRegistry::enter(const std::string &name)
{
    std::lock_guard lock(mutex_);
    // Counts are kept by folded name, so entering under any casing counts against the same
    // database that drop checks.
    ++users_[foldCase(name)];
}

void DatabaseRegistry::leave(const std::string &name)
{
    std::lock_guard lock(mutex_);
    --users_[foldCase(name)];
}

} // namespace tdslite::engine
