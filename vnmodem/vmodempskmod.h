#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

// BPSK modulator: 80 phase reversals of preamble, the queued text in
// varicode with cosine-shaped reversals, then 1.5 s of steady carrier. exec
// runs in the engine's transmit thread; text, carrier and rate come from the
// GUI thread (the text under a lock, single values as atomics).
class VModemPSKMod : public QObject
{
    Q_OBJECT
public:
    static std::atomic<int> m_instCount;

    VModemPSKMod(QObject* parent, float sample_rate, float carrier);
    ~VModemPSKMod() override;

    void SetCarrier(float carrier);
    int exec(float* out, int count);

    // Set by the panel: 0 BPSK31, 1 BPSK63, 2 BPSK125.
    std::atomic<int> rate_index{0};
    // Characters taken from the text; the engine resets it when it pauses.
    std::atomic<int> sent_count{0};
    // Idle; read by the engine.
    std::atomic<bool> finished{true};

    bool isActive() const { return active.load(); }
    // Drops the text and goes idle at once, without the tail: for the
    // transmit thread when its audio can no longer be played.
    void abort();

public slots:
    void slot_modMsgReceiver(const QString& msg);
    void slot_modStop();

signals:
    void sig_txCharCount(int cnt);

private:
    bool loadBits();

    std::mutex text_lock;
    QString text;
    char bits[20];
    unsigned symbol_pos = 0;
    unsigned bit_total = 0;
    unsigned bit_pos = 0;
    int out_index = 0;
    float sign = 1.0f;
    std::atomic<float> carrier;
    float envelope = 0;
    float phase = 0;
    std::atomic<float> phase_step;
    float sample_rate;
    int table_step = 1;
    unsigned table_len = 512;
    float shape[512];
    std::atomic<bool> active{false};
    int preamble_count = 0;
    int tail_count = 0;
    uint8_t zero_pending = 0;
    // A new message asks the transmit thread to start from a clean state.
    std::atomic<bool> restart{false};
};
