#pragma once

#include <QDateTime>
#include <QString>

// The start-up check of the parameter database file. A file that SQLite
// cannot open, that fails "PRAGMA quick_check", or that exists but is empty
// (a store is never written empty) is renamed aside as
// "<file>.damaged-<time>" together with its write-ahead log, so the store is
// rebuilt from the parameter table instead of running on zeros; only the
// newest damaged copy is kept.
class VStoreFileCheck
{
public:
    struct Result
    {
        bool damaged = false;   // the file was found damaged
        QString reason;         // SQLite's verdict or why it could not open
        QString keptCopy;       // where the damaged file went (empty: not moved)
    };

    // Checks `path` (nothing to do when it does not exist) and moves a
    // damaged file aside; `now` names the copy.
    static Result setAsideIfDamaged(const QString& path, const QDateTime& now = QDateTime::currentDateTime());

    // Empty when the file opens and passes the quick check, else the reason.
    static QString damageOf(const QString& path);
};
