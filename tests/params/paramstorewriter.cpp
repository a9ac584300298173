// Test helper: opens a store on the given database and parameter table and
// writes it back again and again, each time with a new generation of values
// in every item, until it is killed. Prints "ready <g>" once loaded, then
// "writing <g>" before and "committed <g>" after each write-back.
#include "storegeneration.h"
#include "vparamadmin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <database> <table>\n", argv[0]);
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("system.debug=false"));
    const QString tablePath = QString::fromLocal8Bit(argv[2]);
    VParamAdmin store(QString::fromLocal8Bit(argv[1]), tablePath);

    QStringList keys;
    for (const QStringList& e : VParamAdmin::readParamTable(tablePath).value(QStringLiteral("wparam")))
        keys << e.at(0);
    int g = storegen::generationOf(store.paramItem(QStringLiteral("wparam"), storegen::firstIntKey()).value);
    std::printf("ready %d\n", g);
    std::fflush(stdout);

    // Never outlive the test that forgot to kill it.
    QElapsedTimer alive;
    alive.start();
    while (alive.elapsed() < 120000) {
        ++g;
        for (const QString& key : qAsConst(keys))
            store.setParamItem(QStringLiteral("wparam"), key, storegen::valueFor(key, g));
        std::printf("writing %d\n", g);
        std::fflush(stdout);
        if (!store.syncDatabase()) {
            std::printf("failed %d\n", g);
            std::fflush(stdout);
            return 1;
        }
        std::printf("committed %d\n", g);
        std::fflush(stdout);
    }
    return 3;
}
