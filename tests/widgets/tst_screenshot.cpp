/*
 * Checks what a screenshot leaves behind: the file's name, its pixels and the one line it logs.
 * Each case builds a coloured window, fixes the shot's clock, shoots, then lists the application
 * directory and reads the captured log. Both formats are covered, the default PNG and the older
 * BMP, in good runs and in runs where the directory cannot take the file. Files and messages are
 * shared state, so they are reset before every case.
 */
#include "krtest.h"
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <memory>

#include <unistd.h>

namespace {

// The 42 ms must come out padded to three digits: the expected name ends in "-09-042".
const QDateTime kShotTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42));

QStringList g_messages;
// The type is dropped, so a message of any severity lands in the list. Cases compare the whole
// list, and one stray warning therefore fails them.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

// An 800 x 480 window painted `background` with a small marker in its
// bottom-right corner, so a cropped or rotated picture shows.
class TestWindow : public QWidget
{
public:
    TestWindow()
    {
        resize(800, 480);
        setAutoFillBackground(true);
        marker = new QWidget(this);
        // 760 + 40 = 800 and 440 + 40 = 480, so the marker ends exactly at the window's corner and
        // covers the probed pixel (790, 470).
        marker->setGeometry(760, 440, 40, 40);
        // Without this the child would let the window's background show through.
        marker->setAutoFillBackground(true);
        setColours(Qt::red, Qt::blue);
    }
    void setColours(const QColor& background, const QColor& corner)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
        p.setColor(QPalette::Window, corner);
        marker->setPalette(p);
    }
    QWidget* marker = nullptr;
};

// Returns bare names, not paths. The default pattern sees only PNG files; pass "sc_*" to catch a
// file of either format. A missing directory also gives an empty list, so put it back before
// checking that nothing was written.
QStringList shotFiles(const QString& pattern = QStringLiteral("sc_*.png"))
{
    return QDir(krtest::sysroot() + "/app").entryList({pattern}, QDir::Files);
}

// Makes the application directory unusable for a case and puts it back.
class BrokenAppDir
{
public:
    // Read-only, or a plain file where the directory should be.
    explicit BrokenAppDir(bool readOnly)
        : m_readOnly(readOnly)
    {
        if (readOnly) {
            // The execute bit stays so that paths inside can still be looked up; only creating
            // files is refused.
            QFile::setPermissions(m_app, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else {
            QDir().rename(m_app, m_aside);
            QFile f(m_app);
            f.open(QIODevice::WriteOnly);
        }
    }
    ~BrokenAppDir()
    {
        // Undoes whichever change the constructor made. The plain file has to go first, since a
        // directory cannot be renamed onto it.
        if (m_readOnly) {
            QFile::setPermissions(m_app, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            QFile::remove(m_app);
            QDir().rename(m_aside, m_app);
        }
    }
    // Root writes into a read-only directory all the same.
    bool writable() const { return access(m_app.toLocal8Bit().constData(), W_OK) == 0 && QFileInfo(m_app).isDir(); }

private:
    bool m_readOnly;
    const QString m_app = krtest::sysroot() + "/app";
    const QString m_aside = krtest::sysroot() + "/app.aside";
};

} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

    QtMessageHandler m_previous = nullptr;

private slots:
    void init()
    {
        // Runs before every data row too. The wide pattern clears both formats, so a file left by
        // an earlier case cannot satisfy a later one.
        for (const QString& f : shotFiles(QStringLiteral("sc_*")))
            QFile::remove(krtest::sysroot() + "/app/" + f);
        g_messages.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    void cleanup() { qInstallMessageHandler(m_previous); }

    void fileNameInAppDir()
    {
        QCOMPARE(Screenshot::filePathFor(kShotTime), krtest::sysroot() + "/app/sc_2024-03-05-14-07-09-042.png");
    }

    // The whole window lands in the file at its own size, given as the target
    // or reached as the parent (the key dispatcher's form).
    void wholeWindowSaved_data()
    {
        QTest::addColumn<bool>("asTarget");
        QTest::newRow("target") << true;
        QTest::newRow("parent widget") << false;
    }
    void wholeWindowSaved()
    {
        QFETCH(bool, asTarget);
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            // The static type QObject* selects the one-argument constructor. The marker is only 40
            // x 40, so an 800 x 480 picture proves that the shot went up to the whole window.
            QObject* anyWidgetOfWindow = window.marker;
            std::unique_ptr<Screenshot> shot(asTarget ? new Screenshot(&window, nullptr)
                                                      : new Screenshot(anyWidgetOfWindow));
            shot->setClock([] { return kShotTime; });
            shot->shootScreen();
        }
        const QString path = krtest::sysroot() + "/app/sc_2024-03-05-14-07-09-042.png";
        QCOMPARE(shotFiles(), QStringList{"sc_2024-03-05-14-07-09-042.png"});
        const QImage image(path);
        QCOMPARE(image.size(), QSize(800, 480));
        QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(790, 470)), QColor(Qt::blue));
        // The quotes around the path are those QDebug puts around a QString.
        QCOMPARE(g_messages, QStringList{'"' + path + "\" true"});
    }

    // Two shots in the same millisecond share the name: the second wins.
    void sameMillisecondOverwrites()
    {
        TestWindow window;
        Screenshot shot(&window, nullptr);
        shot.setClock([] { return kShotTime; });
        shot.shootScreen();
        // The first shot is red at (10, 10); reading green there afterwards proves the file was
        // replaced, not kept.
        window.setColours(Qt::green, Qt::blue);
        shot.shootScreen();
        QCOMPARE(shotFiles().size(), 1);
        QCOMPARE(QColor(QImage(Screenshot::filePathFor(kShotTime)).pixel(10, 10)), QColor(Qt::green));
    }

    // A save that fails is only logged.
    void failedSaveLogsFalse()
    {
        const QString app = krtest::sysroot() + "/app";
        const QString aside = krtest::sysroot() + "/app.aside";
        QVERIFY(QDir().rename(app, aside));
        TestWindow window;
        Screenshot shot(&window, nullptr);
        shot.setClock([] { return kShotTime; });
        shot.shootScreen();
        // Moved back before the comparisons, because a failing one returns at once and would leave
        // the directory aside for later cases.
        QVERIFY(QDir().rename(aside, app));
        QCOMPARE(g_messages, QStringList{'"' + Screenshot::filePathFor(kShotTime) + "\" false"});
        QVERIFY(shotFiles().isEmpty());
    }

    // The older program's shot: a BMP of the whole 800 x 480 window (the
    // picture is not cut to a rotated 480 x 800), logged in its own words.
    void olderShotIsTheWholeWindowAsBmp()
    {
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            Screenshot shot(window.marker);   // as the key handling makes it
            shot.setFormat(Screenshot::Format::older());
            shot.setClock([] { return kShotTime; });
            shot.shootScreen();
        }
        const QString path = krtest::sysroot() + "/app/sc_2024-03-05-14-07-09-042.bmp";
        QCOMPARE(Screenshot::filePathFor(kShotTime, Screenshot::Format::older()), path);
        // The wide pattern also shows that no PNG was written beside the BMP.
        QCOMPARE(shotFiles(QStringLiteral("sc_*")), QStringList{"sc_2024-03-05-14-07-09-042.bmp"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads the signature from the content, as the extension alone would not prove the format.
        QCOMPARE(file.read(2), QByteArray("BM"));
        file.close();
        const QImage image(path, "BMP");
        QCOMPARE(image.size(), QSize(800, 480));
        QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(790, 470)), QColor(Qt::blue));
        // Compared letter for letter, spelling included, and with no quotes around the path.
        QCOMPARE(g_messages, QStringList{"screen shot sucessfull!, " + path});
    }

    void olderShotWithoutAUsableDirectory_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only") << true;
        QTest::newRow("a file in its place") << false;
    }
    void olderShotWithoutAUsableDirectory()
    {
        QFETCH(bool, readOnly);
        TestWindow window;
        Screenshot shot(&window, nullptr);
        shot.setFormat(Screenshot::Format::older());
        shot.setClock([] { return kShotTime; });
        {
            // The block ends before the checks, so the directory is back when it is listed; a skip
            // restores it too.
            BrokenAppDir broken(readOnly);
            if (broken.writable())
                QSKIP("The directory stays writable for this user (root)");
            shot.shootScreen();
        }
        const QString path = Screenshot::filePathFor(kShotTime, Screenshot::Format::older());
        QCOMPARE(g_messages, QStringList{"screen shot failed!, " + path});
        QVERIFY(shotFiles(QStringLiteral("sc_*")).isEmpty());
    }
};

KR_TEST_MAIN_GUI(TestScreenshot)
#include "tst_screenshot.moc"
