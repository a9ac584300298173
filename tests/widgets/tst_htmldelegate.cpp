// List rows drawn from HTML: a row too wide for the list is drawn smaller,
// on one line like a short row, not wrapped into a taller row.
#include "htmldelegate.h"
#include "krtest.h"

#include <QListView>
#include <QStandardItemModel>

namespace {

QString row(const QString& name)
{
    return QStringLiteral("<span style= \"font-size:28pt;color:#3f3fff;\">*</span>"
                          "<span style= \"font-size:16pt;color:#ffffff;\"> %1</span>")
        .arg(name);
}

} // namespace

class TestHtmlDelegate : public QObject
{
    Q_OBJECT

private slots:
    void longRowKeepsItsHeight()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(row(QStringLiteral("Net"))));
        model.appendRow(new QStandardItem(row(QStringLiteral("Hidden AP (02:00:00:00:01:03) and more text"))));
        model.appendRow(new QStandardItem(row(QStringLiteral("Net")) + QStringLiteral("<br>connected")));
        QListView view;
        view.setItemDelegate(new HtmlDelegate(&view));
        view.setModel(&model);
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect shortRow = view.visualRect(model.index(0, 0));
        const QRect longRow = view.visualRect(model.index(1, 0));
        const QRect twoLines = view.visualRect(model.index(2, 0));
        QVERIFY(shortRow.height() > 0);
        QVERIFY(longRow.height() <= shortRow.height());
        QVERIFY(longRow.width() <= view.viewport()->width());
        // A row with a line break of its own keeps its second line.
        QVERIFY(twoLines.height() > shortRow.height());
    }
};

KR_TEST_MAIN_GUI(TestHtmlDelegate)
#include "tst_htmldelegate.moc"
