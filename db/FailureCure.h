#pragma once

// Whether a failed connection attempt is worth another driver or another encryption setting,
// judged by SQLSTATE and native error number only: drivers translate their texts.

#include "Error.h"

namespace qkq::db {

enum class AfterFailure {
    // The driver could not be loaded, or the secure channel could not be set up: another
    // driver or setting may succeed, and no login reached the server.
    TryNextAttempt,
    // Login failed, database missing, server not found or not answering, time-out, anything
    // else: another attempt would fail the same way and could lock the login out.
    Stop,
};

AfterFailure afterFailure(const Error &error);

// Whether the driver was loaded and the attempt failed only because the secure channel could not
// be set up.
bool secureChannelFailed(const Error &error);

} // namespace qkq::db
