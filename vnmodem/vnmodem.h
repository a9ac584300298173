#pragma once

#include "liquidfwd.h"
#include "vnmodemprofile.h"

#include <QString>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

struct vaudio_pcm_t;
struct rtty_dem_t;
struct rtty_mod_t;
class VModemPSKDem;
class VModemPSKMod;

// The soft modem behind the modem panel: a receive thread reads
// "mixcapture", measures the level around the working tone, runs the squelch
// and the AFC and feeds the demodulator of the selected mode; a transmit
// thread fills "mixplayback" with the BPSK or RTTY modulator's signal while a
// message is sent. The panel writes the settings (atomics) and reads the
// state; the threads are joined before anything they use goes.
class VNModem
{
public:
    VNModem(float sample_rate, uint32_t block_size, uint32_t fc,
            VNModemProfile profile = VNModemProfile::standard());
    ~VNModem();

    VNModem(const VNModem&) = delete;
    VNModem& operator=(const VNModem&) = delete;

    static void* thread_dem(void* arg);
    static void* thread_mod(void* arg);
    static QString modeName(int mode);

    // Starts both threads, receive first; a device that did not open gets no
    // thread (the reason is logged).
    void start();
    bool demRunning() const { return dem_started; }
    bool modRunning() const { return mod_started; }

    void setFc(float fc);

    // Run in the transmit thread each time a message ends, played out or
    // given up on, once `transmitting` has cleared: the program's un-key,
    // so the end reaches the transmitter whatever the panel's thread is
    // doing. Any thread, any time.
    void setTransmitEndHook(std::function<void()> hook);
    // Runs `key` (the panel's key-on) only while a message is going out and
    // says whether it ran: a key-on that comes after the end keys nothing,
    // and the end's hook never runs between the look and the key-on.
    bool keyWhileTransmitting(const std::function<void()>& key);
    // Asks the transmit thread to end the message going out now, its queued
    // audio dropped (its grant of the air was taken back); the end hook runs
    // as for any end. Cleared by the next message's start (startMessage).
    void stopTransmission();
    // A message is about to be posted: an earlier stop is not carried into it.
    void startMessage() { stop_asked = false; }

    // One read's worth of interleaved 16-bit stereo frames: dropped while
    // transmitting, else queued and every complete block processed.
    void receive(const char* bytes, unsigned long frames);
    // One narrow-band sample (1000 per second): level, squelch and AFC.
    void narrowStep(std::complex<float> v);

    // Settings and state shared with the panel.
    std::atomic<int> mode{0};
    std::atomic<float> fc{1000.0f};
    std::atomic<float> tone{1000.0f};
    std::atomic<float> nco_step{0.0f};
    std::atomic<bool> afc_enabled{false};
    std::atomic<bool> squelch_closed{false};
    std::atomic<float> level{0.0f};
    std::atomic<float> squelch_threshold{20.0f};
    std::atomic<bool> transmitting{false};
    std::atomic<float> rx_gain{1.0f};
    // Transmissions the transmit thread ended because the playback device
    // took no audio for the allowance or a write failed; the panel says so.
    std::atomic<unsigned> playback_failures{0};

    float afcOffset() const { return afc_offset.load(); }
    float afcIntegrator() const { return afc_integrator; }
    uint32_t blockSize() const { return block_size; }
    unsigned long txSamples() const { return tx_buffer.size(); }

    rtty_dem_t* rtty_dem = nullptr;
    VCwDecoder* cwDecoder() const { return cw_dem.get(); }
    VModemPSKDem* psk_dem = nullptr;
    rtty_mod_t* rtty_mod = nullptr;
    VModemPSKMod* psk_mod = nullptr;
    vaudio_pcm_t* capture = nullptr;
    vaudio_pcm_t* playback = nullptr;

private:
    void runDem();
    void runMod();
    void processBlock(const int16_t* frames);
    void feedCw(const float* samples, uint32_t count);
    enum class Playback { Written, Recovered, Stalled, Failed };
    // Writes the playback buffer's first `frames`; every wait is bounded,
    // and a device that takes nothing for the allowance is given up on.
    Playback writePlayback(unsigned long frames);
    // Lets the device play out what it holds, as long as it keeps taking.
    Playback drainPlayback();
    // Ends the transmission now: modulators idle, queued audio dropped.
    void abortTransmission(Playback why);
    // Modulators idle and the device's queued audio dropped.
    void silence();
    // Clears `transmitting` and runs the end hook, once for each message.
    void endTransmission();

    pthread_t dem_thread{};
    pthread_t mod_thread{};
    bool dem_started = false;
    bool mod_started = false;
    std::atomic<bool> dem_stop{false};
    std::atomic<bool> mod_stop{false};
    std::atomic<bool> stop_asked{false};
    // Held while the end hook runs and while a key-on looks at the flag.
    std::mutex end_mutex;
    std::function<void()> end_hook;
    VNModemProfile profile;
    uint32_t block_size;
    float sample_rate;
    std::vector<float> left, right;
    std::vector<char> rx_accumulator;
    int last_mode = INT_MAX;
    std::unique_ptr<VCwDecoder> cw_dem;
    std::vector<float> cw_rest;  // samples waiting for a whole decoder call
    float squelch_hysteresis = 5.0f;
    std::vector<float> tx_buffer;
    float attack = 0.1f, decay = 0.001f;
    float nco_phase = 0.0f;
    float afc_integrator = 0.0f;
    std::atomic<float> afc_offset{0.0f};
    float afc_step = 0.0f;
    float afc_alpha = 0.001f;
    float afc_gain = 0.1f;
    float afc_min = -50.0f, afc_max = 50.0f;
    std::complex<float> prev_sample{0, 0};
    std::complex<float> decim_in[16];
    firdecim_crcf decimator = nullptr;
    uint32_t decim_factor = 16;
    uint32_t decim_index = 0;
    firfilt_crcf narrow_filter = nullptr;
};
