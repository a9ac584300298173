#pragma once

#include "charring.h"
#include "liquidfwd.h"

#include <QChar>
#include <QObject>

#include <atomic>
#include <cstdint>

// BPSK31/63/125 demodulator: decimates the engine's 16 kHz audio to 16
// samples per symbol, finds the symbol clock from the energy per sample
// position, decodes phase reversals into varicode characters and delivers
// them while the signal quality holds. exec runs in the engine's receive
// thread; the settings and the ring are used from the GUI thread.
class VModemPSKDem : public QObject
{
    Q_OBJECT
public:
    static std::atomic<int> m_instCount;

    VModemPSKDem(QObject* parent, float sample_rate, float fc);
    ~VModemPSKDem() override;

    void exec(float* samples, int count);
    void setRXFrequency(float fc);
    int getSingleChar(char* out);

    // Requested by the panel: 0 BPSK31, 1 BPSK63, 2 BPSK125.
    std::atomic<int> rate_index{0};

    int getQuality() const { return quality.load(); }
    bool qualityOk() const { return quality_ok.load(); }
    float getRXFrequency() const { return rx_fc.load(); }
    int rateApplied() const { return rate_applied; }
    // Character of a received pattern (the code without its final 1 bit).
    int revLookup(unsigned pattern) const { return pattern < 2048 ? rev_table[pattern] : 0; }

signals:
    void sig_demCharReady(QChar& ch);
    void sig_demRSSI(qint32& rssi);
    void sig_demActualFC(float& fc);

private:
    void resetDetector();
    void symbolSync(std::complex<float> z);
    void decodeSymbol(std::complex<float> c);
    void decodeBit(int bit);
    void buildRevTable();

    unsigned decim1_factor = 2;
    unsigned decim2_factor = 16;
    unsigned decim1_index = 0;
    unsigned decim2_index = 0;
    float decim1_in[2] = {0, 0};
    std::complex<float> decim2_in[16];
    firdecim_rrrf decim1 = nullptr;
    firdecim_crcf decim2 = nullptr;
    firfilt_crcf symbol_filter = nullptr;
    firfilt_crcf level_filter = nullptr;
    std::atomic<bool> quality_ok{false};
    uint8_t last_bit_zero = 0;
    uint8_t rev_table[2048];
    uint16_t shift_reg = 0;
    std::atomic<int> quality{10};
    int quality_threshold = 30;
    std::atomic<float> rx_fc;
    int dem_rate;
    std::atomic<float> nco_step;
    float nco_phase = 0;
    int run_no_change = 0;
    int run_reversal = 0;
    float quality_metric = 90.0f;
    float sync_step = 16.0f / 8000.0f;
    float sync_acc = 0;
    float bin_energy[16];
    std::complex<float> prev_symbol{0, 0};
    std::complex<float> cur_symbol{0, 0};
    float agc_level = 0;
    int sync_pos = 0;
    int sync_peak = 0;
    int sync_best = 5;
    CharRing<200> ring;
    int rate_applied = 0;
};
