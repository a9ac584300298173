/*
 * Loads the tab-separated vector files into structs that tests can compare byte by byte. readTsv
 * splits a file into rows, and ft8Vectors and ft4Vectors turn each row's columns, by position,
 * into text, packed bits and tone values. A file that can't be opened gives an empty list, so a
 * test should check that it got vectors at all.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

// The protocol's FT8 and FT4 test vectors (tests/ft8/data, copied there with
// the tables by ft8/gen_ft8_constants.py).
namespace ft8test {

struct Ft8Vector {
    QString text;
    int i3 = 0;
    int n3 = -1; // -1: the type has no subtype
    QByteArray payload;  // 10 bytes
    quint16 crc = 0;
    QByteArray codeword; // 22 bytes
    QByteArray tones;    // 79 values
};

struct Ft4Vector {
    QString text;
    QByteArray payload;   // 10 bytes
    QByteArray scrambled; // 10 bytes
    QByteArray tones;     // 105 values
};

// "0101..." most significant bit first, into bytes (the last one padded).
inline QByteArray bitsToBytes(const QString& bits)
{
    // Rounds up to whole bytes: 77 bits need (77 + 7) / 8 = 10, with the last 3 bits left 0.
    QByteArray out((bits.size() + 7) / 8, '\0');
    for (int i = 0; i < bits.size(); ++i) {
        // Bit i goes to byte i / 8, counted from the top: "101" becomes 0xA0. Characters other
        // than '1' leave a 0.
        if (bits[i] == QLatin1Char('1'))
            out[i / 8] = static_cast<char>(static_cast<quint8>(out[i / 8]) | (0x80 >> (i % 8)));
    }
    return out;
}

inline QByteArray digitsToValues(const QString& digits)
{
    QByteArray out;
    // Stores the number, not its character: '3' becomes 3.
    for (QChar c : digits)
        out.append(static_cast<char>(c.digitValue()));
    return out;
}

inline QList<QStringList> readTsv(const QString& name)
{
    QList<QStringList> rows;
    QFile f(QStringLiteral(KR_SOURCE_DIR "/tests/ft8/data/") + name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n'));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        rows.append(line.split(QLatin1Char('\t')));
    }
    return rows;
}

inline QVector<Ft8Vector> ft8Vectors()
{
    QVector<Ft8Vector> out;
    for (const QStringList& r : readTsv(QStringLiteral("ft8_vectors.tsv"))) {
        // A row with too few columns is dropped silently, which keeps the indexing below in range.
        if (r.size() < 7)
            continue;
        Ft8Vector v;
        v.text = r[0];
        v.i3 = r[1].toInt();
        v.n3 = r[2] == QLatin1String("-") ? -1 : r[2].toInt();
        v.payload = bitsToBytes(r[3]);
        // The checksum column is written in binary digits, hence base 2.
        v.crc = static_cast<quint16>(r[4].toUInt(nullptr, 2));
        v.codeword = bitsToBytes(r[5]);
        v.tones = digitsToValues(r[6]);
        out.append(v);
    }
    return out;
}

inline QVector<Ft4Vector> ft4Vectors()
{
    QVector<Ft4Vector> out;
    for (const QStringList& r : readTsv(QStringLiteral("ft4_vectors.tsv"))) {
        if (r.size() < 4)
            continue;
        Ft4Vector v;
        v.text = r[0];
        v.payload = bitsToBytes(r[1]);
        v.scrambled = bitsToBytes(r[2]);
        v.tones = digitsToValues(r[3]);
        out.append(v);
    }
    return out;
}

// The pointer is into the array's own data: it holds only while that array lives unchanged, so
// don't pass a temporary and keep the result.
inline const quint8* bytes(const QByteArray& a)
{
    return reinterpret_cast<const quint8*>(a.constData());
}

} // namespace ft8test
