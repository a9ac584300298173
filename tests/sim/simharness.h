#pragma once

// Starts the baseband simulator beneath the test's sysroot and talks to its
// control socket. Header-only so link and simulator tests share it. Its
// bounds are a quiet machine's, scaled for the thread checker's build.

#include "childprocess.h"
#include "krtest.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>

class SimHarness
{
public:
    ~SimHarness() { stop(); }

    bool start(const QStringList& extra = {})
    {
        m_proc.setProgram(QStringLiteral(KR_BASEBANDSIM_EXE));
        m_proc.setArguments(QStringList{QStringLiteral("--sysroot"), krtest::sysroot()} + extra);
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(krtest::scaledMs(10000)))
            return false;
        const bool ready = krtest::waitFor([this] {
            return m_proc.canReadLine() || m_proc.state() != QProcess::Running;
        }, 20000);
        if (!ready || m_proc.readLine().trimmed() != "ready")
            return false;
        m_ctl.connectToServer(krtest::sysroot() + QStringLiteral("/sim.ctl"));
        return m_ctl.waitForConnected(krtest::scaledMs(5000));
    }

    void stop()
    {
        if (m_ctl.state() == QLocalSocket::ConnectedState)
            m_ctl.disconnectFromServer();
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(krtest::scaledMs(10000))) {
                m_proc.kill();
                m_proc.waitForFinished(krtest::scaledMs(5000));
            }
        }
    }

    // One command, one answer line (without the newline). An answer that
    // came after its command had given up is dropped first, so one slow
    // answer on a loaded machine does not shift every later one.
    QString command(const QString& line)
    {
        m_ctl.readAll();
        m_ctl.write(line.toUtf8() + '\n');
        m_ctl.flush();
        const bool got = krtest::waitFor([this] {
            m_ctl.waitForReadyRead(10);
            return m_ctl.canReadLine();
        }, 30000);
        if (!got)
            return QStringLiteral("(no answer)");
        return QString::fromUtf8(m_ctl.readLine()).trimmed();
    }

    // The value of an "OK <value>" answer, or an empty string.
    QString value(const QString& line)
    {
        const QString a = command(line);
        return a.startsWith(QLatin1String("OK ")) ? a.mid(3) : QString();
    }

    // Waits until a program holds every input node open: the simulator drops
    // key and knob records sent before that, as a closed device would.
    bool waitInputHeld(int timeoutMs = 60000) { return krtest::waitFor([this] { return inputHeld(); }, timeoutMs); }
    bool inputHeld() { return value(QStringLiteral("input readers")) == QLatin1String("1 1 1 1 1"); }

    QProcess& process() { return m_proc; }

private:
    krtest::ChildProcess m_proc;
    QLocalSocket m_ctl;
};
