#pragma once

#include "vkeyingline.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Sends CW text by keying the transmitter's GPIO line, one element at a
// time. One sender per message, in a thread of its own, which deletes it
// when it finishes. It is stopped from any thread only through the
// process's registry of senders, under its lock (stop by its id, stopAll):
// a sender leaves the registry before it goes, so no stop reaches one being
// deleted. A stop wakes the sender out of whatever element or pause it is
// timing, and the sender lets the line go at once (a stop ends the keying
// within a dot, not after the character).
class MorseSender : public QObject
{
    Q_OBJECT
public:
    using Sleeper = std::function<void(int ms)>;
    using LineFactory = std::function<std::unique_ptr<VKeyingLine>()>;
    // A sender's name, never given twice in a process (0 names none).
    using Id = quint64;

    explicit MorseSender(QObject* parent = nullptr);
    ~MorseSender() override;

    Id id() const { return m_id; }

    // Length of one dot in milliseconds; set before the message starts.
    std::atomic<int> unit_ms{30};

    // Tests time the keying without waiting (the sender checks its stop
    // request after each step), and key a line of their own.
    void setSleeper(Sleeper s) { m_sleep = std::move(s); }
    void setLineFactory(LineFactory f) { m_lineFactory = std::move(f); }

    // The sender named `id` told to stop, from any thread, if it still
    // lives; false when it has gone (or never was).
    static bool stop(Id id);
    // Every sender of the process told to stop, from any thread: the power
    // key, a power fail and every end of the program stop the CW keying with
    // the board's transmit requests. Returns how many were told.
    static int stopAll();
    // Whether a sender of the process holds its keying line (from its first
    // element to the line's release), from any thread: a CW message is a
    // kept transmission, though the board's transmit requests know nothing
    // of it.
    static bool keying();

    static constexpr const char* kChip = "gpiochip0";
    static constexpr unsigned kLine = 203;
    static constexpr const char* kConsumer = "morsesender";

signals:
    void sig_finish();
    void sig_txCounter(uint32_t count);
    void sig_sentChar(char c);
    // The line could not be keyed (emitted before sig_finish).
    void sig_failed(const QString& reason);

public slots:
    void slot_worker(QString msg);

private:
    // Called with the registry's lock held, so the sender still lives.
    void requestStop();
    void fail(const QString& reason);
    // Waits ms unless a stop comes first; false when stopped.
    bool pause(int ms);
    // One character's elements, each followed by its one-unit gap; false
    // when stopped (the line is let go before it returns).
    bool keyCharacter(VKeyingLine& line, char c, int u);

    const Id m_id;
    QString text;
    std::atomic<bool> stop_requested{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    Sleeper m_sleep;
    LineFactory m_lineFactory;
};
