#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The items a killed write-back test writes: numbered integer items and text
// items, every one holding a value of the same generation after a complete
// write-back. Generation 0 is what the table itself holds.
namespace storegen {

constexpr int kIntItems = 100;
constexpr int kTextItems = 200;

inline QString intKey(int i) { return QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')); }
inline QString textKey(int i) { return QStringLiteral("text_%1").arg(i, 3, 10, QLatin1Char('0')); }
inline QString firstIntKey() { return intKey(0); }

inline bool isTextKey(const QString& key) { return key.startsWith(QLatin1String("text_")); }

// Texts carry quotes and statement fragments, so a write-back that pasted
// them into its statements would fail or spread them to other rows.
inline QString textFor(const QString& key, int g)
{
    if (g == 0)
        return QStringLiteral("start");
    return QStringLiteral("gen %1 \"%2\" '); UPDATE wparam SET pv=\"x\"; --").arg(g).arg(key);
}

inline QVariant valueFor(const QString& key, int g)
{
    return isTextKey(key) ? QVariant(textFor(key, g)) : QVariant(g);
}

inline int generationOf(const QVariant& v) { return v.toInt(); }

// The parameter table (INI) with all the items at generation 0.
inline QByteArray table()
{
    QByteArray ini = "# tag\n# value\n# default\n# step,mmflag,min,max\n# fmt,unit\n[wparam]\n";
    for (int i = 0; i < kIntItems; ++i)
        ini += intKey(i).toLatin1() + "=\"\\\nN\n0\n0\n1,0,0,100000000\nd, \\\n\"\n";
    for (int i = 0; i < kTextItems; ++i)
        ini += textKey(i).toLatin1() + "=\"\\\nT\nstart\nstart\n0,0,0,0\nd, \\\n\"\n";
    return ini;
}

} // namespace storegen
