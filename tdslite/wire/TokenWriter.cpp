#include "TokenWriter.h"

#include "Collation.h"
#include "ServerIdentity.h"
#include "TypeEncoding.h"

namespace tdslite::wire {

namespace {

enum Token : std::uint8_t {
    ColMetadata = 0x81,
    Error = 0xAA,
    Info = 0xAB,
    LoginAck = 0xAD,
    Row = 0xD1,
    EnvChange = 0xE3,
};

enum EnvChangeType : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    SqlCollation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
};

// Writes a token whose body starts with a two-byte length, filled in by the destructor.
class LengthPrefixed
{
public:
    LengthPrefixed(Bytes &out, std::uint8_t token) : writer_(out)
    {
        writer_.u8(token);
        at_ = writer_.size();
        writer_.u16(0);
    }
    ~LengthPrefixed()
    {
        writer_.patchU16(at_, static_cast<std::uint16_t>(writer_.size() - at_ - 2));
    }
    ByteWriter &body() { return writer_; }

private:
    ByteWriter writer_;
    std::size_t at_ = 0;
};

bool needsTableName(const ColumnType &type)
{
    return type.id == TypeId::Image;
}

} // namespace

void TokenWriter::loginAck(std::uint32_t tdsVersion, const ServerVersion &version)
{
    LengthPrefixed token(out_, LoginAck);
    ByteWriter &w = token.body();
    w.u8(1); // SQL interface: T-SQL
    w.u32be(tdsVersion);
    w.bVarChar(kServerProgramName);
    w.u8(static_cast<std::uint8_t>(version.major));
    w.u8(static_cast<std::uint8_t>(version.minor));
    w.u16be(static_cast<std::uint16_t>(version.build));
}

void TokenWriter::envChangeText(std::uint8_t type, const std::u16string &to,
                                const std::u16string &from)
{
    LengthPrefixed token(out_, EnvChange);
    token.body().u8(type);
    token.body().bVarChar(to);
    token.body().bVarChar(from);
}

void TokenWriter::envChangeDatabase(const std::u16string &to, const std::u16string &from)
{
    envChangeText(Database, to, from);
}

void TokenWriter::envChangeLanguage(const std::u16string &to, const std::u16string &from)
{
    envChangeText(Language, to, from);
}

void TokenWriter::envChangePacketSize(std::uint32_t to, std::uint32_t from)
{
    auto text = [](std::uint32_t v) {
        std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    envChangeText(PacketSize, text(to), text(from));
}

void TokenWriter::envChangeCollation()
{
    LengthPrefixed token(out_, EnvChange);
    ByteWriter &w = token.body();
    w.u8(SqlCollation);
    w.u8(static_cast<std::uint8_t>(kServerCollation.size()));
    w.bytes(kServerCollation.data(), kServerCollation.size());
    w.u8(0);
}

void TokenWriter::envChangeTransaction(TransactionEvent event, std::uint64_t descriptor)
{
    LengthPrefixed token(out_, EnvChange);
    ByteWriter &w = token.body();
    switch (event) {
    case TransactionEvent::Began:
        w.u8(BeginTransaction);
        w.u8(8);
        w.u64(descriptor);
        w.u8(0);
        break;
    case TransactionEvent::Committed:
    case TransactionEvent::RolledBack:
        w.u8(event == TransactionEvent::Committed ? CommitTransaction : RollbackTransaction);
        w.u8(0);
        w.u8(8);
        w.u64(descriptor);
        break;
    }
}

void TokenWriter::message(const ServerMessage &message)
{
    LengthPrefixed token(out_, message.severity > 10 ? Error : Info);
    ByteWriter &w = token.body();
    w.i32(message.number);
    w.u8(message.state);
    w.u8(message.severity);
    w.usVarChar(message.text);
    w.bVarChar(kServerName);
    w.bVarChar(u"");
    if (narrow_)
        w.u16(static_cast<std::uint16_t>(message.line));
    else
        w.i32(message.line);
}

void TokenWriter::colMetadata(const std::vector<ColumnInfo> &columns)
{
    ByteWriter w(out_);
    Bytes encoded;
    ByteWriter e(encoded);
    e.u8(ColMetadata);
    e.u16(static_cast<std::uint16_t>(columns.size()));
    for (const auto &column : columns) {
        e.u32(0); // user type
        std::uint16_t flags = 0x0008; // updateable: unknown
        if (column.nullable)
            flags |= 0x0001;
        if (column.identity)
            flags |= 0x0010;
        e.u16(flags);
        writeTypeInfo(e, column.type);
        if (needsTableName(column.type))
            e.u8(0); // no table name parts
        e.bVarChar(column.name);
    }
    w.bytes(encoded);
}

void TokenWriter::row(const std::vector<ColumnInfo> &columns, const std::vector<Value> &values)
{
    if (values.size() != columns.size())
        throw ValueEncodingError("a row of " + std::to_string(values.size())
                                 + " values in a result of " + std::to_string(columns.size())
                                 + " columns");
    Bytes encoded;
    ByteWriter e(encoded);
    e.u8(Row);
    for (std::size_t i = 0; i < values.size(); ++i)
        writeValue(e, columns[i].type, values[i]);
    ByteWriter(out_).bytes(encoded);
}

void TokenWriter::done(DoneKind kind, std::uint16_t status, std::uint16_t curCmd,
                       std::uint64_t rowCount)
{
    ByteWriter w(out_);
    w.u8(static_cast<std::uint8_t>(kind));
    w.u16(status);
    w.u16(curCmd);
    if (narrow_)
        w.u32(static_cast<std::uint32_t>(rowCount));
    else
        w.u64(rowCount);
}

} // namespace tdslite::wire
