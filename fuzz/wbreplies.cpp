// The wide-band receiver module's replies to an AT command, through the real
// serial port code over a pseudo-terminal: the input is what the module
// answers. An exchange counts as done only when the reply, up to its first
// NUL byte, carries "OK".
#include "fuzzenv.h"
#include "vwbreceivercomm.h"

#include <QByteArray>
#include <QSerialPort>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

struct Line
{
    int master = -1;
    QSerialPort* port = nullptr;
    VWBReceiverComm* comm = nullptr;
};

Line& line()
{
    static Line l = [] {
        Line x;
        fuzzenv::setUp();
        x.master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (x.master < 0 || ::grantpt(x.master) != 0 || ::unlockpt(x.master) != 0)
            fuzzenv::fail("no pseudo-terminal");
        ::fcntl(x.master, F_SETFL, ::fcntl(x.master, F_GETFL) | O_NONBLOCK);
        x.port = new QSerialPort(QString::fromLocal8Bit(::ptsname(x.master)));
        if (!x.port->open(QIODevice::ReadWrite))
            fuzzenv::fail("cannot open the pseudo-terminal");
        x.comm = new VWBReceiverComm;
        return x;
    }();
    return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Line& l = line();
    // One reply fits the terminal's buffer at once.
    if (size > 1024)
        return 0;
    // The terminal takes the bytes as its kernel side gets round to them; on
    // a loaded machine that is not at once, so wait for room (generously)
    // rather than call a full buffer a failure.
    size_t written = 0;
    for (int waits = 0; written < size;) {
        const ssize_t n = ::write(l.master, data + written, size - written);
        if (n > 0) {
            written += size_t(n);
            continue;
        }
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || ++waits > 500)
            fuzzenv::fail("cannot write the reply");
        pollfd pfd { l.master, POLLOUT, 0 };
        ::poll(&pfd, 1, 10);
    }
    const bool ok = l.comm->writeAtCommand(l.port, QStringLiteral("AT+AYT\r\n"), 2, 0);
    if (ok) {
        QByteArray in(reinterpret_cast<const char*>(data), int(size));
        const int nul = in.indexOf('\0');
        if (nul >= 0)
            in.truncate(nul);
        FUZZ_CHECK(in.contains("OK"));
    }
    // Nothing of this reply is left for the next.
    l.port->clear();
    char sink[4096];
    while (::read(l.master, sink, sizeof sink) > 0) {
    }
    return 0;
}
