#pragma once

// The source ("CS") and target ("BS") connections. The window and the command line each own one
// instance for the life of the program; the links stay open between jobs and each job closes and
// reopens them. All members but cancel() and cancelRequested() are for the job's thread.

#include "ConnectionString.h"
#include "DatabaseLink.h"
#include "db/ClientSettings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qkq {

class Connections
{
public:
    enum class Side { Source, Target };

    explicit Connections(db::ClientSettings settings);
    // For tests: the jobs talk to these links in place of two ODBC connections.
    Connections(db::ClientSettings settings, std::unique_ptr<DatabaseLink> source,
                std::unique_ptr<DatabaseLink> target);
    ~Connections();
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    const db::ClientSettings &settings() const { return settings_; }
    DatabaseLink &source() { return *source_; } // conCS
    DatabaseLink &target() { return *target_; } // conBS

    // Closes the side's link and logs in anew on the fields, through the drivers the settings
    // name (db::attemptPlan); once one has connected for an address and login, that one alone
    // until either changes. A driver's login cannot be cancelled, so it runs on a thread of its
    // own while this waits for it: a cancel() meanwhile returns at once with the cancel's error,
    // and the abandoned login ends on a link of its own, which is closed and dropped when it
    // answers; nobody waits for it. Throws what the login threw (db::AttemptsFailed where the
    // drivers were tried), or std::invalid_argument for a field no driver can be given.
    void open(Side side, const ConnectionFields &fields);

    // Any thread: stops the job on these connections. The statement in flight is cancelled
    // through the driver (its copy rolls back), a login in progress is abandoned, and the job
    // ends before its next step. Further calls do nothing until clearCancel(), so the statements
    // that end the cancelled copy's transaction are never themselves cancelled.
    void cancel();
    bool cancelRequested() const { return cancelRequested_; }
    // For whoever starts jobs: the next one starts uncancelled. The links forget a cancel when
    // they open.
    void clearCancel();

    // Logins abandoned by a cancel that have not answered yet, in the whole program. A program
    // that ends while one runs must leave without unloading the driver under it.
    static int abandonedLoginsRunning();

private:
    using LinkFactory = std::function<std::shared_ptr<DatabaseLink>(Side)>;
    struct Login;

    std::shared_ptr<DatabaseLink> &slot(Side side);
    ConnectionTexts textsFor(const ConnectionFields &fields) const;
    void remember(const ConnectionFields &fields, const DatabaseLink &link);

    db::ClientSettings settings_;
    LinkFactory newLink_;
    // Test links are reused: a login abandoned on one must end before the next starts there.
    bool linksAreReused_ = false;
    std::shared_ptr<Login> abandonedOnReusedLink_;
    // Replaced on the job's thread after each login; cancel() reads them from any thread.
    std::mutex linksMutex_;
    std::shared_ptr<DatabaseLink> source_;
    std::shared_ptr<DatabaseLink> target_;
    std::atomic_bool cancelRequested_ = false;
    // The attempt that connected last, for the address and login it connected with.
    struct Worked
    {
        QString sqlAddress;
        QString userNo;
        db::DriverAttempt attempt;
    };
    std::optional<Worked> worked_;
};

} // namespace qkq
