#pragma once

#include <QLoggingCategory>

#include <functional>

#include <sys/types.h>

// A serial line that may go away and come back at the same path (a USB
// adapter unplugged, the board's pseudo-terminal gone with a restarted
// board), read by one thread in a polling loop. A read error or a hang-up
// closes the line, with one log line for the loss; while it is closed, an
// open is tried every `retryPasses` passes of the loop, silently, until one
// succeeds. What opening and closing mean is the owner's (a descriptor of
// its own, or a port record's), so nothing but the one descriptor stays on
// a lost line. The keeper owns the line: its destructor closes it, so the
// calls must stay valid until then.
// Used from the reader's thread only; fd() may be read by others where the
// owner keeps it atomic itself.
class SerialLineKeeper
{
public:
    struct Calls
    {
        std::function<int()> open;     // opens the line: its descriptor, or negative
        std::function<void(int fd)> close;   // closes the descriptor `open` returned
    };

    // The loss is logged under `category` as "<name> lost (<reason>):
    // closed, reopened once it is back".
    SerialLineKeeper(const char* name, const QLoggingCategory& (*category)(), Calls calls, int retryPasses);
    ~SerialLineKeeper();
    SerialLineKeeper(const SerialLineKeeper&) = delete;
    SerialLineKeeper& operator=(const SerialLineKeeper&) = delete;

    // Opens the line now; after a failure the next attempt is a full period
    // away. Returns the descriptor, or negative.
    int open();
    // Closes the line; nothing is logged.
    void close();

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // True once the line has been open at least once.
    bool everOpened() const { return m_everOpened; }

    // Takes effect from the next pass.
    void setRetryPasses(int passes);

    // One pass of the reader. While the line is closed: counts the pass and
    // tries to open it when a period is up; nothing is read. While it is
    // open: reads up to `size` bytes; a failure or a hang-up closes it.
    // Returns the bytes read, 0 when none came (or the line is closed).
    ssize_t read(void* buf, size_t size);

    // True when the descriptor's line was hung up or failed; never waits.
    static bool hungUp(int fd);

private:
    void lose(const char* reason);

    const char* m_name;
    const QLoggingCategory& (*m_category)();
    Calls m_calls;
    int m_retryPasses;
    int m_passes = 0;
    int m_fd = -1;
    bool m_everOpened = false;
};
