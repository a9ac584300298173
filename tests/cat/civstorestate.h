#pragma once

// Store states for the CAT server's command tables: a key names a store
// item ("group:name"), a live value of the store ("live:<member>"), the
// selected filter ("filter:index"), a frequency limit ("limit:min",
// "limit:max"), the transmit-power ceiling ("ceiling:w") or whether a
// transmission is kept ("kept:on": the store then keeps what is on the air). A row of a
// table is a request, the reply expected and the store afterwards.

#include "vparamadmin.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest>

#include <vector>

struct KV
{
    const char* key;
    QVariant value;
};

struct Row
{
    const char* name;
    QList<KV> setup;
    const char* request;   // body after the addresses, hex
    const char* reply;     // expected reply body, hex; nullptr: no reply at all
    QList<KV> after;       // store state after the reply
    QStringList signalLines;
};

inline void splitKey(const char* key, QString* group, QString* name)
{
    const QString k = QString::fromLatin1(key);
    const int colon = k.indexOf(QLatin1Char(':'));
    *group = k.left(colon);
    *name = k.mid(colon + 1);
}

inline void apply(VParamAdmin& s, const KV& kv)
{
    QString group, name;
    splitKey(kv.key, &group, &name);
    if (group == QLatin1String("live")) {
        const float f = kv.value.toFloat();
        const qint8 b = qint8(kv.value.toInt());
        if (name == QLatin1String("smeter")) s.smeterDbm = f;
        else if (name == QLatin1String("txpower")) s.txPower = f;
        else if (name == QLatin1String("swr")) s.swrValue = f;
        else if (name == QLatin1String("alc")) s.alcLevel = f;
        else if (name == QLatin1String("supply")) s.supplyVoltage = f;
        else if (name == QLatin1String("squelch")) s.squelchStatus = b;
        else if (name == QLatin1String("squelch2")) s.variousSquelchStatus = b;
        else if (name == QLatin1String("tx")) s.txState = b;
        else if (name == QLatin1String("charging")) s.charging = b;
        else if (name == QLatin1String("external")) s.externalPower = b;
        else if (name == QLatin1String("changed")) s.paramChanged = kv.value.toBool();
        else QFAIL(qPrintable(QStringLiteral("unknown live member ") + name));
        return;
    }
    if (group == QLatin1String("filter")) {
        s.setTwinFilterGroupIndex(kv.value.toInt());
        return;
    }
    if (group == QLatin1String("limit")) {
        (name == QLatin1String("min") ? s.freqMin : s.freqMax) = kv.value.toLongLong();
        return;
    }
    if (group == QLatin1String("kept")) {
        if (kv.value.toInt() != 0)
            s.airGuard.setKeptTest([] { return true; });
        else
            s.airGuard.setKeptTest(nullptr);
        return;
    }
    if (group == QLatin1String("ceiling")) {
        s.txPowerMax = kv.value.toFloat();
        return;
    }
    s.setParamItem(group, name, kv.value);
}

// Empty when the store holds the value, else what differs.
inline QString mismatch(VParamAdmin& s, const KV& kv)
{
    QString group, name;
    splitKey(kv.key, &group, &name);
    QVariant actual;
    if (group == QLatin1String("filter"))
        actual = s.twinFilterGroupIndex();
    else if (group == QLatin1String("live") && name == QLatin1String("changed"))
        actual = int(s.paramChanged.load());
    else
        actual = s.paramItem(group, name).value;
    if (vnnamespace::vEqual(actual, kv.value))
        return QString();
    return QStringLiteral("%1 is %2, expected %3").arg(QLatin1String(kv.key), actual.toString(), kv.value.toString());
}

// The first item of `after` the store does not hold, or empty.
inline QString mismatch(VParamAdmin& s, const QList<KV>& after)
{
    for (const KV& kv : after) {
        const QString m = mismatch(s, kv);
        if (!m.isEmpty())
            return m;
    }
    return QString();
}

// Table columns: one row a case, by its position in the table.
inline void addRowColumn(const std::vector<Row>& rows)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(rows.size()); ++i)
        QTest::newRow(rows[size_t(i)].name) << i;
}
