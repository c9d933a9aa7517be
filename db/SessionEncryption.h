#pragma once

// Whether an open session is encrypted, as the server reports it.

#include "Connection.h"

#include <QString>

namespace qkq::db {

enum class SessionEncryption { Encrypted, NotEncrypted, Unknown };

// Asks the server (sys.dm_exec_connections' encrypt_option for this session; CONNECTIONPROPERTY
// has no such property). A login without VIEW SERVER STATE, or a server that cannot answer,
// gives Unknown; this never throws for the server's refusal, so the question cannot fail a run.
SessionEncryption sessionEncryption(Connection &connection);

// For the run log: "已加密", "未加密", "无法得知是否加密".
QString sessionEncryptionText(SessionEncryption encryption);

} // namespace qkq::db
