#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QScopedPointer>
#include <QString>
#include <QtGlobal>

// The program's log file and message handler. Every thread logs through Qt;
// the handler writes the named categories' debug lines and every warning,
// critical, fatal and info line to the file, one flushed line at a time.
// Plain debug output of the "default" category goes to standard error only.

extern QScopedPointer<QFile> m_logFile;
extern QMutex logMutex;

// "<tempDir>/<prefix>-yyyyMMddhhmmsszzz.log" (prefix "kr570" or "kr530").
QString logFilePath(const QString& tempDir, const QDateTime& start,
                    const QString& prefix = QStringLiteral("kr570"));

// "DBG ", "WRN ", "CRT ", "FTL " or "INF ".
QString logLevelTag(QtMsgType type);

// One line of the file, newline included.
QString formatLogLine(QtMsgType type, const QString& category, const QString& text,
                      const QDateTime& now);

// True when the message goes to standard error only (plain debug output).
bool logToStderrOnly(QtMsgType type, const char* category);

// Creates and opens (write-only, truncating, text) the log file in the
// temporary directory; the open's result is returned but start-up goes on.
bool openLogFile(const QDateTime& start, const QString& prefix = QStringLiteral("kr570"));

// The file is kept below this size (the temporary directory is in memory on
// the radio): a line that would pass it first renames the file to
// "<name>.1", replacing an older one, and a new file starts with a line
// saying so. Tests may lower it.
constexpr qint64 kLogFileDefaultLimit = 4 * 1024 * 1024;
extern qint64 logFileLimit;

// The first line of a file started by the limit.
QString logRotatedText(const QString& oldPath);

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
