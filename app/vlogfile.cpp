/*
 * Writes Qt's log messages to a time-stamped file in the temporary directory. openLogFile()
 * creates the file and messageHandler() appends a line for each message, except debug messages of
 * a default category, which go to standard error. The file and its mutex are globals shared by all
 * logging threads.
 */
#include "vlogfile.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

QScopedPointer<QFile> m_logFile;
QMutex logMutex;

QString logFilePath(const QString& tempDir, const QDateTime& start, const QString& prefix)
{
    return tempDir + QLatin1Char('/') + prefix + QLatin1Char('-')
        + start.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral(".log");
}

QString logLevelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DBG ");
    case QtWarningMsg: return QStringLiteral("WRN ");
    case QtCriticalMsg: return QStringLiteral("CRT ");
    case QtFatalMsg: return QStringLiteral("FTL ");
    case QtInfoMsg: return QStringLiteral("INF ");
    }
    return QStringLiteral("DBG ");
}

QString formatLogLine(QtMsgType type, const QString& category, const QString& text,
                      const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + logLevelTag(type)
        + category + QStringLiteral(": ") + text + QLatin1Char('\n');
}

// Only debug messages are diverted; a warning in the same category still reaches the file. The
// match is a case-insensitive substring, and a null category counts as an empty name.
bool logToStderrOnly(QtMsgType type, const char* category)
{
    if (type != QtDebugMsg)
        return false;
    const QString name = QString::fromLatin1(category ? category : "");
    return name.contains(QLatin1String("default"), Qt::CaseInsensitive);
}

// Replaces the global file without taking logMutex, so call it before messages can arrive from
// other threads.
bool openLogFile(const QDateTime& start, const QString& prefix)
{
    const QStringList temps = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    const QString dir = temps.isEmpty() ? QStringLiteral("/tmp") : temps.first();
    m_logFile.reset(new QFile(logFilePath(dir, start, prefix)));
    return m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (logToStderrOnly(type, context.category)) {
        // Logged again from inside the handler, Qt prints it straight to
        // standard error in its debug-stream form (quoted, escaped).
        qDebug() << text;
        return;
    }
    // Formatted before locking to keep the lock short, so lines from two threads may land slightly
    // out of time order.
    const QString line = formatLogLine(type, QString::fromLatin1(context.category ? context.category : ""),
                                       text, QDateTime::currentDateTime());
    QMutexLocker lock(&logMutex);
    if (!m_logFile)
        return;
    QTextStream stream(m_logFile.data());
    stream << line;
    stream.flush();
}
