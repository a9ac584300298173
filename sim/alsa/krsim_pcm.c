/*
 * The radio's shared ALSA devices "mixcapture" and "mixplayback" for the
 * simulated radio: an external (ioplug) PCM plugin loaded by the rooted
 * /etc/asound.conf, so the program's own ALSA code (and Qt Multimedia over
 * it) runs unchanged.
 *
 * Capture reads a raw fixture (S16_LE, 2 channels, 16000 Hz), looped;
 * playback (2 channels, or mono written as two equal channels) appends what
 * is written to a file. Periods are paced by the
 * monotonic clock through a timerfd that is the PCM's poll descriptor: a
 * period becomes readable (or writable) once its time has passed, as on the
 * radio. A control file, re-read once a period, sets the speed and injects
 * faults (see README, "Simulated audio devices").
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#define KRSIM_RATE 16000u
#define KRSIM_CHANNELS 2u
#define KRSIM_FRAME_BYTES 4u
/* A whole number of FT8 slots: the fixture then follows the wall clock. */
/* A running device that moves no period for this long fails the wait with
 * -EIO, as the kernel does for a device whose interrupts stopped. */
#define KRSIM_STALL_LIMIT_S 10.0
#define KRSIM_SLOT_FRAMES (15u * KRSIM_RATE)

enum { FAULT_XRUN, FAULT_SUSPEND, FAULT_FAIL, FAULT_COUNT };

typedef struct {
    snd_pcm_ioplug_t io;
    /* ALSA calls the pointer and poll callbacks from whichever thread waits
     * or asks for the position (Qt Multimedia: its audio thread and the
     * caller's), so every callback holds this while it touches the state
     * below. Recursive: a callback never has to know whether ALSA called it
     * from inside another. */
    pthread_mutex_t lock;
    int timer_fd;
    int out_fd;              /* playback: the file written to */
    char* control_path;

    int16_t* fixture;        /* capture: the whole fixture, interleaved */
    uint64_t fixture_frames;
    uint64_t fixture_origin; /* fixture frame of the stream's frame 0 */
    uint64_t fixture_next;   /* next fixture frame when not clock-locked */

    double speed;            /* 1 real time, N faster, 0 as fast as moved */
    int running;
    int stalled;
    struct timespec anchor;  /* clock time at which hw was anchor_frames */
    uint64_t anchor_frames;
    uint64_t hw;             /* frames the device has delivered or played */
    uint64_t appl;           /* frames the program has moved */
    uint64_t reported;       /* last position handed to ALSA, unwrapped */
    struct timespec control_read; /* when the control file was last read */
    struct timespec quiet_since;  /* last progress (or start, or failed wait) */

    long seen[FAULT_COUNT];  /* fault counters as last read */
    long pending[FAULT_COUNT];
} krsim_t;

static double ts_seconds(const struct timespec* a, const struct timespec* b)
{
    return (double)(b->tv_sec - a->tv_sec) + (double)(b->tv_nsec - a->tv_nsec) / 1e9;
}

static void now_mono(struct timespec* ts) { clock_gettime(CLOCK_MONOTONIC, ts); }

static int is_capture(const krsim_t* s) { return s->io.stream == SND_PCM_STREAM_CAPTURE; }

static void arm(krsim_t* s);

/* Reads the control file: "speed <x>" and "<capture|playback>.<fault> <n>"
 * lines. Fault counters only ever grow: each increase injects that many
 * faults into the devices that are open; "stall 1" stops the device from
 * delivering (or taking) frames until "stall 0". A missing file changes
 * nothing. */
static void read_control(krsim_t* s, int initial)
{
    static const char* const names[FAULT_COUNT] = { "xrun", "suspend", "fail" };
    const char* prefix = is_capture(s) ? "capture." : "playback.";
    size_t plen = strlen(prefix);
    char line[256];
    FILE* f;
    int stall = -1;
    double speed = -1.0;

    if (!s->control_path)
        return;
    f = fopen(s->control_path, "re");
    if (!f)
        return;
    while (fgets(line, sizeof line, f)) {
        char key[64];
        double value;
        int i;
        if (sscanf(line, "%63s %lf", key, &value) != 2)
            continue;
        if (strcmp(key, "speed") == 0) {
            if (value >= 0.0 && value <= 1e6)
                speed = value;
            continue;
        }
        if (strncmp(key, prefix, plen) != 0)
            continue;
        if (strcmp(key + plen, "stall") == 0) {
            stall = value != 0.0;
            continue;
        }
        for (i = 0; i < FAULT_COUNT; ++i) {
            if (strcmp(key + plen, names[i]) == 0) {
                long n = (long)value;
                if (!initial && n > s->seen[i])
                    s->pending[i] += n - s->seen[i];
                s->seen[i] = n;
            }
        }
    }
    fclose(f);

    now_mono(&s->control_read);
    if (speed >= 0.0 && speed != s->speed) {
        /* Keep the position, change the pace from here on. */
        now_mono(&s->anchor);
        s->anchor_frames = s->hw;
        s->speed = speed;
    }
    if (stall >= 0 && stall != s->stalled) {
        now_mono(&s->anchor);
        s->anchor_frames = s->hw;
        s->stalled = stall;
        if (s->running)
            arm(s);
    }
}

/* Moves the device's own position on to what the clock allows. */
static void advance(krsim_t* s)
{
    uint64_t target;
    struct timespec now;

    if (!s->running || s->io.state == SND_PCM_STATE_SUSPENDED)
        return;
    now_mono(&now);
    /* Once a period of the device's time, also while it delivers nothing. */
    if (s->speed == 0.0 || s->stalled
        || ts_seconds(&s->control_read, &now) * s->speed * s->io.rate >= (double)s->io.period_size) {
        s->control_read = now;
        read_control(s, 0);
    }
    if (s->stalled)
        return;
    if (s->speed == 0.0) {
        /* As fast as the program moves frames: capture always has a full
         * buffer waiting, playback takes everything at once. */
        target = is_capture(s) ? s->appl + s->io.buffer_size : s->appl;
    } else {
        double t = ts_seconds(&s->anchor, &now);
        target = s->anchor_frames + (uint64_t)(t > 0 ? t * s->io.rate * s->speed : 0);
    }
    if (target > s->hw) {
        s->hw = target;
        s->quiet_since = now;
    }
}

/* Whether a running, stalled device has gone without a period for the
 * limit: the wait then fails, and the next wait has its own limit. */
static int stall_expired(krsim_t* s)
{
    struct timespec now;
    if (!s->running || !s->stalled)
        return 0;
    now_mono(&now);
    if (ts_seconds(&s->quiet_since, &now) < KRSIM_STALL_LIMIT_S)
        return 0;
    s->quiet_since = now;
    return 1;
}

/* Whether the device has run out of room (capture) or of frames
 * (playback). A draining playback stops at the last frame written. */
static int overrun(krsim_t* s)
{
    if (is_capture(s))
        return s->hw - s->appl > s->io.buffer_size;
    if (s->hw > s->appl) {
        if (s->io.state == SND_PCM_STATE_DRAINING) {
            s->hw = s->appl;
            return 0;
        }
        return 1;
    }
    return 0;
}

static uint64_t avail(const krsim_t* s)
{
    if (is_capture(s))
        return s->hw - s->appl;
    return s->io.buffer_size - (s->appl - s->hw);
}

/* Arms the poll descriptor for the moment the next period is ready. */
static void arm(krsim_t* s)
{
    struct itimerspec its;
    uint64_t need; /* hw position at which the program can move a period */
    double wait = 0.0;

    memset(&its, 0, sizeof its);
    if (is_capture(s)) {
        if (!s->running) {
            timerfd_settime(s->timer_fd, 0, &its, NULL);
            return;
        }
        need = s->appl + s->io.period_size;
    } else {
        if (!s->running) {
            /* Prepared playback takes a whole buffer before it starts. */
            its.it_value.tv_nsec = 1;
            timerfd_settime(s->timer_fd, 0, &its, NULL);
            return;
        }
        need = s->io.state == SND_PCM_STATE_DRAINING
            ? s->appl
            : (s->appl + s->io.period_size > s->io.buffer_size ? s->appl + s->io.period_size - s->io.buffer_size : 0);
    }
    if (s->pending[FAULT_XRUN] || s->pending[FAULT_SUSPEND] || s->io.state == SND_PCM_STATE_SUSPENDED) {
        wait = 0.0; /* the waiting program sees the error at once */
    } else if (need <= s->hw) {
        wait = 0.0;
    } else if (s->stalled) {
        /* A device that delivers nothing wakes its reader only at the stall
         * limit; the control file is read again when the program next asks
         * for the position. */
        struct timespec now;
        now_mono(&now);
        wait = KRSIM_STALL_LIMIT_S - ts_seconds(&s->quiet_since, &now);
    } else if (s->speed == 0.0) {
        wait = 0.0;
    } else {
        struct timespec now;
        double due = (double)(need - s->anchor_frames) / (s->io.rate * s->speed);
        now_mono(&now);
        wait = due - ts_seconds(&s->anchor, &now);
    }
    if (wait <= 0.0) {
        its.it_value.tv_nsec = 1;
    } else {
        double whole = floor(wait);
        its.it_value.tv_sec = (time_t)whole;
        its.it_value.tv_nsec = (long)((wait - whole) * 1e9);
        if (its.it_value.tv_sec == 0 && its.it_value.tv_nsec == 0)
            its.it_value.tv_nsec = 1;
    }
    timerfd_settime(s->timer_fd, 0, &its, NULL);
}

static snd_pcm_sframes_t krsim_pointer_locked(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    uint64_t pos;

    advance(s);
    if (s->pending[FAULT_SUSPEND] && io->state == SND_PCM_STATE_RUNNING) {
        s->pending[FAULT_SUSPEND]--;
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
    }
    if (s->pending[FAULT_XRUN] && io->state == SND_PCM_STATE_RUNNING) {
        s->pending[FAULT_XRUN]--;
        return -EPIPE;
    }
    if (overrun(s))
        return -EPIPE;
    /* ALSA unwraps the position from the last one it was given: never
     * report a whole buffer's move at once, it would read as none. */
    pos = s->hw;
    if (pos - s->reported >= io->buffer_size)
        pos = s->reported + io->buffer_size - 1;
    s->reported = pos;
    return (snd_pcm_sframes_t)(pos % io->buffer_size);
}

static int write_all(int fd, const void* data, size_t bytes)
{
    const uint8_t* p = data;
    while (bytes) {
        ssize_t w = write(fd, p, bytes);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        p += w;
        bytes -= (size_t)w;
    }
    return 0;
}

static snd_pcm_sframes_t krsim_transfer_locked(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                               snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    krsim_t* s = io->private_data;
    uint8_t* base = (uint8_t*)areas[0].addr + (areas[0].first + offset * areas[0].step) / 8;

    if (s->pending[FAULT_FAIL]) {
        s->pending[FAULT_FAIL]--;
        return -EIO;
    }
    if (is_capture(s)) {
        int16_t* dst = (int16_t*)base;
        uint64_t left = size;
        uint64_t at = (s->fixture_origin + s->appl) % s->fixture_frames;
        while (left) {
            uint64_t n = s->fixture_frames - at;
            if (n > left)
                n = left;
            memcpy(dst, s->fixture + at * KRSIM_CHANNELS, n * KRSIM_FRAME_BYTES);
            dst += n * KRSIM_CHANNELS;
            left -= n;
            at = (at + n) % s->fixture_frames;
        }
        s->fixture_next = at;
    } else if (io->channels == 1) {
        /* The radio's playback device also takes mono (the voice messages):
         * the file keeps one format, each sample in both channels. */
        const int16_t* src = (const int16_t*)base;
        int16_t pairs[2 * 256];
        snd_pcm_uframes_t done = 0;
        while (done < size) {
            snd_pcm_uframes_t n = size - done;
            snd_pcm_uframes_t k;
            int err;
            if (n > 256)
                n = 256;
            for (k = 0; k < n; ++k)
                pairs[2 * k] = pairs[2 * k + 1] = src[done + k];
            if ((err = write_all(s->out_fd, pairs, n * KRSIM_FRAME_BYTES)) < 0)
                return err;
            done += n;
        }
    } else {
        int err = write_all(s->out_fd, base, size * KRSIM_FRAME_BYTES);
        if (err < 0)
            return err;
    }
    s->appl += size;
    arm(s);
    return (snd_pcm_sframes_t)size;
}

static void anchor_now(krsim_t* s)
{
    now_mono(&s->anchor);
    s->anchor_frames = s->hw;
}

static int krsim_start_locked(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;

    if (is_capture(s)) {
        if (s->fixture_frames % KRSIM_SLOT_FRAMES == 0) {
            /* Frame 0 is captured now: place it where the wall clock is
             * within the fixture's run of 15 s slots. */
            struct timespec wall;
            uint64_t ms;
            clock_gettime(CLOCK_REALTIME, &wall);
            ms = (uint64_t)wall.tv_sec * 1000u + (uint64_t)wall.tv_nsec / 1000000u;
            s->fixture_origin = (ms * KRSIM_RATE / 1000u) % s->fixture_frames;
        } else {
            s->fixture_origin = s->fixture_next;
        }
    }
    s->running = 1;
    anchor_now(s);
    s->quiet_since = s->anchor;
    arm(s);
    return 0;
}

static int krsim_stop_locked(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    s->running = 0;
    arm(s);
    return 0;
}

static int krsim_prepare_locked(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    s->running = 0;
    s->hw = s->appl = s->reported = 0;
    s->pending[FAULT_XRUN] = 0;
    read_control(s, 0);
    arm(s);
    return 0;
}

static int krsim_resume_locked(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    /* Woken up: carries on from where it stopped, without a backlog. */
    snd_pcm_ioplug_set_state(io, s->running ? SND_PCM_STATE_RUNNING : SND_PCM_STATE_PREPARED);
    anchor_now(s);
    s->quiet_since = s->anchor;
    arm(s);
    return 0;
}

static int krsim_poll_revents_locked(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                                     unsigned short* revents)
{
    krsim_t* s = io->private_data;
    uint64_t expirations;
    unsigned short ready = is_capture(s) ? POLLIN : POLLOUT;

    (void)nfds;
    *revents = 0;
    if (pfd[0].revents & POLLIN) {
        if (read(s->timer_fd, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
            return -errno;
    }
    advance(s);
    if (s->pending[FAULT_XRUN] || s->pending[FAULT_SUSPEND] || overrun(s)
        || io->state == SND_PCM_STATE_XRUN || io->state == SND_PCM_STATE_SUSPENDED) {
        /* Let the waiting program see the error at once. */
        *revents = ready | POLLERR;
        arm(s);
        return 0;
    }
    if (stall_expired(s)) {
        /* Running without error state: ALSA turns POLLERR into -EIO. */
        *revents = ready | POLLERR;
        arm(s);
        return 0;
    }
    if (!s->running ? !is_capture(s) : avail(s) >= io->period_size)
        *revents = ready;
    else if (io->state == SND_PCM_STATE_DRAINING && s->hw >= s->appl)
        *revents = ready;
    arm(s);
    return 0;
}

/* The entry points ALSA calls: each runs its body under the lock. */
static snd_pcm_sframes_t krsim_pointer(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    snd_pcm_sframes_t r;
    pthread_mutex_lock(&s->lock);
    r = krsim_pointer_locked(io);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static snd_pcm_sframes_t krsim_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    krsim_t* s = io->private_data;
    snd_pcm_sframes_t r;
    pthread_mutex_lock(&s->lock);
    r = krsim_transfer_locked(io, areas, offset, size);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static int krsim_start(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    int r;
    pthread_mutex_lock(&s->lock);
    r = krsim_start_locked(io);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static int krsim_stop(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    int r;
    pthread_mutex_lock(&s->lock);
    r = krsim_stop_locked(io);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static int krsim_prepare(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    int r;
    pthread_mutex_lock(&s->lock);
    r = krsim_prepare_locked(io);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static int krsim_resume(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    int r;
    pthread_mutex_lock(&s->lock);
    r = krsim_resume_locked(io);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static int krsim_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                              unsigned short* revents)
{
    krsim_t* s = io->private_data;
    int r;
    pthread_mutex_lock(&s->lock);
    r = krsim_poll_revents_locked(io, pfd, nfds, revents);
    pthread_mutex_unlock(&s->lock);
    return r;
}

static int krsim_close(snd_pcm_ioplug_t* io)
{
    krsim_t* s = io->private_data;
    if (s->timer_fd >= 0)
        close(s->timer_fd);
    if (s->out_fd >= 0)
        close(s->out_fd);
    free(s->fixture);
    free(s->control_path);
    pthread_mutex_destroy(&s->lock);
    free(s);
    return 0;
}

static const snd_pcm_ioplug_callback_t krsim_callbacks = {
    .start = krsim_start,
    .stop = krsim_stop,
    .pointer = krsim_pointer,
    .transfer = krsim_transfer,
    .close = krsim_close,
    .prepare = krsim_prepare,
    .resume = krsim_resume,
    .poll_revents = krsim_poll_revents,
};

static int load_fixture(krsim_t* s, const char* path)
{
    struct stat st;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    size_t done = 0;

    if (fd < 0)
        return -errno;
    if (fstat(fd, &st) < 0 || st.st_size < (off_t)KRSIM_FRAME_BYTES) {
        close(fd);
        return -ENODATA;
    }
    s->fixture_frames = (uint64_t)st.st_size / KRSIM_FRAME_BYTES;
    s->fixture = malloc(s->fixture_frames * KRSIM_FRAME_BYTES);
    if (!s->fixture) {
        close(fd);
        return -ENOMEM;
    }
    while (done < s->fixture_frames * KRSIM_FRAME_BYTES) {
        ssize_t r = read(fd, (char*)s->fixture + done, s->fixture_frames * KRSIM_FRAME_BYTES - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            close(fd);
            return r < 0 ? -errno : -ENODATA;
        }
        done += (size_t)r;
    }
    close(fd);
    return 0;
}

static int set_constraints(snd_pcm_ioplug_t* io)
{
    static const unsigned int access_list[] = { SND_PCM_ACCESS_RW_INTERLEAVED };
    static const unsigned int format_list[] = { SND_PCM_FORMAT_S16_LE };
    int err;

    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access_list)) < 0
        || (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format_list)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS,
                                                  io->stream == SND_PCM_STREAM_PLAYBACK ? 1 : KRSIM_CHANNELS,
                                                  KRSIM_CHANNELS)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, KRSIM_RATE, KRSIM_RATE)) < 0
        /* 16 frames to 64 Ki frames a period, a ring of at most 256 Ki frames. */
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 16 * KRSIM_FRAME_BYTES,
                                                  65536 * KRSIM_FRAME_BYTES)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 32 * KRSIM_FRAME_BYTES,
                                                  262144 * KRSIM_FRAME_BYTES)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0)
        return err;
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(krsim)
{
    snd_config_iterator_t i, next;
    const char* file = NULL;
    const char* control = NULL;
    const char* direction = NULL;
    krsim_t* s;
    int err;

    (void)root;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "file") == 0) {
            if (snd_config_get_string(n, &file) < 0)
                return -EINVAL;
            continue;
        }
        if (strcmp(id, "control") == 0) {
            if (snd_config_get_string(n, &control) < 0)
                return -EINVAL;
            continue;
        }
        if (strcmp(id, "stream") == 0) {
            if (snd_config_get_string(n, &direction) < 0)
                return -EINVAL;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (!file) {
        SNDERR("No file given");
        return -EINVAL;
    }
    /* Each device goes one way, as the radio's shared devices do. */
    if (direction && strcmp(direction, stream == SND_PCM_STREAM_CAPTURE ? "capture" : "playback") != 0)
        return -EINVAL;

    s = calloc(1, sizeof *s);
    if (!s)
        return -ENOMEM;
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&s->lock, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    s->timer_fd = -1;
    s->out_fd = -1;
    s->speed = 1.0;
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "KR570 simulated audio";
    s->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
    s->io.callback = &krsim_callbacks;
    s->io.private_data = s;
    s->io.stream = stream;
    if (control && !(s->control_path = strdup(control))) {
        err = -ENOMEM;
        goto fail;
    }

    if (stream == SND_PCM_STREAM_CAPTURE) {
        if ((err = load_fixture(s, file)) < 0)
            goto fail;
    } else {
        s->out_fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (s->out_fd < 0) {
            err = -errno;
            goto fail;
        }
    }
    s->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (s->timer_fd < 0) {
        err = -errno;
        goto fail;
    }
    s->io.poll_fd = s->timer_fd;
    s->io.poll_events = POLLIN;
    /* Faults already counted in the control file belong to earlier opens. */
    read_control(s, 1);

    if ((err = snd_pcm_ioplug_create(&s->io, name, stream, mode)) < 0)
        goto fail;
    if ((err = set_constraints(&s->io)) < 0) {
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    *pcmp = s->io.pcm;
    return 0;

fail:
    krsim_close(&s->io);
    return err;
}

SND_PCM_PLUGIN_SYMBOL(krsim);
