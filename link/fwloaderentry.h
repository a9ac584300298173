#pragma once

#include <QString>

#include <functional>
#include <memory>

class XMWorker;

// The model's part of a baseband firmware upgrade: how the worker brings the
// board into its boot loader, which descriptor it talks on, how the erase
// and program commands are answered, and what the dialog does with the
// report line. The worker runs the steps in order and sends the image; the
// calls come from the worker's thread.
class FwLoaderEntry
{
public:
    enum Command { Erase, Program };

    virtual ~FwLoaderEntry() = default;

    // Around the whole run.
    virtual void begin() {}
    virtual void end() {}
    // The descriptor of the run (`given`: the one the dialog was handed).
    virtual int port(int given) { return given; }
    // Brings the board into its loader; false (logged) when it never answered.
    virtual bool enter(int fd, XMWorker* worker) = 0;
    // One loader command; false (logged) when it went unanswered.
    virtual bool command(int fd, Command c, XMWorker* worker) = 0;
    // The tag of the worker's own log lines ("[OK] ", "[ERR] " or none).
    virtual QString tag(bool ok) const = 0;

    // The dialog pauses the window's report line for the run (else the
    // entry suspends and resumes the reader itself).
    virtual bool pausesReportLine() const { return true; }
    // Asked by the dialog once a run has failed: whether it left the board
    // in its loader (the dialog says so and offers a retry).
    virtual bool failureKeepsLoader() const { return true; }
    // The dialog's button texts go through the translator.
    virtual bool translated() const { return true; }

    // The newer board's entry: host command 0x800A with the 'c' handshake,
    // each command answered 'g', CAT stopped for the run.
    static std::shared_ptr<FwLoaderEntry> standard();
};

// The older board's loader greeting on `fd`: up to the timings' greeting
// tries, each waiting up to their greeting time (a zero byte counts as
// none). 'A' or 'a' greets; any other byte is a wrong greeting, retried
// after a pause. False when one wait runs out or every try was wrong.
// `msLeft`, when given, hears how long the running wait has left.
bool fw_await_loader_greeting(int fd, const std::function<void(qint64)>& msLeft = {});
