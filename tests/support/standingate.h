#pragma once

#include "krtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace krtest {

// Holds a stand-in of the sysroot (`path` as the program sees it, e.g.
// "/bin/hwclock") behind a gate while the object lives: the tool marks that
// it has started, then waits until open() before it runs the stand-in (kept
// aside under its own name, so it records as before). A slow tool without a
// guess at how slow: the test decides when it ends. Given `heldArguments`
// ("off"), only the calls with exactly those arguments are held. The
// destructor opens the gate and puts the stand-in back.
class StandInGate
{
public:
    explicit StandInGate(const QString& path, const QString& heldArguments = QString())
        : m_standIn(sysroot() + path)
    {
        const QString tool = QFileInfo(path).fileName();
        const QString tmp = sysroot() + QStringLiteral("/tmp/");
        m_aside = tmp + QStringLiteral("aside-") + tool + QLatin1Char('/') + tool;
        m_open = tmp + QStringLiteral("gate-") + tool;
        m_started = tmp + QStringLiteral("started-") + tool;
        QFile::remove(m_open);
        QFile::remove(m_started);
        m_laid = QDir().mkpath(QFileInfo(m_aside).absolutePath()) && QFile::rename(m_standIn, m_aside);
        QFile wrapper(m_standIn);
        const QString held = heldArguments.isEmpty()
            ? QString()
            : QStringLiteral("[ \"$*\" = '%1' ] || exec '%2' \"$@\"\n").arg(heldArguments, m_aside);
        const QByteArray script = QStringLiteral("#!/bin/sh\n"
                                                 "%4"
                                                 "echo $$ > '%1'\n"
                                                 "while [ ! -e '%2' ]; do /bin/sleep 0.05; done\n"
                                                 "exec '%3' \"$@\"\n")
                                      .arg(m_started, m_open, m_aside, held)
                                      .toUtf8();
        m_laid = m_laid && wrapper.open(QIODevice::WriteOnly) && wrapper.write(script) == script.size();
        wrapper.close();
        m_laid = m_laid && wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    }
    ~StandInGate()
    {
        open();
        QFile::remove(m_standIn);
        QFile::rename(m_aside, m_standIn);
    }
    StandInGate(const StandInGate&) = delete;
    StandInGate& operator=(const StandInGate&) = delete;

    bool isLaid() const { return m_laid; }
    // The tool has been started at least once and waits (or waited) here.
    bool hasStarted() const { return QFile::exists(m_started); }
    // The process id of the last start (it stays the tool's through exec),
    // 0 before one.
    qint64 pid() const
    {
        QFile f(m_started);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
    void open() { QFile(m_open).open(QIODevice::WriteOnly); }
    // The last held call has ended (its process is gone).
    bool hasEnded() const
    {
        const qint64 id = pid();
        return id > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(id));
    }

private:
    QString m_standIn;
    QString m_aside;
    QString m_open;
    QString m_started;
    bool m_laid = false;
};

} // namespace krtest
