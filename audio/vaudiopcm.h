#pragma once

// The record through which every audio path opens an ALSA PCM device (the
// modem engine, the receive-audio capture, the UDP audio server): it opens
// one device for interleaved access, sets format, rate, channels and period,
// and owns one interleaved buffer of exactly one granted period. It holds no
// thread and no lock: the one thread that owns it reads or writes the device.

#include <alsa/asoundlib.h>

#include <QDebug>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

struct vaudio_pcm_t
{
    char* name;
    char* buffer;
    snd_pcm_t* handle;
    unsigned rate;
    unsigned channels;
    snd_pcm_format_t format;
    unsigned long buffer_bytes;
    unsigned long period;
    snd_pcm_uframes_t period_request;

    // The ring buffer asked for, in granted periods: enough to ride out a
    // slow reader, and small, since the device's default may be whole
    // seconds of audio held in memory.
    static constexpr unsigned kRingPeriods = 4;

    // Opens and configures the device. Never throws; a failed step is logged
    // and leaves the record as far as it got (see opened()). The last
    // argument, a buffer size in frames, is not used: the ring is
    // kRingPeriods granted periods.
    vaudio_pcm_t(const char* dev, snd_pcm_stream_t stream, snd_pcm_format_t fmt, unsigned req_rate,
                 unsigned req_channels, snd_pcm_uframes_t req_period, snd_pcm_uframes_t /*buffer*/)
        : name(nullptr), buffer(nullptr), handle(nullptr), rate(16000), channels(2),
          format(SND_PCM_FORMAT_S16_LE), buffer_bytes(0), period(0), period_request(0)
    {
        snd_pcm_hw_params_t* hw = nullptr;
        if (snd_pcm_hw_params_malloc(&hw) < 0) {
            qDebug("cannot alloc memory for hw params");
            return;
        }
        name = strdup(dev ? dev : "");
        const bool ok = configure(hw, stream, fmt, req_rate, req_channels, req_period);
        snd_pcm_hw_params_free(hw);
        if (ok)
            qDebug() << "vaudio_pcm:" << static_cast<void*>(this) << "created";
        else
            qDebug() << "vaudio_pcm:" << static_cast<void*>(this) << "cannot create";
    }

    ~vaudio_pcm_t()
    {
        if (handle)
            snd_pcm_close(handle);
        if (name)
            free(name);
        delete[] buffer;
        qDebug() << "vaudio_pcm:" << static_cast<void*>(this) << "destroyed";
    }

    vaudio_pcm_t(const vaudio_pcm_t&) = delete;
    vaudio_pcm_t& operator=(const vaudio_pcm_t&) = delete;

    // Whether the device is open and configured with its period buffer:
    // only then may the owner read or write it.
    bool opened() const { return handle != nullptr && buffer != nullptr; }

    // Recovery after a failed read or write: an over-run/under-run prepares
    // the device, a suspension resumes it (preparing when resuming fails).
    // Returns 0 for those two whether or not recovery worked, else err.
    static int xrun_recover(snd_pcm_t* pcm, int err)
    {
        if (err == -EPIPE) {
            err = snd_pcm_prepare(pcm);
            if (err < 0)
                qDebug("Can't recovery from underrun, prepare failed: %s\n", snd_strerror(err));
            return 0;
        }
        if (err == -ESTRPIPE) {
            while ((err = snd_pcm_resume(pcm)) == -EAGAIN)
                sleep(1);
            if (err < 0) {
                err = snd_pcm_prepare(pcm);
                if (err < 0)
                    qDebug("Can't recovery from suspend, prepare failed: %s\n", snd_strerror(err));
            }
            return 0;
        }
        return err;
    }

private:
    bool configure(snd_pcm_hw_params_t* hw, snd_pcm_stream_t stream, snd_pcm_format_t fmt, unsigned req_rate,
                   unsigned req_channels, snd_pcm_uframes_t req_period)
    {
        int err = snd_pcm_open(&handle, name, stream, 0);
        if (err < 0) {
            handle = nullptr;
            qDebug("cannot open device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        if ((err = snd_pcm_hw_params_any(handle, hw)) < 0) {
            qDebug("cannot get any hw_params for device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        if ((err = snd_pcm_hw_params_set_access(handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
            qDebug("cannot set access mode for device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        format = fmt;
        if ((err = snd_pcm_hw_params_set_format(handle, hw, format)) < 0) {
            qDebug("cannot set format for device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        channels = req_channels;
        if ((err = snd_pcm_hw_params_set_channels(handle, hw, channels)) < 0) {
            qDebug("cannot set channel num for device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        rate = req_rate;
        int rdir = 0;
        if ((err = snd_pcm_hw_params_set_rate_near(handle, hw, &rate, &rdir)) < 0) {
            qDebug("cannot set sampling rate for device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        if (rate != req_rate)
            qDebug("Warning!Rate doesn't match (requested %uHz, get %iHz)", req_rate, int(rate));

        // The period asked for is period x channels x 2 frames (8192 for a
        // stereo period of 2048); every user sizes its moves from what is
        // granted.
        const snd_pcm_uframes_t asked = req_period * channels * 2;
        period_request = asked;
        int dir = 0;
        if ((err = snd_pcm_hw_params_set_period_size_near(handle, hw, &period_request, &dir)) < 0)
            qDebug("cannot set periods for device (%s), %s\n", name, snd_strerror(err));
        else if (period_request != asked)
            qDebug("Warning,desired period_size=%li,actual period_size=%li,dir=%d", long(asked),
                   long(period_request), dir);
        snd_pcm_uframes_t ring = period_request * kRingPeriods;
        if ((err = snd_pcm_hw_params_set_buffer_size_near(handle, hw, &ring)) < 0)
            qDebug("cannot set buffer size for device (%s), %s\n", name, snd_strerror(err));

        if ((err = snd_pcm_hw_params(handle, hw)) < 0) {
            qDebug("cannot write hw params to device (%s), %s\n", name, snd_strerror(err));
            return false;
        }
        snd_pcm_uframes_t granted = 0;
        snd_pcm_hw_params_get_period_size(hw, &granted, nullptr);
        period = granted;
        qDebug() << "buffer_size:" << period;

        buffer_bytes = period * channels * 2;
        buffer = new char[buffer_bytes];
        std::memset(buffer, 0, buffer_bytes);
        return true;
    }
};
