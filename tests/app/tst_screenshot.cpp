/*
 * Photographs a two-colour window and judges the result by the files found in the app directory
 * below the test sysroot and by the exact log lines. A fixed clock makes the file name
 * predictable. Before each test the old pictures are deleted and Qt's message handler is swapped
 * for one that collects into a global list; afterwards the previous handler returns.
 */
#include "krtest.h"
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <memory>

namespace {

// Small values in the fields show the zero padding: 5 March, 7 minutes, 9 seconds and 42 ms become
// 03-05, 07, 09 and 042 in the name.
const QDateTime kShotTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42));

// Global because a Qt message handler is a plain function with no object to store into.
QStringList g_messages;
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
        marker->setGeometry(760, 440, 40, 40);
        marker->setAutoFillBackground(true);
        setColours(Qt::red, Qt::blue);
    }
    void setColours(const QColor& background, const QColor& corner)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
        // setPalette() above took a copy, so changing p again leaves the window's own colour
        // alone.
        p.setColor(QPalette::Window, corner);
        marker->setPalette(p);
    }
    QWidget* marker = nullptr;
};

QStringList shotFiles()
{
    return QDir(krtest::sysroot() + "/app").entryList({"sc_*.png"}, QDir::Files);
}

} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

    QtMessageHandler m_previous = nullptr;

private slots:
    void init()
    {
        for (const QString& f : shotFiles())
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
            // The marker stands for any child: if it were photographed instead of its window, the
            // picture would be 40 x 40.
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
        // Inside the marker, which covers 760 to 799 across and 440 to 479 down.
        QCOMPARE(QColor(image.pixel(790, 470)), QColor(Qt::blue));
        QCOMPARE(g_messages, QStringList{'"' + path + "\" true"});
    }

    // Two shots in the same millisecond share the name: the second wins.
    void sameMillisecondOverwrites()
    {
        TestWindow window;
        Screenshot shot(&window, nullptr);
        shot.setClock([] { return kShotTime; });
        shot.shootScreen();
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
        // With the directory gone the file cannot be created, even for root, whom a
        // write-protected directory would not stop.
        QVERIFY(QDir().rename(app, aside));
        TestWindow window;
        Screenshot shot(&window, nullptr);
        shot.setClock([] { return kShotTime; });
        shot.shootScreen();
        // Put back before the comparisons, so that a failing one cannot leave later tests without
        // the directory.
        QVERIFY(QDir().rename(aside, app));
        QCOMPARE(g_messages, QStringList{'"' + Screenshot::filePathFor(kShotTime) + "\" false"});
        QVERIFY(shotFiles().isEmpty());
    }
};

KR_TEST_MAIN_GUI(TestScreenshot)
#include "tst_screenshot.moc"
