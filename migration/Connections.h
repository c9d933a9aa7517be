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

    // Any thread: stops the run on these connections. The statement in flight is cancelled
    // through the driver (its copy rolls back) and the run ends before its next step. Further
    // calls do nothing until clearCancel(), so the statements that end the cancelled copy's
    // transaction are never themselves cancelled.
    void cancel();
    // For whoever starts runs (RunWorker): the next run starts uncancelled. The links forget a
    // cancel when they open.
    void clearCancel();

    struct Private;
    Private &d() { return *d_; }

private:
    std::unique_ptr<Private> d_;
};

} // namespace qkq
