#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

// One field of a board's register words: which word, which bits, and whether
// its bits are a two's-complement number.
struct SimField
{
    int offset;
    int shift;
    int width;
    bool isSigned;

    qint64 decode(quint32 word) const
    {
        const quint32 mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
        const quint32 raw = (word >> shift) & mask;
        if (isSigned && (raw & (1u << (width - 1))))
            return qint64(raw) - (qint64(1) << width);
        return raw;
    }
};

// Looks a field up by name (any case) in a board's field list and decodes it
// from the word `wordAt(offset)` gives; false for a name not in the list.
template <class WordAt>
bool simDecodeField(const QMap<QString, SimField>& fields, const QString& name, WordAt wordAt, qint64* value)
{
    const auto it = fields.constFind(name.toLower());
    if (it == fields.constEnd())
        return false;
    const qint64 v = it.value().decode(wordAt(it.value().offset));
    if (value)
        *value = v;
    return true;
}
