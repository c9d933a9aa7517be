#pragma once

// The inside of Connections, for the run and for tests that put fake links in place.

#include "Connections.h"
#include "DatabaseLink.h"

#include <atomic>
#include <memory>

namespace qkq {

struct Connections::Private
{
    db::ClientSettings settings;
    std::unique_ptr<DatabaseLink> source; // conCS
    std::unique_ptr<DatabaseLink> target; // conBS
    // Set by cancel(); the run looks at it between steps.
    std::atomic_bool cancelRequested = false;
};

} // namespace qkq
