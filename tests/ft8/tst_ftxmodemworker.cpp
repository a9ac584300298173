// The FT8 decode worker's pass over generated 15 s windows: lines, times and
// frequencies, duplicates, the full duplicate table, the SNR rule and the
// line format; the decode loop in its own thread.
// audiofixture.h names a member "signals": it goes before any Qt header.
#include "ft8signal.h"

#include "krtest.h"

#include "ft8decode.h"
#include "ftxmodemworker.h"

#include <QSignalSpy>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

constexpr unsigned kRate = 16000;
constexpr int kWindow = 240000;
const QTime kClock(12, 34, 56);
// The time shown is the start of the analysis frame whose window (1.8
// symbols long) peaks on the symbol's middle: 0.4 symbol before the signal.
constexpr double kFrameLead = 0.4 / 6.25;

struct Window {
    std::vector<double> samples = std::vector<double>(kWindow, 0.0);

    Window& add(const std::string& text, double hz, double start, double amplitude = 0.05)
    {
        bool ok = false;
        const auto s = ft8signal::Ft8Signal::fromText(text, hz, start, amplitude, &ok);
        if (!ok)
            qFatal("cannot pack %s", text.c_str());
        s.render(samples.data(), 0, samples.size(), kRate);
        return *this;
    }
    Window& noise(double sigma, uint32_t seed)
    {
        ft8signal::addWhiteNoise(samples.data(), samples.size(), sigma, seed);
        return *this;
    }
    QVector<float> floats() const
    {
        QVector<float> out(kWindow);
        for (int i = 0; i < kWindow; ++i)
            out[i] = float(samples[size_t(i)]);
        return out;
    }
};

struct Decoded {
    QString text;
    int snr = 0;
    double time = 0;
    double freq = 0;
};

// " %3d %+4.2f %4.0f ~  %s" after "hh:mm:ss".
Decoded parse(const QString& line)
{
    Decoded d;
    const QByteArray l = line.toLatin1();
    char text[64] = {};
    int hh, mm, ss;
    if (std::sscanf(l.constData(), "%d:%d:%d %d %lf %lf ~  %63[^\n]", &hh, &mm, &ss, &d.snr, &d.time, &d.freq, text) >= 6)
        d.text = QString::fromLatin1(text);
    return d;
}

QStringList runPass(FTxModemWorker& worker, const QVector<float>& window)
{
    QStringList lines;
    QObject::connect(&worker, &FTxModemWorker::decodeMessage, &worker,
        [&lines](const QStringList& l) { lines += l; }, Qt::DirectConnection);
    worker.dataSink(window);
    worker.decodeProcess();
    QObject::disconnect(&worker, &FTxModemWorker::decodeMessage, &worker, nullptr);
    return lines;
}

} // namespace

class TestFTxModemWorker : public QObject {
    Q_OBJECT

private slots:
    // One message at 1500 Hz from 0.5 s at -5 dB: one line with its text,
    // time (to a half symbol) and frequency; the line starts with the clock.
    void decodesOneMessage()
    {
        const double amp = 0.05;
        Window w;
        w.add("CQ K1ABC FN42", 1500, 0.5, amp).noise(ft8signal::noiseSigmaForSnr(amp, -5, kRate), 7);
        FTxModemWorker worker(nullptr, kRate);
        worker.setClock([] { return kClock; });
        const QStringList lines = runPass(worker, w.floats());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("12:34:56 "), qPrintable(lines[0]));
        const Decoded d = parse(lines[0]);
        QCOMPARE(d.text, QString("CQ K1ABC FN42"));
        QVERIFY2(qAbs(d.time - (0.5 - kFrameLead)) <= 0.08, qPrintable(lines[0]));
        QVERIFY2(qAbs(d.freq - 1500) <= 3.125, qPrintable(lines[0]));
        QVERIFY(d.snr >= -20 && d.snr <= 0);
    }

    // A strong message decodes from several candidates but prints once.
    void duplicatePrintsOnce()
    {
        Window w;
        w.add("K1ABC W9XYZ -11", 1000, 0.3, 0.2);
        FTxModemWorker worker(nullptr, kRate);
        const QVector<float> window = w.floats();
        const QStringList lines = runPass(worker, window);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(parse(lines[0]).text, QString("K1ABC W9XYZ -11"));

        // The same map, searched again here: more than one candidate decodes.
        std::vector<uint8_t> mag(size_t(92) * 2 * 2 * 1280);
        ft8::waterfall_t wf { 92, 1280, 2, 2, mag.data() };
        worker.extract_power_ex(window.constData(), &wf, 2560);
        ft8::sync_candidate_t cand[FTxModemWorker::kMaxCandidates];
        const int n = ft8::find_sync(&wf, FTxModemWorker::kMaxCandidates, cand, FTxModemWorker::kMinScore);
        int decodes = 0;
        for (int i = 0; i < n; ++i) {
            ft8::decoded_message_t m;
            ft8::decode_result_t r;
            decodes += ft8::decode(&wf, &cand[i], &m, 20, &r) ? 1 : 0;
        }
        QVERIFY2(decodes >= 2, qPrintable(QString::number(decodes)));
    }

    // A message held by successive windows (here at two places in them)
    // prints once in each, however many candidates decode it: the duplicate
    // table is the pass's own.
    void eachWindowPrintsItOnce()
    {
        FTxModemWorker worker(nullptr, kRate);
        for (double start : {2.0, 0.5}) {
            Window w;
            w.add("K1ABC W9XYZ -11", 1000, start, 0.2).add("CQ K1ABC FN42", 1800, start, 0.2);
            const QStringList lines = runPass(worker, w.floats());
            QStringList texts;
            for (const QString& l : lines)
                texts << parse(l).text;
            texts.sort();
            QCOMPARE(texts, QStringList({"CQ K1ABC FN42", "K1ABC W9XYZ -11"}));
        }
    }

    // Noise alone, or no window at all: nothing is emitted.
    void emptyPassEmitsNothing()
    {
        Window w;
        w.noise(0.05, 3);
        FTxModemWorker worker(nullptr, kRate);
        QSignalSpy spy(&worker, &FTxModemWorker::decodeMessage);
        worker.dataSink(w.floats());
        worker.decodeProcess();
        worker.dataSink(QVector<float>());
        worker.decodeProcess();
        worker.dataSink(QVector<float>(1000, 0.1f)); // shorter than one transform
        worker.decodeProcess();
        QCOMPARE(spy.count(), 0);
    }

    // More different messages than the duplicate table holds: the pass ends
    // with a full table's worth of lines instead of searching it for ever.
    void fullDuplicateTableEndsPass()
    {
        Window w;
        for (int i = 0; i < 60; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "W9XYZ K1ABC %s%02d", i < 30 ? "-" : "R-", i % 30);
            w.add(text, 200 + 60 * i, 0.5, 0.01);
        }
        FTxModemWorker worker(nullptr, kRate);
        const QStringList lines = runPass(worker, w.floats());
        QCOMPARE(lines.size(), FTxModemWorker::kMaxMessages);
        QSet<QString> texts;
        for (const QString& l : lines)
            texts.insert(parse(l).text);
        QCOMPARE(texts.size(), FTxModemWorker::kMaxMessages);
    }

    void snrRule_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("snr");
        QTest::newRow("negative") << -5 << -20;
        QTest::newRow("zero") << 0 << -20;
        QTest::newRow("60") << 60 << -10;
        QTest::newRow("114") << 114 << -1;
        QTest::newRow("119") << 119 << 0;
        QTest::newRow("120") << 120 << 0;
        QTest::newRow("above") << 300 << 0;
    }

    void snrRule()
    {
        QFETCH(int, score);
        QFETCH(int, snr);
        QCOMPARE(FTxModemWorker::snrFromScore(score), snr);
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("snr");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("freq");
        QTest::addColumn<QString>("line");
        QTest::newRow("example") << -10 << 0.48 << 1523.4 << "12:34:56 -10 +0.48 1523 ~  CQ K1ABC FN42";
        QTest::newRow("zero, negative time") << 0 << -1.92 << 203.125 << "12:34:56   0 -1.92  203 ~  CQ K1ABC FN42";
        QTest::newRow("minus 20, late") << -20 << 3.68 << 2996.875 << "12:34:56 -20 +3.68 2997 ~  CQ K1ABC FN42";
    }

    void lineFormat()
    {
        QFETCH(int, snr);
        QFETCH(double, time);
        QFETCH(double, freq);
        QFETCH(QString, line);
        QCOMPARE(FTxModemWorker::formatLine(kClock, snr, float(time), float(freq), "CQ K1ABC FN42"), line);
    }

    // The decode loop in its own thread: a window handed over from this
    // thread is decoded there and its lines arrive queued; stop ends the loop.
    void loopInThread()
    {
        Window w;
        w.add("JA1XYZ VK2ABC QF56", 800, 1.0, 0.1);
        QThread thread;
        auto* worker = new FTxModemWorker(nullptr, kRate);
        worker->moveToThread(&thread);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        QStringList lines;
        connect(worker, &FTxModemWorker::decodeMessage, this, [&lines](const QStringList& l) { lines += l; });
        thread.start();
        QMetaObject::invokeMethod(worker, &FTxModemWorker::start, Qt::QueuedConnection);
        worker->dataSink(w.floats());
        QVERIFY(krtest::waitFor([&] { return !lines.isEmpty(); }, 60000));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(parse(lines[0]).text, QString("JA1XYZ VK2ABC QF56"));
        worker->stop();
        thread.quit();
        QVERIFY(thread.wait(60000));
    }
};

KR_TEST_MAIN_CORE(TestFTxModemWorker)
#include "tst_ftxmodemworker.moc"
