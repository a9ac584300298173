/*
 * Plays the device side of a firmware upload on its own thread, while the code under test talks to
 * it through the descriptor from hostFd(). run() answers single-byte commands until 'p' hands the
 * line to receive(), which keeps it until the image ends or the transfer fails. The public atomics
 * carry settings in and progress out across the threads; the image itself is guarded by the mutex.
 */
#pragma once

#include "xmodem.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The baseband's boot loader on the far end of a socket pair: once entered it
// answers 'c' with 'y', 'r' (erase) and 'p' (program) with 'g', then receives
// an XMODEM-1K image. It can reject one packet a number of times or stay
// silent throughout.
class BootLoaderStandIn
{
public:
    BootLoaderStandIn()
    {
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds);
        // Started in the body, once every member is initialised, including those declared after
        // m_thread.
        m_thread = std::thread([this] { run(); });
    }
    ~BootLoaderStandIn()
    {
        // Join before closing, as the thread still polls m_fds[1]. The flag is not checked inside
        // receive(), so a stalled transfer must time out first.
        m_quit = true;
        m_thread.join();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

    int hostFd() const { return m_fds[0]; }
    void enter() { m_entered = true; }

    std::atomic<bool> silent { false };
    std::atomic<int> nakPacket { 0 };
    std::atomic<int> nakTimes { 0 };
    std::atomic<bool> erased { false };
    std::atomic<bool> finished { false };

    QByteArray image()
    {
        QMutexLocker l(&m_mutex);
        return m_image;
    }

private:
    bool readByte(char& c, int ms)
    {
        pollfd pfd { m_fds[1], POLLIN, 0 };
        if (::poll(&pfd, 1, ms) <= 0)
            return false;
        return ::read(m_fds[1], &c, 1) == 1;
    }
    bool readExact(char* p, int n)
    {
        while (n > 0) {
            char c;
            // The 2 s limit applies to each byte, not to the whole block.
            if (!readByte(c, 2000))
                return false;
            *p++ = c;
            --n;
        }
        return true;
    }
    void send(const char* s, int n) { (void)::write(m_fds[1], s, size_t(n)); }

    void receive()
    {
        QByteArray image;
        for (;;) {
            char head;
            if (!readByte(head, 3000))
                return;
            if (quint8(head) == Xmodem::EOT) {
                const char ack = Xmodem::ACK;
                send(&ack, 1);
                QMutexLocker l(&m_mutex);
                m_image = image;
                // Set after the image is stored, so a test that sees it true gets the complete
                // data from image().
                finished = true;
                return;
            }
            char rest[Xmodem::PacketSize - 1];
            if (quint8(head) != Xmodem::STX || !readExact(rest, sizeof rest))
                return;
            const int pn = quint8(rest[0]);
            const auto* data = reinterpret_cast<const unsigned char*>(rest + 2);
            const quint16 crc = Xmodem::crc16(data, Xmodem::BlockSize);
            // The cast cuts the complement to one byte: packet 1 must carry 0xFE. The CRC arrives
            // high byte first.
            bool good = quint8(rest[1]) == quint8(~pn) && quint8(rest[2 + Xmodem::BlockSize]) == (crc >> 8)
                && quint8(rest[3 + Xmodem::BlockSize]) == (crc & 0xFF);
            if (pn == nakPacket && nakTimes > 0) {
                --nakTimes;
                // A forced rejection also skips the append, so the resent block is stored once.
                good = false;
            }
            if (good)
                image.append(rest + 2, Xmodem::BlockSize);
            const char reply = good ? Xmodem::ACK : Xmodem::NAK;
            send(&reply, 1);
        }
    }

    void run()
    {
        while (!m_quit) {
            char c;
            // Reading comes first, so bytes sent while silent or before enter() are discarded, not
            // answered later.
            if (!readByte(c, 20) || silent || !m_entered)
                continue;
            if (c == 'c') {
                send("y", 1);
            } else if (c == 'r') {
                erased = true;
                send("g", 1);
            } else if (c == 'p') {
                send("g", 1);
                send("CC", 2);
                receive();
            }
        }
    }

    int m_fds[2] = { -1, -1 };
    std::atomic<bool> m_quit { false };
    std::atomic<bool> m_entered { false };
    std::thread m_thread;
    QMutex m_mutex;
    QByteArray m_image;
};
