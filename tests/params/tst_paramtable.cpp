#include "krtest.h"
#include "vparamadmin.h"

using vnnamespace::vparam_item_t;

// The compiled-in parameter table and the typing of items built from rows.
class TestParamTable : public QObject
{
    Q_OBJECT
private slots:
    void compiledTableHasEveryEntry()
    {
        const auto table = VParamAdmin::readParamTable(VParamAdmin::defaultTablePath());
        QCOMPARE(table.keys(), (QStringList{"vfoa", "vfob", "wparam"}));
        QCOMPARE(table.value("vfoa").size(), 8);
        QCOMPARE(table.value("vfob").size(), 8);
        QCOMPARE(table.value("wparam").size(), 195);
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            for (const QStringList& e : it.value()) {
                QVERIFY2(e.size() == 6, qPrintable(it.key() + ":" + e.value(0)));
                QCOMPARE(e.at(0), e.at(0).toLower());
            }
        }
    }
};

KR_TEST_MAIN_CORE(TestParamTable)
#include "tst_paramtable.moc"
