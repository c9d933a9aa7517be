// What one batch's response looks like on the wire: which DONE tokens carry MORE, COUNT, ERROR
// and ATTN, whatever order the backend reports its statements in.

#include "SocketPair.h"

#include <server/WireResultSink.h>
#include <wire/ByteReader.h>
#include <wire/Packet.h>

#include <gtest/gtest.h>

namespace {

using namespace tdslite;
using namespace tdslite::wire;
using server::WireResultSink;
using tdslite::testing::packet;
using tdslite::testing::SocketPair;

struct Token
{
    std::uint8_t type;
    std::uint16_t status = 0; // DONE only
    std::uint64_t rowCount = 0; // DONE only
    std::int32_t number = 0; // ERROR/INFO only
};

// Walks a response made of DONE, ERROR, INFO, ENVCHANGE and single-INTN-column results.
std::vector<Token> readTokens(Socket &socket)
{
    Message message = readMessage(socket);
    EXPECT_EQ(message.type, PacketType::TabularResult);
    ByteReader r(message.payload);
    std::vector<Token> tokens;
    while (r.remaining() > 0) {
        Token t {r.u8()};
        switch (t.type) {
        case 0xFD:
        case 0xFF:
            t.status = r.u16();
            r.u16();
            t.rowCount = r.u32();
            t.rowCount |= std::uint64_t {r.u32()} << 32;
            break;
        case 0xAA:
        case 0xAB: {
            std::uint16_t length = r.u16();
            t.number = static_cast<std::int32_t>(r.u32());
            r.skip(length - 4u);
            break;
        }
        case 0xE3:
            r.skip(r.u16());
            break;
        case 0x81:
            EXPECT_EQ(r.u16(), 1u);
            r.skip(4 + 2 + 2); // user type, flags, INTN and its width
            r.skip(r.u8() * 2u);
            break;
        case 0xD1:
            r.skip(r.u8());
            break;
        default:
            ADD_FAILURE() << "unexpected token " << int(t.type);
            return tokens;
        }
        tokens.push_back(t);
    }
    return tokens;
}

std::vector<std::uint16_t> doneStatuses(const std::vector<Token> &tokens)
{
    std::vector<std::uint16_t> out;
    for (const auto &t : tokens)
        if (t.type == 0xFD)
            out.push_back(t.status);
    return out;
}

class ResultStream : public ::testing::Test
{
protected:
    SocketPair sockets;
    WireResultSink sink {sockets.server, 512, std::chrono::milliseconds(0)};
};

TEST_F(ResultStream, AllButTheLastDoneCarryMoreAndAFailedStatementCarriesError)
{
    sink.statementDone(3, false);
    sink.statementDone(5, false);
    sink.message(ServerMessage {208, 1, 16, u"Invalid object name 'nope'.", 3});
    sink.statementDone(std::nullopt, true);
    sink.finish();

    auto tokens = readTokens(sockets.peer);
    EXPECT_EQ(doneStatuses(tokens),
              (std::vector<std::uint16_t> {DoneMore | DoneCount, DoneMore | DoneCount, DoneError}));
    EXPECT_EQ(tokens[0].rowCount, 3u);
    EXPECT_EQ(tokens[1].rowCount, 5u);
    EXPECT_EQ(tokens[2].number, 208); // the error precedes its statement's DONE
}

// A trigger's statements end in DONEINPROC ahead of the DONE of the statement that fired it;
// one without a count and without rows (SET NOCOUNT ON) sends nothing.
TEST_F(ResultStream, StatementsInsideATriggerEndInDoneInProcBeforeTheirStatementsDone)
{
    sink.innerStatementDone(1);
    sink.innerStatementDone(std::nullopt);
    sink.innerStatementDone(2);
    sink.statementDone(3, false);
    sink.finish();

    auto tokens = readTokens(sockets.peer);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].type, 0xFF);
    EXPECT_EQ(tokens[0].status, DoneMore | DoneCount);
    EXPECT_EQ(tokens[0].rowCount, 1u);
    EXPECT_EQ(tokens[1].type, 0xFF);
    EXPECT_EQ(tokens[1].rowCount, 2u);
    EXPECT_EQ(tokens[2].type, 0xFD);
    EXPECT_EQ(tokens[2].status, DoneCount);
    EXPECT_EQ(tokens[2].rowCount, 3u);
}

TEST_F(ResultStream, AnEmptyBatchStillEndsWithOneFinalDone)
{
    sink.finish();
    EXPECT_EQ(doneStatuses(readTokens(sockets.peer)), (std::vector<std::uint16_t> {DoneFinal}));
}

TEST_F(ResultStream, AttentionCancelsAndTheResponseEndsWithDoneAttn)
{
    sink.statementDone(1, false);
    EXPECT_FALSE(sink.cancelRequested());
    Bytes attention = packet(0x06, true, {});
    sockets.peer.writeAll(attention.data(), attention.size());
    EXPECT_TRUE(sink.cancelRequested());
    sink.finish();
    EXPECT_EQ(doneStatuses(readTokens(sockets.peer)),
              (std::vector<std::uint16_t> {DoneMore | DoneCount, DoneAttention}));
}

TEST_F(ResultStream, AttentionArrivingAfterTheLastStatementIsStillAcknowledged)
{
    sink.statementDone(std::nullopt, false);
    Bytes attention = packet(0x06, true, {});
    sockets.peer.writeAll(attention.data(), attention.size());
    sink.finish();
    EXPECT_EQ(doneStatuses(readTokens(sockets.peer)),
              (std::vector<std::uint16_t> {DoneMore, DoneAttention}));
}

TEST_F(ResultStream, ClosedClientCancelsTheBatchAndFinishReportsIt)
{
    sink.statementDone(1, false);
    sockets.peer.close();
    EXPECT_TRUE(sink.cancelRequested());
    EXPECT_THROW(sink.finish(), ConnectionClosed);
}

TEST_F(ResultStream, ARowThatCannotBeSentBecomesAnErrorNotAWrongRow)
{
    sink.beginResult({{u"n", {TypeId::Int}}});
    sink.row({std::int64_t {1}});
    sink.row({std::u16string(u"not a number")});
    sink.row({std::int64_t {3}});
    sink.statementDone(3, false);
    sink.finish();

    auto tokens = readTokens(sockets.peer);
    std::vector<std::uint8_t> types;
    for (const auto &t : tokens)
        types.push_back(t.type);
    EXPECT_EQ(types, (std::vector<std::uint8_t> {0x81, 0xD1, 0xAA, 0xFD}));
    EXPECT_EQ(tokens[2].number, 50000);
    EXPECT_EQ(tokens[3].status, DoneCount | DoneError);
}

TEST_F(ResultStream, BatchLevelFailureAfterAStatementEndsWithAnErrorDone)
{
    sink.statementDone(2, false);
    sink.failBatch(ServerMessage {4060, 1, 11, u"Cannot open database", 1});
    sink.finish();
    auto tokens = readTokens(sockets.peer);
    EXPECT_EQ(doneStatuses(tokens), (std::vector<std::uint16_t> {DoneMore | DoneCount, DoneError}));
    EXPECT_EQ(tokens[1].number, 4060);
}

} // namespace
