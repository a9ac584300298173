// What the kr530 program can send the simulated kr530 board over I2C: any
// sequence of transfer requests, as the bus socket delivers them, against
// the board's register block, text, calibration area and host-command
// register; then every decoded field, the counters and a frame composed from
// whatever the block now holds. Nothing may crash, and a reply must say what
// the request did.
//
// Input: records of a 16-bit little-endian length and that many request
// bytes (the bus socket's packet).
#include "fuzzenv.h"
#include "i2cserver.h"
#include "kr530block.h"
#include "kr530port.h"
#include "ptynode.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int kFrame = SimKr530Port::FrameSize;

struct Board
{
    SimKr530Block block;
    SimPtyNode line{QStringLiteral("/nonexistent/ttyS1")};   // never opened: nothing is written
    SimKr530Port port{&line, &block};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    Board board;
    SimI2cServer server(QStringLiteral("/nonexistent/i2c-0"), &board.block);
    quint16 pointer = 0;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t len = qFromLittleEndian<quint16>(data + pos);
        pos += 2;
        const size_t take = qMin(len, size - pos);
        const QByteArray request(reinterpret_cast<const char*>(data + pos), int(take));
        pos += take;
        const QByteArray reply = server.handle(request, &pointer);
        FUZZ_CHECK(reply.size() >= 4);
        const qint32 result = qFromLittleEndian<qint32>(reply.constData());
        if (result < 0) {
            FUZZ_CHECK(reply.size() == 4);
        } else {
            // Every message carried out: the count of messages, and read data
            // only for the reads.
            FUZZ_CHECK(result == qFromLittleEndian<quint16>(request.constData() + 2));
        }
    }

    for (const QString& name : board.block.fieldNames()) {
        qint64 v = 0;
        FUZZ_CHECK(board.block.field(name, &v));
    }
    FUZZ_CHECK(!board.block.field(QStringLiteral("no:such"), nullptr));
    board.block.txRequested();
    board.block.hostCommandLog();
    board.block.writeCounts();
    server.takeWrites();
    quint8 back[SimKr530Block::BlockSize];
    FUZZ_CHECK(board.block.readBack(0, back, int(sizeof back)));

    const QByteArray frame = board.port.compose();
    FUZZ_CHECK(frame.size() == kFrame);
    FUZZ_CHECK(qFromLittleEndian<quint32>(frame.constData()) == 0xAA5555AAu);
    return 0;
}
