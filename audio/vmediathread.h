#pragma once

#include <QThread>

#include <functional>

// A thread of its own for a media object (a recorder's pipeline, a playback
// output) whose calls can sit in a stalled device until the device gives
// up. Commands queue to the thread and run in order; the owner never waits
// on them. When the owner lets go it waits for the thread only up to a
// deadline: one still inside its device then is left to end, and frees
// itself once it has.
class VMediaThread : public QThread
{
    Q_OBJECT
public:
    VMediaThread();
    ~VMediaThread() override;

    // Runs `command` in the thread, after every command posted before it.
    void post(std::function<void()> command);

    // The owner lets go of `thread`: `last` runs in the thread after what is
    // queued and the thread ends. Waits up to `waitMs` for that and deletes
    // the thread; false when it is left to end and free itself alone.
    static bool release(VMediaThread* thread, int waitMs, std::function<void()> last);

    // Media threads that exist, those left to end alone included.
    static int liveThreads();

protected:
    // Runs the posted commands until the owner lets go; a subclass's run()
    // builds its media objects, calls this and then takes them apart.
    void runCommands();

private:
    QObject* m_commands = nullptr;
};
