// The XMODEM-1K sender against a receiver whose replies are the input. The
// first byte sets the image's length (1 to 3 blocks); the rest are the
// receiver's reply bytes. A responder on the other end of a socket pair
// answers the start request with two bytes and every packet or EOT with one
// (a 0 byte, which the sender takes for line noise, brings the next one
// along), and once the input is used up it cancels. Every packet the sender
// writes is well formed (STX, number, complement, CRC), numbers run on from
// 1, and a transfer reported as done saw the receiver acknowledge the EOT.
//
// With the first byte's top bit set the older board's loader entry goes
// first: the next (first byte >> 2) % 8 bytes are the loader's greeting and
// command answers, there before the host listens; only a greeted loader
// that answered both 'r' and 'p' gets the transfer, and the responder then
// sees exactly those two command bytes ahead of the first packet.
#include "fuzzenv.h"
#include "fwloaderentry.h"
#include "fwupgradetiming.h"
#include "xmodem.h"
#include "xmworker.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool readAll(int fd, uint8_t* buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

struct Responder
{
    const uint8_t* replies = nullptr;
    size_t count = 0;
    size_t pos = 0;
    int fd = -1;
    bool badPacket = false;
    bool lastWasAckOfEot = false;
    int packets = 0;
    int expectedNumber = 1;
    int commandBytes = 0;   // the older loader's 'r' and 'p' come first

    uint8_t next() { return pos < count ? replies[pos++] : uint8_t(Xmodem::CAN); }

    // Writes reply bytes up to and including the first that is not 0 and
    // returns it, or 0 when the sender is gone (no SIGPIPE for that).
    uint8_t reply()
    {
        uint8_t b;
        do {
            b = next();
            if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1)
                return 0;
        } while (b == 0);
        return b;
    }

    void run()
    {
        for (int i = 0; i < commandBytes; ++i) {
            uint8_t c;
            if (!readAll(fd, &c, 1))
                return;
            if (c != uint8_t(i == 0 ? 'r' : 'p'))
                badPacket = true;
        }
        // The start request: two bytes, again while the second is 0.
        for (;;) {
            uint8_t two[2] = {next(), next()};
            if (::send(fd, two, 2, MSG_NOSIGNAL) != 2)
                return;
            if (two[1] != 0)
                break;
        }
        int lastNumber = 0;
        for (;;) {
            uint8_t head;
            if (!readAll(fd, &head, 1))
                return;
            if (head == Xmodem::EOT) {
                lastWasAckOfEot = reply() == Xmodem::ACK;
                continue;
            }
            lastWasAckOfEot = false;
            uint8_t rest[Xmodem::PacketSize - 1];
            if (head != Xmodem::STX || !readAll(fd, rest, sizeof rest)) {
                badPacket = true;
                return;
            }
            const uint8_t number = rest[0];
            const quint16 crc = Xmodem::crc16(rest + 2, Xmodem::BlockSize);
            if (uint8_t(~number) != rest[1] || rest[2 + Xmodem::BlockSize] != uint8_t(crc >> 8)
                || rest[3 + Xmodem::BlockSize] != uint8_t(crc & 0xFF))
                badPacket = true;
            // A packet is either the next one or the last one again.
            if (number != uint8_t(lastNumber + 1) && number != uint8_t(lastNumber))
                badPacket = true;
            lastNumber = number;
            ++packets;
            uint8_t v = reply();
            // A late start request before the first answer: the sender waits
            // for another reply without writing anything. A sender that has
            // gone ends the loop (it used to spin here for ever when the
            // sender gave up first).
            while (number == 1 && (v == 'C' || v == 'c'))
                v = reply();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        fuzzenv::setUp();
        fwupgrade_timing_t t = fwUpgradeTiming();
        // A second of the transfer's reply waits is 1 ms here: the
        // responder answers at once, so only a lost line ever waits.
        t.secondMs = 1;
        t.blockRetries = 3;
        t.greetingReads = 3;
        t.greetingRetryMs = 0;
        t.eraseAttempts = 3;
        t.programAttempts = 3;
        setFwUpgradeTiming(t);
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        fuzzenv::fail("socketpair");
    const int blocks = 1 + data[0] % 3;
    const std::vector<char> image(size_t(blocks * Xmodem::BlockSize - (data[0] & 0x70)), '\x5A');

    size_t skip = 1;
    Responder r;
    if (data[0] & 0x80) {
        // The loader's bytes are on the line before the host listens.
        const size_t prefix = std::min(size - 1, size_t((data[0] >> 2) % 8));
        if (prefix > 0 && ::send(sv[1], data + 1, prefix, MSG_NOSIGNAL) != ssize_t(prefix))
            fuzzenv::fail("send");
        skip += prefix;
        char answer = 0;
        const bool entered = fw_await_loader_greeting(sv[0]) && send_cmd(sv[0], 'r', &answer, 3) == 1
            && send_cmd(sv[0], 'p', &answer, 3) == 1;
        if (!entered) {
            ::close(sv[0]);
            ::close(sv[1]);
            return 0;
        }
        FUZZ_CHECK(answer != 0);
        r.commandBytes = 2;
        // Loader bytes the entry did not read are stale by now; the checks
        // below are about the responder's replies, so the transfer starts
        // on a quiet line.
        char stale[16];
        while (::recv(sv[0], stale, sizeof stale, MSG_DONTWAIT) > 0) {
        }
    }
    r.replies = data + skip;
    r.count = size - skip;
    r.fd = sv[1];
    std::thread peer([&r] { r.run(); });
    bool done;
    {
        Xmodem x(nullptr, sv[0]);
        done = x.sendFile(image.data(), qint64(image.size()));
    }
    ::shutdown(sv[0], SHUT_RDWR);
    peer.join();
    ::close(sv[0]);
    ::close(sv[1]);

    FUZZ_CHECK(!r.badPacket);
    if (done) {
        FUZZ_CHECK(r.lastWasAckOfEot);
        FUZZ_CHECK(r.packets >= blocks);
    }
    return 0;
}
