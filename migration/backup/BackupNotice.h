#pragma once

// What the confirmation before a run says about the backup it will take: the target's size now,
// the folder the server writes it to where the server tells it (SERVERPROPERTY(
// 'InstanceDefaultBackupPath'), SQL Server 2019 on), that the file is written on the server's
// disk, not on this PC, and that the free space there was not checked: no view the tool may read
// gives it.

#include "migration/plan/RunRequest.h"

namespace qkq {

class DatabaseLink;

// A paragraph to append to the confirmation; empty when the request asks for no backup or
// ticks no category. Reads the target's size and the server's version and default backup folder
// (read-only); what the server will not tell is said to be unknown.
QString backupNotice(DatabaseLink &target, const RunRequest &request);

} // namespace qkq
