/*
 * Plays the board's side of a firmware update on a simulated serial line. Bytes arrive in
 * onInput(), which gives them one by one to command() while a command is awaited and buffers the
 * others for receive(), and a transfer ends in finish() or abandon(). One state variable selects
 * the path, and one timer ends both a quiet greeting and a stalled transfer. Entering the loader
 * stops the board's reports and leaving it starts them again. The control commands and the host
 * command hook registered at the end act on the same object.
 */
#include "bootloader.h"

#include "control.h"
#include "ptynode.h"
#include "registermap.h"
#include "reportport.h"
#include "simboard.h"
#include "simcontext.h"

#include <QFile>

using simctl::err;
using simctl::ok;
using simctl::toInt;

namespace {
const char STX = 0x02;
const char EOT = 0x04;
const char ACK = 0x06;
const char NAK = 0x15;
const char CAN = 0x18;
const int kBlock = 1024;
// STX, block number, its complement, 1024 data bytes and two CRC bytes make 1029.
const int kPacket = kBlock + 5;
const quint16 kEnterBootLoader = 0x800A;

// Only trailing 0xFF bytes go: 12 FF 34 FF FF becomes 12 FF 34, and input of nothing but 0xFF
// becomes empty. finish() strips both images, so a file that itself ends in 0xFF still compares
// equal to its padded transfer.
QByteArray stripPadding(QByteArray a)
{
    int n = a.size();
    while (n > 0 && quint8(a.at(n - 1)) == 0xFF)
        --n;
    a.truncate(n);
    return a;
}
} // namespace

SimBootLoader::SimBootLoader(SimBoard* board, SimPtyNode* line, QObject* parent)
    : QObject(parent)
    , m_board(board)
    , m_line(line)
{
    // Single shot: once a wait has expired, nothing more happens until a greeting, a command or
    // transfer data starts the timer again.
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(3000);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // The older loader starts the application when nobody talks to it,
        // as long as there is one: an erased flash keeps it waiting.
        if (m_greeting && m_state == State::Command) {
            if (!m_erased) {
                m_result = QStringLiteral("no command");
                leave();
            }
            return;
        }
        // Has an effect only during a transfer, as abandon() returns at once in the other states.
        abandon("timeout");
    });
}

// The flags act only after a greeting; a loader started by enter() answers r and p regardless.
void SimBootLoader::setMuted(char command, bool on)
{
    if (command == 'r')
        m_muteErase = on;
    else if (command == 'p')
        m_muteProgram = on;
}

// CRC-16 as XMODEM uses it: polynomial 0x1021, start value 0, high bit first. The single byte 01
// is shifted up to 0x8000 and then gives 0x1021.
quint16 SimBootLoader::crc16(const char* data, int len)
{
    quint16 crc = 0;
    for (int i = 0; i < len; ++i) {
        crc ^= quint16(quint8(data[i])) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// The packet is counted from 1 by accepted blocks, not by the 8-bit block number, so it does not
// wrap. setNak(3, 2) refuses the third block twice and takes it the third time; packet 0 matches
// nothing.
void SimBootLoader::setNak(int packet, int times)
{
    m_nakPacket = packet;
    m_nakTimes = times;
}

void SimBootLoader::enter()
{
    // A repeated request must not reset a running loader or count as another entry.
    if (m_state != State::Off)
        return;
    ++m_entries;
    m_state = State::Command;
    m_erased = false;
    m_greeting = false;
    m_board->setSending(false);
}

void SimBootLoader::enterGreeting()
{
    // A reset restarts a loader that is busy (or stuck after a failed
    // transfer); what it erased stays erased.
    const bool erased = m_state != State::Off && m_erased;
    // Done by hand instead of with leave(), which would turn the reports on again in the middle of
    // a reset. The state must be Off here or enter() would do nothing.
    if (m_state != State::Off) {
        m_timeout.stop();
        m_buffer.clear();
        m_state = State::Off;
    }
    enter();
    // enter() has just cleared the flag, so the saved value can only be put back after it.
    m_erased = erased;
    m_greeting = true;
    QByteArray hello(m_wrongGreetings, '?');
    hello.append('A');
    reply(hello);
    // Started even when setSilent() holds back the greeting, so a silent loader with its flash
    // intact still returns to the application.
    m_timeout.start();
}

void SimBootLoader::startApplication()
{
    if (m_state != State::Off && m_erased)
        return;   // nothing to start: the loader stays
    leave();
}

// Erased flag, counters and result are kept, so status() can still describe the transfer after the
// application has started.
void SimBootLoader::leave()
{
    m_timeout.stop();
    m_state = State::Off;
    m_greeting = false;
    m_buffer.clear();
    m_board->setSending(true);
}

void SimBootLoader::reply(const QByteArray& bytes)
{
    if (!m_silent)
        m_line->write(bytes);
}

void SimBootLoader::onInput(const QByteArray& data)
{
    // Input that comes while the loader is silent is dropped, not answered later.
    if (m_state == State::Off || m_silent)
        return;
    if (m_state == State::Command) {
        for (char c : data) {
            // A p earlier in the same chunk has switched the state, so the remaining bytes belong
            // to the transfer.
            if (m_state != State::Command) {
                m_buffer.append(c);
                continue;
            }
            command(c);
        }
        // Without this call a first block that came together with p would lie in the buffer until
        // more data arrived.
        if (m_state == State::Receive && !m_buffer.isEmpty())
            receive();
        return;
    }
    m_buffer.append(data);
    receive();
}

void SimBootLoader::command(char c)
{
    if (m_greeting) {
        // Returns before the erase or the change of state: a muted p leaves the loader waiting for
        // commands with its timer still running.
        if ((c == 'r' && m_muteErase) || (c == 'p' && m_muteProgram) || c == 'c')
            return;
        if (c == 'r' || c == 'p')
            m_timeout.start();
    }
    switch (c) {
    case 'c':
        reply("y");
        break;
    case 'r':
        // The flag is all there is of the erase. The time-out and startApplication() read it to
        // decide whether an application is left to run.
        m_erased = true;
        reply("g");
        break;
    // No erase is demanded first. The refusals ordered with setNak() are not reset here, so they
    // can be set up before the transfer begins.
    case 'p':
        reply("g");
        m_state = State::Receive;
        m_buffer.clear();
        m_image.clear();
        m_packets = 0;
        m_naks = 0;
        m_expectedNumber = 1;
        m_result = QStringLiteral("receiving");
        // The receiver asks for CRC mode.
        reply("CC");
        m_timeout.start();
        break;
    default:
        break;   // anything else is noise on the line
    }
}

void SimBootLoader::receive()
{
    // Restarted by every arrival, even part of a block, so the time-out measures silence and not
    // the length of the transfer.
    m_timeout.start();
    while (!m_buffer.isEmpty() && m_state == State::Receive) {
        const char head = m_buffer.at(0);
        if (head == EOT) {
            m_buffer.remove(0, 1);
            reply(QByteArray(1, ACK));
            finish();
            return;
        }
        if (head == CAN) {
            abandon("cancelled");
            return;
        }
        // Bytes that cannot begin a block are skipped one at a time until a known head turns up.
        if (head != STX) {
            m_buffer.remove(0, 1);
            continue;
        }
        // The incomplete block stays in the buffer, and the next call starts again at its head.
        if (m_buffer.size() < kPacket)
            return;
        const QByteArray packet = m_buffer.left(kPacket);
        m_buffer.remove(0, kPacket);
        const quint8 pn = quint8(packet.at(1));
        const quint16 crc = crc16(packet.constData() + 3, kBlock);
        // Block 1 carries 01 FE, and the CRC follows the data with its high byte first.
        bool good = quint8(packet.at(2)) == quint8(~pn) && quint8(packet.at(3 + kBlock)) == (crc >> 8)
            && quint8(packet.at(4 + kBlock)) == (crc & 0xFF);
        // The count test matters at the start, where 1 - 1 would let a block numbered 0 pass as a
        // repeat. After the number has wrapped to 0, the repeat to look for is 255.
        if (good && pn == quint8(m_expectedNumber - 1) && m_packets > 0) {
            // Our ACK was lost and the sender repeated the block.
            reply(QByteArray(1, ACK));
            continue;
        }
        good = good && pn == m_expectedNumber;
        // Reached only for a block that is otherwise good or already refused, and only a good one
        // uses up an ordered refusal.
        if (good && m_nakTimes > 0 && m_packets + 1 == m_nakPacket) {
            --m_nakTimes;
            good = false;
        }
        // The expected number stays as it is, so the sender can repeat the same block.
        if (!good) {
            ++m_naks;
            reply(QByteArray(1, NAK));
            continue;
        }
        m_image.append(packet.constData() + 3, kBlock);
        ++m_packets;
        m_expectedNumber = quint8(m_expectedNumber + 1);
        reply(QByteArray(1, ACK));
    }
}

void SimBootLoader::finish()
{
    const QByteArray got = stripPadding(m_image);
    // The size is counted without padding: 1500 bytes sent as two blocks arrive as 2048 and show
    // as 1500, if the last real byte is not 0xFF.
    m_lastSize = got.size();
    if (!m_haveExpected)
        m_result = QStringLiteral("received");
    else
        m_result = got == stripPadding(m_expected) ? QStringLiteral("match") : QStringLiteral("mismatch");
    // The new firmware starts: reports resume.
    leave();
}

// Returns to Command and not to Off: reports stay stopped and the sender can try again with p. The
// timer is stopped too, so this wait has no limit.
void SimBootLoader::abandon(const char* why)
{
    if (m_state != State::Receive)
        return;
    m_timeout.stop();
    m_result = QString::fromLatin1(why);
    m_buffer.clear();
    m_state = State::Command;
}

// Packets and naks belong to the latest transfer, while entries counts since the object was made.
QString SimBootLoader::status() const
{
    const char* state = m_state == State::Off ? "off" : m_state == State::Command ? "command" : "receive";
    return QStringLiteral("state=%1 erased=%2 packets=%3 naks=%4 result=%5 size=%6 entries=%7")
        .arg(QLatin1String(state))
        .arg(m_erased ? 1 : 0)
        .arg(m_packets)
        .arg(m_naks)
        .arg(m_result)
        .arg(m_lastSize)
        .arg(m_entries);
}

void SimBootLoader::addCommands(SimControl* control, const QString& sysroot)
{
    SimBootLoader* boot = this;
    control->addCommand(
        QStringLiteral("boot"),
        QStringLiteral("boot status|enter|leave | boot expect <path as the radio sees it, e.g. /usr/firmware/x.vnf> | boot nak <packet> [<times>]|off | "
                       "boot silent on|off | boot timeout <ms> | boot wrong <n> | boot mute r|p [off]"),
        [boot, sysroot](const QStringList& a) {
            const QString what = a.value(0);
            qint64 v = 0, times = 1;
            if (what == QLatin1String("wrong") && a.size() == 2 && toInt(a[1], &v) && v >= 0 && v <= 1000) {
                boot->setWrongGreetings(int(v));
                return ok();
            }
            if (what == QLatin1String("mute") && (a.size() == 2 || (a.size() == 3 && a[2] == QLatin1String("off")))
                && (a[1] == QLatin1String("r") || a[1] == QLatin1String("p"))) {
                // Two words mute the letter and a third word, off, unmutes it, so the word count
                // is the flag.
                boot->setMuted(a[1].at(0).toLatin1(), a.size() == 2);
                return ok();
            }
            if (what == QLatin1String("status") && a.size() == 1)
                return ok(boot->status());
            if (what == QLatin1String("enter") && a.size() == 1) {
                boot->enter();
                return ok(boot->status());
            }
            if (what == QLatin1String("leave") && a.size() == 1) {
                // Leaves even after an erase, unlike startApplication().
                boot->leave();
                return ok(boot->status());
            }
            if (what == QLatin1String("expect") && a.size() == 2) {
                // The path is appended to the sysroot as text, so it has to start with a slash.
                // Two dots in a row are refused anywhere, even inside a file name.
                if (!a[1].startsWith(QLatin1Char('/')) || a[1].contains(QLatin1String("..")))
                    return err(QStringLiteral("give an absolute path inside the sysroot"));
                QFile f(sysroot + a[1]);
                if (!f.open(QIODevice::ReadOnly))
                    return err(QStringLiteral("cannot read ") + a[1]);
                boot->setExpected(f.readAll());
                return ok();
            }
            if (what == QLatin1String("nak") && a.size() == 2 && a[1] == QLatin1String("off")) {
                boot->setNak(0, 0);
                return ok();
            }
            // Without a third word, times keeps its initial 1.
            if (what == QLatin1String("nak") && (a.size() == 2 || a.size() == 3) && toInt(a[1], &v) && v >= 0
                && (a.size() == 2 || (toInt(a[2], &times) && times >= 0 && times <= 1000))) {
                boot->setNak(int(v), int(times));
                return ok();
            }
            if (what == QLatin1String("silent") && a.size() == 2
                && (a[1] == QLatin1String("on") || a[1] == QLatin1String("off"))) {
                boot->setSilent(a[1] == QLatin1String("on"));
                return ok();
            }
            if (what == QLatin1String("timeout") && a.size() == 2 && toInt(a[1], &v) && v >= 10 && v <= 600000) {
                boot->setReceiveTimeoutMs(int(v));
                return ok();
            }
            return err(QStringLiteral("usage: boot status|enter|leave|expect|nak|silent|timeout|wrong|mute"));
        });
}

namespace {

SimModuleRegistrar g_bootLoader("bootloader", [](SimContext& ctx, QString* error) {
    SimPtyNode* line = ctx.nodes.value(QStringLiteral("ttyS1"));
    if (!line || !ctx.reportPort || !ctx.registers) {
        if (error)
            *error = QStringLiteral("no report port");
        return false;
    }
    // The control object owns the loader. The input handler and the hook below hold a bare pointer
    // to it, so neither may be called after the control object is gone.
    auto* boot = new SimBootLoader(ctx.reportPort, line, ctx.control);
    ctx.reportPort->setInputHandler([boot](const QByteArray& data) { boot->onInput(data); });
    // The hook has room for one function. The earlier one is kept and called first, or whoever set
    // it would no longer hear of host commands.
    auto previous = ctx.registers->onHostCommand;
    ctx.registers->onHostCommand = [boot, previous](quint16 cmd) {
        if (previous)
            previous(cmd);
        if (cmd == kEnterBootLoader)
            boot->enter();
    };
    boot->addCommands(ctx.control, ctx.sysroot);
    return true;
}, {"kr570"});   // entered by the kr570 board's host command

} // namespace
