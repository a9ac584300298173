#pragma once

#include "krtest.h"

#include <QDir>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace krtest {

// The front panel's key node (<sysroot>/dev/input/event0) as a FIFO the
// test writes input events into; made before a window's input worker opens it.
class KeyNode
{
public:
    KeyNode()
    {
        const QByteArray node = (sysroot() + "/dev/input/event0").toLocal8Bit();
        QDir().mkpath(sysroot() + "/dev/input");
        if (::mkfifo(node.constData(), 0600) == 0)
            m_fd = ::open(node.constData(), O_RDWR | O_NONBLOCK);
    }
    ~KeyNode()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    KeyNode(const KeyNode&) = delete;
    KeyNode& operator=(const KeyNode&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // A press and a release of the key; false when either could not be written.
    bool press(int code) const
    {
        for (int value : {1, 0}) {
            input_event ev;
            std::memset(&ev, 0, sizeof ev);
            ev.type = EV_KEY;
            ev.code = quint16(code);
            ev.value = value;
            if (::write(m_fd, &ev, sizeof ev) != ssize_t(sizeof ev))
                return false;
        }
        return true;
    }

private:
    int m_fd = -1;
};

} // namespace krtest
