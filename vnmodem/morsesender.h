#pragma once

#include "vkeyingline.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Sends CW text by keying the transmitter's GPIO line, one element at a
// time, timed by sleeping. One sender per message, in a thread of its own;
// slot_stop is connected directly and only sets the stop request.
class MorseSender : public QObject
{
    Q_OBJECT
public:
    using Sleeper = std::function<void(int ms)>;
    using LineFactory = std::function<std::unique_ptr<VKeyingLine>()>;

    explicit MorseSender(QObject* parent = nullptr);
    ~MorseSender() override;

    // Length of one dot in milliseconds; set before the message starts.
    std::atomic<int> unit_ms{30};

    // Tests time the keying without waiting, and key a line of their own.
    void setSleeper(Sleeper s) { m_sleep = std::move(s); }
    void setLineFactory(LineFactory f) { m_lineFactory = std::move(f); }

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
    void slot_stop();

private:
    void fail(const QString& reason);

    QString text;
    std::atomic<bool> stop_requested{false};
    Sleeper m_sleep;
    LineFactory m_lineFactory;
};
