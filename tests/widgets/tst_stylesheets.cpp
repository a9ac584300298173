// Every style sheet of the source tree (the .qss files, the sheets of the
// .ui forms and the sheet literals of the C++ sources) is applied rule by
// rule to a few widgets, and any warning Qt's style-sheet parser prints
// fails the test: such warnings flood the log and hide the real ones.
#include "krtest.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        gWarnings.append(message);
    else if (gPrevious)
        gPrevious(type, context, message);
}

struct Sheet
{
    QString origin;
    QString text;
};

// The string literals of a C++ source; literals separated only by blanks
// are one literal, as the compiler joins them.
QStringList cppLiterals(const QString& source)
{
    QStringList out;
    QString current;
    bool open = false; // a literal run is being joined
    int i = 0;
    const int n = source.size();
    while (i < n) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('/') && i + 1 < n && source.at(i + 1) == QLatin1Char('/')) {
            while (i < n && source.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && source.at(i + 1) == QLatin1Char('*')) {
            const int end = source.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n && source.at(i) != QLatin1Char('\'')) {
                if (source.at(i) == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            ++i;
            while (i < n && source.at(i) != QLatin1Char('"')) {
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = source.at(i + 1);
                    current.append(e == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : e);
                    i += 2;
                    continue;
                }
                current.append(source.at(i));
                ++i;
            }
            ++i;
            open = true;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (open) {
            out.append(current);
            current.clear();
            open = false;
        }
        ++i;
    }
    if (open)
        out.append(current);
    return out;
}

QStringList uiSheets(const QByteArray& xml)
{
    QStringList out;
    QXmlStreamReader reader(xml);
    bool inSheet = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("property"))
            inSheet = reader.attributes().value(QLatin1String("name")) == QLatin1String("styleSheet");
        else if (inSheet && reader.isStartElement() && reader.name() == QLatin1String("string"))
            out.append(reader.readElementText());
        else if (reader.isEndElement() && reader.name() == QLatin1String("property"))
            inSheet = false;
    }
    return out;
}

bool looksLikeSheet(const QString& text)
{
    static const QRegularExpression rules(QStringLiteral("^\\s*[A-Za-z*#.][^{}]*\\{[^{}]*:[^{}]*\\}"));
    static const QRegularExpression declarations(QStringLiteral("^\\s*[a-z-]+\\s*:[^;{}]+;"));
    return rules.match(text).hasMatch() || declarations.match(text).hasMatch();
}

QVector<Sheet> treeSheets()
{
    QVector<Sheet> sheets;
    const QString root = QStringLiteral(KR_SOURCE_DIR);
    static const QRegularExpression skipped(QStringLiteral("^(build[^/]*|tests|sim|fuzz|bench|run|\\.git)/"));
    QDirIterator it(root, {QStringLiteral("*.qss"), QStringLiteral("*.ui"), QStringLiteral("*.cpp"),
                           QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        if (skipped.match(rel).hasMatch())
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        if (rel.endsWith(QLatin1String(".qss"))) {
            sheets.append({rel, QString::fromUtf8(data)});
        } else if (rel.endsWith(QLatin1String(".ui"))) {
            for (const QString& s : uiSheets(data))
                sheets.append({rel, s});
        } else {
            for (const QString& s : cppLiterals(QString::fromUtf8(data)))
                if (looksLikeSheet(s))
                    sheets.append({rel, s});
        }
    }
    return sheets;
}

// One rule per entry with every selector widened to "*", so that each
// declaration applies to a plain widget in its plain state (a ":focus" or
// "::chunk" rule is read too); a sheet of bare declarations is one rule.
// Placeholders of templates filled at run time become a number.
QStringList rulesOf(const QString& sheet)
{
    QString text = sheet;
    text.replace(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption),
                 QString());
    text.replace(QRegularExpression(QStringLiteral("%\\d")), QStringLiteral("1"));
    // Property setters ("qproperty-alignment") name properties of the widget
    // the rule was written for, not of the stand-ins.
    text.replace(QRegularExpression(QStringLiteral("qproperty-[\\w-]+\\s*:[^;}]*;?")), QString());
    QStringList out;
    if (!text.contains(QLatin1Char('{'))) {
        out.append(QStringLiteral("*{%1}").arg(text));
        return out;
    }
    static const QRegularExpression rule(QStringLiteral("[^{}]*\\{([^{}]*)\\}"));
    auto it = rule.globalMatch(text);
    while (it.hasNext())
        out.append(QStringLiteral("*{%1}").arg(it.next().captured(1)));
    return out;
}

// One host with a button and a label, reused for every rule: each rule is
// set on the host and both children are drawn.
QStringList warningsOf(const QString& rule)
{
    static QWidget* host = nullptr;
    static QPushButton* button = nullptr;
    static QLabel* label = nullptr;
    if (!host) {
        host = new QWidget;
        host->resize(120, 60);
        button = new QPushButton(QStringLiteral("F1"), host);
        label = new QLabel(QStringLiteral("TAG"), host);
        label->move(0, 30);
    }
    gWarnings.clear();
    host->setStyleSheet(rule);
    button->grab();
    label->grab();
    host->setStyleSheet(QString());
    return gWarnings;
}

} // namespace

class TestStyleSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { gPrevious = qInstallMessageHandler(&collectWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(gPrevious); }

    void badColourIsCaught()
    {
        // The check itself: an alpha given to rgb() in a state rule warns.
        QVERIFY(!warningsOf(rulesOf(QStringLiteral("QPushButton:focus{background:rgb(0,0,0,0);}")).value(0))
                     .isEmpty());
        QVERIFY(warningsOf(rulesOf(QStringLiteral("QPushButton:focus{background:rgba(0,0,0,0);}")).value(0))
                    .isEmpty());
        const QStringList literals = cppLiterals(QStringLiteral("const char* s = \"QLabel{color:red;\"\n"
                                                                "    \"background:blue;}\"; // \"x\"\n"));
        QCOMPARE(literals, QStringList{QStringLiteral("QLabel{color:red;background:blue;}")});
    }

    void everySheetParsesWithoutWarning()
    {
        const QVector<Sheet> sheets = treeSheets();
        // The tree holds sheets in .qss files, in forms and in sources.
        QVERIFY2(sheets.size() > 50, qPrintable(QString::number(sheets.size())));
        QStringList failures;
        for (const Sheet& sheet : sheets) {
            for (const QString& rule : rulesOf(sheet.text)) {
                const QStringList warnings = warningsOf(rule);
                for (const QString& w : warnings)
                    failures.append(QStringLiteral("%1: %2 (%3)").arg(sheet.origin, w, rule.simplified()));
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

KR_TEST_MAIN_GUI(TestStyleSheets)
#include "tst_stylesheets.moc"
