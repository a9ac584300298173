/*
 * Stands in for a keying line by keeping a chip name, an offset and a requested flag, and logging
 * what is asked of it. The calls build on each other: openChip, getLine, requestOutput, then
 * setValue; one made too early returns false and logs nothing.
 */
#include "vrecordedkeyingline.h"

#include "vpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>

QString VRecordedKeyingLine::logPath()
{
    return VPaths::map("/var/log/gpio.log");
}

void VRecordedKeyingLine::record(const QString& what)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12345.
    const qint64 ms = qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    const QString path = logPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opened and closed for each entry, so nothing stays buffered here between calls.
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(QString("%1 %2\n").arg(ms).arg(what).toUtf8());
}

bool VRecordedKeyingLine::openChip(const char* name)
{
    const QString chip = QString::fromLatin1(name);
    // Only a plain chip name: nothing of the caller's text reaches a path
    // outside /dev.
    if (chip.isEmpty() || chip.contains('/') || chip.contains(".."))
        return false;
    if (!QFileInfo::exists(VPaths::map("/dev/" + chip)))
        return false;
    m_chip = chip;
    return true;
}

bool VRecordedKeyingLine::getLine(unsigned offset)
{
    if (m_chip.isEmpty())
        return false;
    m_offset = int(offset);
    return true;
}

bool VRecordedKeyingLine::requestOutput(const char* consumer, int initial)
{
    if (m_offset < 0)
        return false;
    m_requested = true;
    record(QString("request %1 %2 %3 output %4").arg(m_chip).arg(m_offset).arg(QString::fromLatin1(consumer)).arg(initial));
    return true;
}

bool VRecordedKeyingLine::setValue(int value)
{
    if (!m_requested)
        return false;
    record(QString("value %1").arg(value));
    return true;
}

void VRecordedKeyingLine::release()
{
    // A second release logs nothing. The chip name stays, so getLine can follow without openChip.
    if (m_requested)
        record("release");
    m_requested = false;
    m_offset = -1;
}

void VRecordedKeyingLine::closeChip()
{
    m_chip.clear();
}
