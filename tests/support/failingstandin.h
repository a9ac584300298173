#pragma once

#include "krtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace krtest {

// Makes a stand-in of the sysroot (`path` as the program sees it, e.g.
// "/bin/poweroff") fail while the object lives: it still runs (and records)
// as before, then exits with status 1. With `HoldsUntilLetGo` it exits only
// once letGo() was called, so a test acts while the command runs. The
// destructor lets it go and puts it back.
class FailingStandIn
{
public:
    enum Exit { AtOnce, HoldsUntilLetGo };

    explicit FailingStandIn(const QString& path, Exit exit = AtOnce) : m_standIn(sysroot() + path)
    {
        const QString tool = QFileInfo(path).fileName();
        const QString dir = sysroot() + QStringLiteral("/tmp/failing-") + tool;
        m_aside = dir + QLatin1Char('/') + tool;
        m_gate = dir + QStringLiteral("/let-go");
        m_laid = QDir().mkpath(dir) && QFile::rename(m_standIn, m_aside);
        QFile::remove(m_gate);
        QString script = QStringLiteral("#!/bin/sh\n'%1' \"$@\"\n").arg(m_aside);
        if (exit == HoldsUntilLetGo)
            script += QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(m_gate);
        script += QStringLiteral("exit 1\n");
        QFile wrapper(m_standIn);
        const QByteArray bytes = script.toUtf8();
        m_laid = m_laid && wrapper.open(QIODevice::WriteOnly) && wrapper.write(bytes) == bytes.size();
        wrapper.close();
        m_laid = m_laid && wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    }
    ~FailingStandIn()
    {
        letGo();
        QFile::remove(m_standIn);
        QFile::rename(m_aside, m_standIn);
    }
    FailingStandIn(const FailingStandIn&) = delete;
    FailingStandIn& operator=(const FailingStandIn&) = delete;

    // One that fails at once, only `when` (null otherwise).
    static std::unique_ptr<FailingStandIn> onlyIf(bool when, const QString& path)
    {
        return when ? std::make_unique<FailingStandIn>(path) : nullptr;
    }

    bool isLaid() const { return m_laid; }
    // A held command goes on and fails.
    void letGo()
    {
        QFile gate(m_gate);
        gate.open(QIODevice::WriteOnly);
    }

private:
    QString m_standIn;
    QString m_aside;
    QString m_gate;
    bool m_laid = false;
};

} // namespace krtest
