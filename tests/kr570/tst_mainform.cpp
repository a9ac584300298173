/*
 * Checks the main window's form on bare QWidgets, without the window class that uses it. setupUi()
 * is run on a new window in each test, and the result is compared by object name, class, geometry,
 * style fragment and text. The table function feeds widgetsExistWithGeometryAndStyle(), which
 * QtTest runs once per row. The cases share nothing but the application object, where the last one
 * installs a translator and takes it out again.
 */
#include "krtest.h"
#include "mainwidgetform.h"
#include "vappresources.h"

#include <QApplication>
#include <QTranslator>

class TestMainForm : public QObject
{
    Q_OBJECT
private slots:
    // Each row describes one widget. The row's own name is for the test log and may differ from
    // the button's text, as in the SQL row, whose button reads VSQL.
    void widgetsExistWithGeometryAndStyle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QRect>("geometry");   // empty: laid out, not placed
        QTest::addColumn<QString>("styleHas");
        QTest::addColumn<QString>("text");
        QTest::newRow("function bar") << "horizontalLayoutWidget" << "QWidget" << QRect(4, 428, 791, 51) << "" << "";
        // The five function keys differ in their number alone: i = 3 gives the row F3, the object
        // pushButton_F3 and the text F3. They sit in a layout, so no rectangle is asked for.
        for (int i = 1; i <= 5; ++i)
            QTest::newRow(qPrintable(QString("F%1").arg(i))) << QString("pushButton_F%1").arg(i) << "QPushButton"
                                                              << QRect() << "rgb(30,30,30)" << QString("F%1").arg(i);
        // QLabel::text() returns the string as it was set, so the label's rich-text markup is
        // compared and not what is seen.
        QTest::newRow("volume label") << "labelVolum" << "QLabel" << QRect(2, 37, 101, 55) << "rgb(100,100,80)"
                                      << "<html><head/><body><p><br/></p></body></html>";
        QTest::newRow("knob label") << "labelMFK" << "QLabel" << QRect(2, 103, 101, 55) << "border-left:3px solid white" << "<html><head/><body><p><br/></p></body></html>";
        QTest::newRow("back frame") << "frameBackVFO" << "QFrame" << QRect(510, 40, 151, 71) << "border-radius:5px" << "";
        QTest::newRow("tag row") << "horizontalLayoutWidget_2" << "QWidget" << QRect(10, 3, 404, 31) << "" << "";
        QTest::newRow("SPL") << "pushButton_SPL" << "QPushButton" << QRect() << "background-color:white" << "SPL";
        QTest::newRow("ATU") << "pushButton_ATU" << "QPushButton" << QRect() << "background-color:white" << "ATU";
        QTest::newRow("SQL") << "pushButton_SQL" << "QPushButton" << QRect() << "dotted" << "VSQL";
        QTest::newRow("NB") << "pushButton_NB" << "QPushButton" << QRect() << "color:black" << "NB";
        QTest::newRow("NR") << "pushButton_NR" << "QPushButton" << QRect() << "color:black" << "NR";
        QTest::newRow("DNF") << "pushButton_DNF" << "QPushButton" << QRect() << "color:black" << "DNF";
        QTest::newRow("back VI") << "pushButton_backVI" << "QPushButton" << QRect(510, 130, 23, 23) << "2px solid black" << "B";
        QTest::newRow("back mode") << "pushButton_backMode" << "QPushButton" << QRect(550, 130, 91, 21) << "color:white" << "LSB";
        QTest::newRow("vfo row") << "horizontalLayoutWidget_3" << "QWidget" << QRect(10, 170, 451, 33) << "" << "";
        QTest::newRow("front VI") << "pushButton_frontVI" << "QPushButton" << QRect() << "rgb(0,200,255)" << "A";
        QTest::newRow("PRE") << "pushButton_PRE" << "QPushButton" << QRect() << "transparent" << "PRE";
        QTest::newRow("ATT") << "pushButton_ATT" << "QPushButton" << QRect() << "transparent" << "ATT";
        QTest::newRow("mode") << "pushButton_frontMode" << "QPushButton" << QRect() << "transparent" << "USB";
        QTest::newRow("filter") << "pushButton_frontFilter" << "QPushButton" << QRect() << "transparent" << "FL1";
        QTest::newRow("AGC") << "pushButton_frontAGC" << "QPushButton" << QRect() << "#ffff00" << "AGC-S";
        QTest::newRow("status row") << "horizontalLayoutWidget_4" << "QWidget" << QRect(416, 3, 406, 31) << "" << "";
        QTest::newRow("WBR") << "pushButton_WBR" << "QPushButton" << QRect() << "rgb(0,100,255)" << "PX24";
        QTest::newRow("WF") << "pushButton_WfServer" << "QPushButton" << QRect() << "rgb(0,100,255)" << "WF";
        QTest::newRow("battery") << "pushButton_Battery" << "QPushButton" << QRect() << "transparent" << "";
        QTest::newRow("charge") << "pushButton_Charge" << "QPushButton" << QRect() << "transparent" << "";
        QTest::newRow("lock") << "pushButton_Lock" << "QPushButton" << QRect() << "transparent" << "";
        QTest::newRow("usb") << "pushButton_USB" << "QPushButton" << QRect() << "transparent" << "";
        QTest::newRow("bluetooth") << "pushButton_Bluetooth" << "QPushButton" << QRect() << "color:rgb(0,100,255)" << "BT";
        QTest::newRow("wifi") << "pushButton_WiFi" << "QPushButton" << QRect() << "transparent" << "";
        QTest::newRow("speaker") << "pushButton_SP" << "QPushButton" << QRect() << "transparent" << "";
        QTest::newRow("full band") << "labelFullbandTxe" << "QLabel" << QRect(160, 50, 47, 23) << "2px solid red" << "F-TX";
        QTest::newRow("time") << "labelTime" << "QLabel" << QRect(670, 40, 121, 41) << "1px solid white" << "";
        QTest::newRow("rit") << "labelRitXit" << "QLabel" << QRect(670, 90, 121, 41) << "1px solid white" << "";
        QTest::newRow("mute") << "labelRxMuteFlag" << "QLabel" << QRect(240, 50, 55, 23) << "rgb(0,255,0)" << "MUTE";
    }
    void widgetsExistWithGeometryAndStyle()
    {
        QFETCH(QString, name);
        QFETCH(QString, cls);
        QFETCH(QRect, geometry);
        QFETCH(QString, styleHas);
        QFETCH(QString, text);
        QWidget window;
        Ui_MainWidget ui;
        ui.setupUi(&window);
        QWidget* w = window.findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        // The exact class name is compared; a cast would also let a subclass through.
        QCOMPARE(QString(w->metaObject()->className()), cls);
        // A null rectangle skips the check. The window is not shown here, so widgets inside a
        // layout have no final position yet.
        if (!geometry.isNull())
            QCOMPARE(w->geometry(), geometry);
        QVERIFY2(w->styleSheet().contains(styleHas), qPrintable(w->styleSheet()));
        // For the plain QWidget and QFrame rows both casts give null, so the text column has no
        // effect there.
        if (auto* b = qobject_cast<QPushButton*>(w))
            QCOMPARE(b->text(), text);
        if (auto* l = qobject_cast<QLabel*>(w))
            QCOMPARE(l->text(), text);
    }

    void windowAndFocusRules()
    {
        QWidget window;
        Ui_MainWidget ui;
        ui.setupUi(&window);
        QCOMPARE(window.objectName(), QString("MainWidget"));
        QCOMPARE(window.size(), QSize(800, 480));
        QCOMPARE(window.windowTitle(), QString("MainWidget"));
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 255));
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::Window), QColor(0, 0, 0));
        for (QPushButton* f : {ui.pushButton_F1, ui.pushButton_F5}) {
            // ClickFocus takes the focus on a click but not by the Tab key; NoFocus, as ATT has
            // below, takes it by neither.
            QCOMPARE(f->focusPolicy(), Qt::ClickFocus);
            QCOMPARE(f->minimumSize(), QSize(153, 49));
            QVERIFY(!f->isCheckable());
        }
        QCOMPARE(ui.labelMFK->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(ui.pushButton_ATT->focusPolicy(), Qt::NoFocus);
        // QFont::family() returns the family asked for, so this holds even where the font is not
        // installed.
        QCOMPARE(ui.pushButton_Lock->font().family(), QString("FontAwesome"));
        QCOMPARE(ui.labelTime->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.horizontalLayout_3->objectName(), QString("horizontalLayout_3"));
        // The named existing window keeps its own name.
        QWidget named;
        named.setObjectName("other");
        Ui_MainWidget ui2;
        ui2.setupUi(&named);
        // setupUi() names a window when it has no name yet: the first window became MainWidget,
        // this one stays other.
        QCOMPARE(named.objectName(), QString("other"));
    }

    // retranslateUi() writes the form's start texts over whatever the program has set since: CW
    // goes back to USB and -20dB to ATT. After a language change the live values have to be set
    // again.
    void retranslatePutsFormTextsBack()
    {
        QWidget window;
        Ui_MainWidget ui;
        ui.setupUi(&window);
        ui.pushButton_frontMode->setText("CW");
        ui.pushButton_ATT->setText("-20dB");
        ui.labelTime->setText("12:00");
        ui.retranslateUi(&window);
        QCOMPARE(ui.pushButton_frontMode->text(), QString("USB"));
        QCOMPARE(ui.pushButton_ATT->text(), QString("ATT"));
        QCOMPARE(ui.labelTime->text(), QString());
    }

    void translationsAreEmbedded()
    {
        // Comes before the first path starting with :/, which Qt looks up in its embedded
        // resources and not on disk.
        initAppResources();
        QTranslator zh;
        QVERIFY(zh.load(":/zh_CN.qm"));
        QTranslator en;
        // Loaded just to show that it can be read from the resources; it is not installed.
        QVERIFY(en.load(":/en_US.qm"));
        // Installed before setupUi(), which asks for each translation while it sets the texts.
        QVERIFY(qApp->installTranslator(&zh));
        QWidget window;
        Ui_MainWidget ui;
        ui.setupUi(&window);
        QCOMPARE(ui.labelRxMuteFlag->text(), QString::fromUtf8("静音"));
        // Taking the translator out leaves the texts already set on this plain window as they are,
        // so the form is translated again. Without a translator the source text MUTE returns.
        qApp->removeTranslator(&zh);
        ui.retranslateUi(&window);
        QCOMPARE(ui.labelRxMuteFlag->text(), QString("MUTE"));
    }
};

KR_TEST_MAIN_GUI(TestMainForm)
#include "tst_mainform.moc"
