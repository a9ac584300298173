#include "vnmodem.h"

#include "rtty_dem.h"
#include "rtty_mod.h"
#include "vaudiopcm.h"
#include "vcapturereader.h"
#include "vlogcategories.h"
#include "vmodempskdem.h"
#include "vmodempskmod.h"
#include "vplaybackwatch.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
// Waits for the devices are bounded, so a stop request is seen within a
// pass even when a device stops delivering or taking frames.
constexpr int kWaitMs = 100;
constexpr int kFrameBytes = 4;  // 16-bit stereo
// How often a draining device is asked how much it still holds.
constexpr int kDrainStepMs = 20;
} // namespace

VNModem::VNModem(float sample_rate_, uint32_t block_size_, uint32_t fc_, VNModemProfile profile_)
    : profile(std::move(profile_))
    , block_size(block_size_ ? block_size_ : profile.block_size)
    , sample_rate(sample_rate_)
{
    if (!profile.cw_decoder)
        profile.cw_decoder = VNModemProfile::standard().cw_decoder;
    left.assign(block_size, 0.0f);
    right.assign(block_size, 0.0f);
    decimator = firdecim_crcf_create_kaiser(decim_factor, 8, 60.0f);
    firdecim_crcf_set_scale(decimator, 1.0f / float(decim_factor));
    narrow_filter = firfilt_crcf_create_kaiser(60, 0.05f, 60.0f, 0.0f);
    firfilt_crcf_set_scale(narrow_filter, 0.1f);
    for (auto& c : decim_in)
        c = {0, 0};
    capture = new vaudio_pcm_t("mixcapture", SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, 16000, 2,
                               profile.capture_period, profile.buffer_frames);
    cw_dem = profile.cw_decoder(16000.0f, 800.0f);
    cw_dem->setTone(800.0f);
    rtty_dem = rtty_dem_create(16000.0f, 1000.0f, profile.rtty_block);
    psk_dem = new VModemPSKDem(nullptr, 16000.0f, 1000.0f);
    playback = new vaudio_pcm_t("mixplayback", SND_PCM_STREAM_PLAYBACK, SND_PCM_FORMAT_S16_LE, 16000, 2,
                                profile.playback_period, profile.buffer_frames);
    // The transmit thread fills half a granted period per pass: the array
    // follows what the device granted, whatever that is.
    const unsigned long granted = playback->opened() ? playback->period_request : 0;
    tx_buffer.assign(std::max<unsigned long>(block_size, granted / 2), 0.0f);
    rtty_mod = rtty_mod_create(16000.0f, 1000.0f, profile.rtty_block);
    psk_mod = new VModemPSKMod(nullptr, 16000.0f, 1000.0f);
    fc = float(fc_);
    tone = float(fc_);
    nco_step = kTwoPi * float(fc_) / sample_rate;
    qDebug() << "vnmodem:" << static_cast<void*>(this) << "created";
}

VNModem::~VNModem()
{
    if (dem_started) {
        dem_stop = true;
        usleep(10000);
        void* ret = nullptr;
        pthread_join(dem_thread, &ret);
        qDebug() << "dem thread joined." << ret;
    }
    if (mod_started) {
        mod_stop = true;
        usleep(10000);
        void* ret = nullptr;
        pthread_join(mod_thread, &ret);
        qDebug() << "mod thread joined." << ret;
    }
    delete capture;
    delete playback;
    cw_dem.reset();
    rtty_dem_destroy(rtty_dem);
    rtty_mod_destroy(rtty_mod);
    firdecim_crcf_destroy(decimator);
    firfilt_crcf_destroy(narrow_filter);
    delete psk_dem;
    delete psk_mod;
    qDebug() << "vnmodem:" << static_cast<void*>(this) << "destroyed";
}

QString VNModem::modeName(int m)
{
    switch (m) {
    case 0: return QStringLiteral("BPSK");
    case 1: return QStringLiteral("RTTY");
    case 2: return QStringLiteral("CW");
    default: return QStringLiteral("UNKNOWN");
    }
}

void VNModem::setFc(float f)
{
    if (!std::isfinite(f))
        return;
    fc = f;
    nco_step = kTwoPi * f / sample_rate;
    qDebug() << "new lo phase=" << nco_step.load();
}

void VNModem::setTransmitEndHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(end_mutex);
    end_hook = std::move(hook);
}

bool VNModem::keyWhileTransmitting(const std::function<void()>& key)
{
    std::lock_guard<std::mutex> lock(end_mutex);
    if (!transmitting.load())
        return false;
    key();
    return true;
}

void VNModem::endTransmission()
{
    // The flag clears and the hook runs under the lock a key-on takes: a
    // key-on either went in before this un-key or sees the flag clear.
    std::lock_guard<std::mutex> lock(end_mutex);
    if (!transmitting.exchange(false))
        return;
    if (end_hook)
        end_hook();
}

void VNModem::start()
{
    if (capture->opened()) {
        const int err = pthread_create(&dem_thread, nullptr, &VNModem::thread_dem, this);
        if (err)
            qDebug("create VNModem::thread_dem error!,%d", err);
        dem_started = err == 0;
    } else {
        qDebug() << "capture device" << "mixcapture" << "did not open: no receive thread";
    }
    if (playback->opened()) {
        const int err = pthread_create(&mod_thread, nullptr, &VNModem::thread_mod, this);
        if (err)
            qDebug("create VNModem::thread_mod error!,%d", err);
        mod_started = err == 0;
    } else {
        qDebug() << "playback device" << "mixplayback" << "did not open: no transmit thread";
    }
}

void* VNModem::thread_dem(void* arg)
{
    static_cast<VNModem*>(arg)->runDem();
    return arg;
}

void* VNModem::thread_mod(void* arg)
{
    static_cast<VNModem*>(arg)->runMod();
    return arg;
}

void VNModem::runDem()
{
    qDebug("VNModem::thread_dem created, 0x%lx", static_cast<unsigned long>(pthread_self()));
    // Waits are bounded (a stop request is seen within one), and a device
    // that stops delivering is restarted, so decoding comes back by itself.
    VCaptureReader reader(QStringLiteral("modem"), kWaitMs);
    reader.attach(capture->handle);
    reader.start();
    const snd_pcm_uframes_t frames = capture->period_request;
    bool failing = false;
    while (!dem_stop.load()) {
        const snd_pcm_sframes_t got = reader.read(capture->buffer, frames);
        if (got > 0) {
            failing = false;
            receive(capture->buffer, static_cast<unsigned long>(got));
        } else if (got < 0) {
            // A read that failed: logged once for a run of them, and tried
            // again after a wait's length.
            if (!failing)
                qCWarning(logAudio) << "modem: pcm capture error" << snd_strerror(int(got));
            failing = true;
            usleep(kWaitMs * 1000);
        }
        usleep(2000);
    }
}

void VNModem::receive(const char* bytes, unsigned long frames)
{
    // The own transmission is not decoded.
    if (transmitting.load())
        return;
    rx_accumulator.insert(rx_accumulator.end(), bytes, bytes + frames * kFrameBytes);
    const size_t block_bytes = size_t(block_size) * kFrameBytes;
    size_t used = 0;
    while (rx_accumulator.size() - used >= block_bytes) {
        processBlock(reinterpret_cast<const int16_t*>(rx_accumulator.data() + used));
        used += block_bytes;
    }
    rx_accumulator.erase(rx_accumulator.begin(), rx_accumulator.begin() + long(used));
    if (rx_accumulator.size() > 10 * block_bytes) {
        rx_accumulator.clear();
        qDebug() << "rxbuffer full.";
    }
}

void VNModem::narrowStep(std::complex<float> v)
{
    float u = std::abs(v) * 0.1f;
    if (!(u <= 100.0f))
        u = 100.0f;
    float lv = level.load();
    if (lv < u)
        lv = attack * u + (1 - attack) * lv;
    else if (lv > u)
        lv = decay * u + (1 - decay) * lv;
    level = lv;

    const float thr = squelch_threshold.load();
    if (squelch_closed.load()) {
        if (lv >= thr + squelch_hysteresis)
            squelch_closed = false;
    } else if (lv <= thr - squelch_hysteresis) {
        squelch_closed = true;
    }

    const std::complex<float> p = prev_sample;
    const float re = v.real() * p.real() + v.imag() * p.imag();
    const float im = p.real() * v.imag() - p.imag() * v.real();
    const float error = (re != 0.0f && im != 0.0f) ? afc_gain * std::atan2(im, re) : 0.0f;
    if (!squelch_closed.load())
        afc_integrator = (1 - afc_alpha) * afc_integrator + afc_alpha * error;
    else
        afc_integrator = 0;
    float off = afc_offset.load() + afc_integrator;
    off = std::min(std::max(off, afc_min), afc_max);
    afc_offset = off;
    afc_step = kTwoPi * off / sample_rate;
    tone = afc_enabled.load() ? fc.load() + off : fc.load();
    prev_sample = v;
}

void VNModem::processBlock(const int16_t* frames)
{
    const float gain = rx_gain.load();
    for (uint32_t i = 0; i < block_size; ++i) {
        left[i] = float(frames[2 * i]) * gain;
        right[i] = float(frames[2 * i + 1]) * gain;
    }
    const float step = nco_step.load();
    for (uint32_t i = 0; i < block_size; ++i) {
        const float x = left[i];
        nco_phase += step + afc_step;
        if (nco_phase > kTwoPi)
            nco_phase -= kTwoPi;
        decim_in[decim_index] = {x * std::sin(nco_phase), x * std::cos(nco_phase)};
        decim_index = (decim_index + 1) % decim_factor;
        if (decim_index == 0) {
            std::complex<float> y, v;
            firdecim_crcf_execute(decimator, decim_in, &y);
            firfilt_crcf_execute_one(narrow_filter, y, &v);
            narrowStep(v);
        }
    }

    const int m = mode.load();
    if (m != last_mode) {
        last_mode = m;
        cw_dem->init();
        cw_rest.clear();
        qDebug() << "modem mode changed," << m;
    }
    switch (m) {
    case 0:
        psk_dem->exec(left.data(), int(block_size));
        break;
    case 1:
        rtty_dem_process_block(rtty_dem, left.data(), block_size);
        break;
    case 2:
        if (afc_enabled.load())
            cw_dem->setTone(tone.load());
        feedCw(left.data(), block_size);
        break;
    default:
        break;
    }
}

void VNModem::feedCw(const float* samples, uint32_t count)
{
    const uint32_t call = cw_dem->callLength();
    if (call == 0) {
        cw_dem->process(samples, count);
        return;
    }
    // The decoder takes calls of one fixed length: the rest waits for the
    // next block.
    cw_rest.insert(cw_rest.end(), samples, samples + count);
    size_t used = 0;
    while (cw_rest.size() - used >= call) {
        cw_dem->process(cw_rest.data() + used, call);
        used += call;
    }
    cw_rest.erase(cw_rest.begin(), cw_rest.begin() + long(used));
}

VNModem::Playback VNModem::writePlayback(unsigned long frames)
{
    snd_pcm_t* pcm = playback->handle;
    const char* p = playback->buffer;
    unsigned long left_frames = frames;
    // A device that takes nothing for the allowance is given up on: the
    // transmitter must not stay keyed over audio that does not flow.
    VPlaybackWatch watch;
    watch.start();
    while (left_frames > 0 && !mod_stop.load()) {
        if (watch.stalled())
            return Playback::Stalled;
        // The write is tried whatever the wait says: it asks the device
        // where it is, which is how a device that moves again is seen.
        const int ready = snd_pcm_wait(pcm, kWaitMs);
        const snd_pcm_sframes_t r = snd_pcm_writei(pcm, p, left_frames);
        if (r == -EAGAIN || r == 0) {
            // No room yet: look at the stop request and the allowance. A
            // wait that failed without the write saying why: no spinning.
            if (ready < 0)
                usleep(kWaitMs * 1000);
            continue;
        }
        if (r == -EPIPE) {
            vaudio_pcm_t::xrun_recover(pcm, int(r));
            return Playback::Recovered;
        }
        if (r == -ESTRPIPE) {
            int err;
            while ((err = snd_pcm_resume(pcm)) == -EAGAIN && !watch.stalled() && !mod_stop.load())
                usleep(kWaitMs * 1000);
            if (err < 0 && (err = snd_pcm_prepare(pcm)) < 0)
                qDebug("Can't recovery from suspend, prepare failed: %s\n", snd_strerror(err));
            return Playback::Recovered;
        }
        if (r < 0) {
            qDebug() << "pcm write error: " << snd_strerror(int(r));
            return Playback::Failed;
        }
        watch.progressed();
        p += size_t(r) * kFrameBytes;
        left_frames -= static_cast<unsigned long>(r);
    }
    return Playback::Written;
}

VNModem::Playback VNModem::drainPlayback()
{
    snd_pcm_t* pcm = playback->handle;
    // A message shorter than the ring has not started the device yet.
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(pcm);
    VPlaybackWatch watch;
    watch.start();
    snd_pcm_sframes_t held = -1;
    while (!mod_stop.load()) {
        snd_pcm_sframes_t delay = 0;
        // Played out, or ended by an under-run (which may leave the last
        // delay standing) or an error.
        if (snd_pcm_delay(pcm, &delay) < 0 || delay <= 0 || snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING)
            break;
        if (held < 0 || delay < held) {
            held = delay;
            watch.progressed();
        } else if (watch.stalled()) {
            return Playback::Stalled;
        }
        usleep(kDrainStepMs * 1000);
    }
    snd_pcm_drop(pcm);
    return Playback::Written;
}

void VNModem::silence()
{
    psk_mod->abort();
    rtty_mod_abort(rtty_mod);
    // What the device still holds is not played late, unkeyed.
    snd_pcm_drop(playback->handle);
    std::memset(playback->buffer, 0, playback->buffer_bytes);
    rtty_mod_reset_sent_counter(rtty_mod);
    psk_mod->sent_count = 0;
}

void VNModem::stopTransmission()
{
    stop_asked = true;
}

void VNModem::abortTransmission(Playback why)
{
    silence();
    // Counted before the flag clears: the panel sees why when it sees the end.
    ++playback_failures;
    endTransmission();
    if (why == Playback::Failed)
        qCWarning(logAudio) << "modem: playback write failed, transmission stopped";
    else
        qCWarning(logAudio) << "modem: playback took no audio for" << VPlaybackWatch::kStallMs
                            << "ms, transmission stopped";
}

void VNModem::runMod()
{
    snd_pcm_t* pcm = playback->handle;
    int seen_mode = mode.load();
    bool paused = false;
    // Half a granted period per pass (the array was sized from the grant).
    const unsigned long n = std::min<unsigned long>(playback->period_request / 2, tx_buffer.size());
    auto* out = reinterpret_cast<int16_t*>(playback->buffer);
    // Writes never block: the waits before them carry the deadlines.
    snd_pcm_nonblock(pcm, 1);
    while (!mod_stop.load()) {
        const int m = mode.load();
        const bool changed = m != seen_mode;
        seen_mode = m;
        if (!transmitting.load()) {
            if (paused) {
                usleep(2000);
                continue;
            }
        } else {
            if (stop_asked.exchange(false)) {
                silence();
                endTransmission();
                qDebug() << "modem: message stopped";
                paused = true;
                usleep(2000);
                continue;
            }
            if (changed) {
                if (m == 1)
                    rtty_mod_force_stop(rtty_mod);
                else if (m == 0)
                    psk_mod->slot_modStop();
            }
            if (m == 0)
                psk_mod->exec(tx_buffer.data(), int(n));
            else if (m == 1)
                rtty_mod_process_block(rtty_mod, tx_buffer.data(), uint32_t(n));
            if (rtty_mod_is_finish(rtty_mod) && psk_mod->finished.load()) {
                if (!paused) {
                    if (drainPlayback() == Playback::Stalled)
                        abortTransmission(Playback::Stalled);
                    qDebug() << "modem playback paused";
                }
                std::memset(out, 0, n * kFrameBytes);
                rtty_mod_reset_sent_counter(rtty_mod);
                psk_mod->sent_count = 0;
                endTransmission();
                paused = true;
                usleep(2000);
                continue;
            }
            for (unsigned long i = 0; i < n; ++i) {
                float v = tx_buffer[i] * 5000.0f;
                v = std::min(std::max(v, -32768.0f), 32767.0f);
                const auto s = static_cast<int16_t>(v);
                out[2 * i] = s;
                out[2 * i + 1] = s;
            }
            if (paused) {
                if (m == 2) {
                    usleep(2000);
                    continue;
                }
                snd_pcm_prepare(pcm);
                qDebug() << "modem playback resumed";
            }
        }
        const Playback wrote = writePlayback(n);
        if ((wrote == Playback::Stalled || wrote == Playback::Failed) && transmitting.load()) {
            // Quiet until the next message, which prepares the device again.
            abortTransmission(wrote);
            paused = true;
            usleep(2000);
            continue;
        }
        paused = false;
        usleep(2000);
    }
}
