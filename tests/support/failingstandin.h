#pragma once

#include "krtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace krtest {

// Makes a stand-in of the sysroot (`path` as the program sees it, e.g.
// "/bin/poweroff") fail while the object lives: it still runs (and records)
// as before, then exits with status 1. The destructor puts it back.
class FailingStandIn
{
public:
    explicit FailingStandIn(const QString& path) : m_standIn(sysroot() + path)
    {
        const QString tool = QFileInfo(path).fileName();
        m_aside = sysroot() + QStringLiteral("/tmp/failing-") + tool + QLatin1Char('/') + tool;
        m_laid = QDir().mkpath(QFileInfo(m_aside).absolutePath()) && QFile::rename(m_standIn, m_aside);
        QFile wrapper(m_standIn);
        const QByteArray script = QStringLiteral("#!/bin/sh\n'%1' \"$@\"\nexit 1\n").arg(m_aside).toUtf8();
        m_laid = m_laid && wrapper.open(QIODevice::WriteOnly) && wrapper.write(script) == script.size();
        wrapper.close();
        m_laid = m_laid && wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    }
    ~FailingStandIn()
    {
        QFile::remove(m_standIn);
        QFile::rename(m_aside, m_standIn);
    }
    FailingStandIn(const FailingStandIn&) = delete;
    FailingStandIn& operator=(const FailingStandIn&) = delete;

    bool isLaid() const { return m_laid; }

private:
    QString m_standIn;
    QString m_aside;
    bool m_laid = false;
};

} // namespace krtest
