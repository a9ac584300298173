#include "childprocess.h"
#include "krtest.h"
#include "storegeneration.h"
#include "vparamadmin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>
#include <sys/types.h>

namespace {

// What the database holds after a writer died: -1 when the rows disagree
// (a mix of two write-backs), else the generation all rows share; `rows`
// is the number of parameter rows found.
struct DbState
{
    QString integrity;
    int rows = 0;
    int generation = -1;
    QString firstMismatch;
};

DbState readState(const QString& path)
{
    DbState state;
    const QString name = QStringLiteral("killcheck");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            state.integrity = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                state.integrity = q.value(0).toString();
            q.finish();
            QMap<QString, QString> values;
            if (q.exec(QStringLiteral("SELECT pname, pv FROM wparam"))) {
                while (q.next())
                    values.insert(q.value(0).toString(), q.value(1).toString());
            }
            q.finish();
            state.rows = values.size();
            if (!values.isEmpty()) {
                const int g = values.value(storegen::firstIntKey()).toInt();
                state.generation = g;
                for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                    if (it.value() != storegen::valueFor(it.key(), g).toString()) {
                        state.generation = -1;
                        state.firstMismatch = it.key() + QStringLiteral(" = ") + it.value();
                        break;
                    }
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

// The last "<word> <n>" line of the writer's output, or -1.
int lastNumber(const QByteArray& out, const QByteArray& word)
{
    int n = -1;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith(word + ' '))
            n = line.mid(word.size() + 1).toInt();
    }
    return n;
}

} // namespace

// A write-back killed with SIGKILL at any moment leaves a readable database
// holding either the values before it or the values it was writing.
class TestParamStoreKill : public QObject
{
    Q_OBJECT

private slots:
    void killedWriteBackLeavesOldOrNew()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("system.debug=false"));
        const QString dir = krtest::sysroot() + QStringLiteral("/tmp");
        const QString tablePath = dir + QStringLiteral("/killtable.ini");
        const QString dbPath = dir + QStringLiteral("/killed.db");
        {
            QFile f(tablePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(storegen::table());
        }
        const int total = storegen::kIntItems + storegen::kTextItems;

        QRandomGenerator rng(20261212);
        int previous = 0;          // generation on disk after the last round
        int killedWriting = 0;     // rounds killed inside a write-back
        int killedStarting = 0;    // rounds killed before the store was loaded
        const int rounds = 40;
        for (int round = 0; round < rounds; ++round) {
            krtest::ChildProcess writer;
            writer.setProgram(QStringLiteral(KR_STOREWRITER_EXE));
            writer.setArguments({dbPath, tablePath});
            writer.setProcessChannelMode(QProcess::SeparateChannels);
            writer.start();
            QVERIFY2(writer.waitForStarted(30000), qPrintable(writer.errorString()));

            QByteArray out;
            // Every fifth round (after the first) kills the writer while it
            // may still be merging the table into the database.
            const bool early = round > 0 && round % 5 == 0;
            if (early) {
                QThread::msleep(rng.bounded(0, 150));
            } else {
                QVERIFY(krtest::waitFor([&] {
                    out += writer.readAllStandardOutput();
                    return out.contains("ready");
                }, 60000));
                // Let one or two write-backs complete, then kill at a random
                // point of the next cycle (its length measured on the way, as
                // it differs a lot between plain and sanitizer builds).
                const int cycles = 1 + int(rng.bounded(2));
                QElapsedTimer timer;
                timer.start();
                QVERIFY(krtest::waitFor([&] {
                    out += writer.readAllStandardOutput();
                    return out.count("committed") >= cycles;
                }, 60000));
                const qint64 cycle = qMax<qint64>(2, timer.elapsed() / cycles);
                QThread::msleep(ulong(rng.bounded(quint32(cycle) + 1)));
            }
            QVERIFY2(krtest::signalChild(writer, SIGKILL), out.constData());
            QVERIFY(writer.waitForFinished(30000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            out += writer.readAllStandardOutput();
            QVERIFY2(lastNumber(out, "failed") < 0, out.constData());

            const int ready = lastNumber(out, "ready");
            const int committed = lastNumber(out, "committed");
            const int writing = lastNumber(out, "writing");
            if (ready < 0)
                ++killedStarting;
            else
                QCOMPARE(ready, previous);
            if (writing > committed)
                ++killedWriting;
            const int before = committed >= 0 ? committed : previous;

            const DbState state = readState(dbPath);
            QCOMPARE(state.integrity, QStringLiteral("ok"));
            QCOMPARE(state.rows, total);
            QVERIFY2(state.generation >= 0, qPrintable(QStringLiteral("round %1: rows disagree, %2")
                                                           .arg(round).arg(state.firstMismatch)));
            // The last write-back reported committed, or the one after it.
            QVERIFY2(state.generation == before || state.generation == before + 1,
                     qPrintable(QStringLiteral("round %1: generation %2, last committed %3")
                                    .arg(round).arg(state.generation).arg(before)));
            previous = state.generation;
        }
        qInfo("%d rounds killed inside a write-back, %d before loading", killedWriting, killedStarting);
        QVERIFY(killedWriting >= rounds / 4);
        QVERIFY(previous > 0);

        // The store itself loads the survivors.
        VParamAdmin store(dbPath, tablePath);
        QCOMPARE(store.paramItem("wparam", storegen::intKey(storegen::kIntItems - 1)).value.toInt(), previous);
        QCOMPARE(store.paramItem("wparam", storegen::textKey(7)).value.toString(),
                 storegen::textFor(storegen::textKey(7), previous));
    }
};

KR_TEST_MAIN_CORE(TestParamStoreKill)
#include "tst_paramstore_kill.moc"
