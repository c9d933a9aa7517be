#pragma once

// Appends TDS 7.4 response tokens to a message buffer. Knows token layouts, not SQL: what to
// send and when is the session's business.

#include "ByteWriter.h"

#include <backend/Backend.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tdslite::wire {

enum DoneStatus : std::uint16_t {
    DoneFinal = 0x0000,
    DoneMore = 0x0001,
    DoneError = 0x0002,
    DoneInTransaction = 0x0004,
    DoneCount = 0x0010,
    DoneAttention = 0x0020,
    DoneServerError = 0x0100,
};

enum class DoneKind : std::uint8_t { Done = 0xFD, DoneInProc = 0xFF };

// The current-command code a DONE carries; clients only distinguish SELECT from the rest.
inline constexpr std::uint16_t kCurCmdSelect = 0xC1;

// Before TDS 7.2, DONE counts and ERROR/INFO line numbers were narrower; only the layouts a
// login refusal needs are written that way (sessions below 7.2 are not served).
inline constexpr std::uint32_t kTds72 = 0x72000000;

class TokenWriter
{
public:
    explicit TokenWriter(Bytes &out, std::uint32_t tdsVersion = 0x74000004)
        : out_(out), narrow_(tdsVersion < kTds72)
    { }

    void loginAck(std::uint32_t tdsVersion, const ServerVersion &version = {});
    void envChangeDatabase(const std::u16string &to, const std::u16string &from);
    void envChangeLanguage(const std::u16string &to, const std::u16string &from);
    void envChangePacketSize(std::uint32_t to, std::uint32_t from);
    void envChangeCollation();
    // A transaction began (descriptor is the new one) or ended (descriptor is the old one).
    void envChangeTransaction(TransactionEvent event, std::uint64_t descriptor);
    // ERROR when severity is above 10, INFO otherwise.
    void message(const ServerMessage &message);
    void colMetadata(const std::vector<ColumnInfo> &columns);
    // Encodes the whole row before appending, so a value that cannot be sent leaves no trace.
    void row(const std::vector<ColumnInfo> &columns, const std::vector<Value> &values);
    void done(DoneKind kind, std::uint16_t status, std::uint16_t curCmd, std::uint64_t rowCount);

private:
    void envChangeText(std::uint8_t type, const std::u16string &to, const std::u16string &from);

    Bytes &out_;
    bool narrow_;
};

} // namespace tdslite::wire
