#pragma once

// The source ("CS") and target ("BS") connections. The window owns one instance for the life of
// the program; they stay open between runs and each run closes and reopens them.

#include "db/ClientSettings.h"

#include <memory>

namespace qkq {

class DatabaseLink;

class Connections
{
public:
    explicit Connections(db::ClientSettings settings);
    // For tests: the run talks to these links in place of two ODBC connections.
    Connections(db::ClientSettings settings, std::unique_ptr<DatabaseLink> source,
                std::unique_ptr<DatabaseLink> target);
    ~Connections();
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    struct Private;
    Private &d() { return *d_; }

private:
    std::unique_ptr<Private> d_;
};

} // namespace qkq
