/*
 * Carries the two bias values of a calibration block into the store and checks a block's magic
 * number. Both applyCalibrationBiases() overloads pass their fields to applyBiases(), which tests
 * them against the limits held with the store's items. checkCalibrationBlock() may replace the
 * block with defaults, and biases applied afterwards are then the default ones.
 */
#include "basebandcalibration.h"

#include "vlogcategories.h"
#include "vparamadmin.h"

#include <QDebug>

#include <limits>

namespace {

// Each bias stands alone: one out of range is skipped while the other is still stored, so the
// result is 0, 1 or 2. Unless both limits read as numbers, only the range of int is tested.
int applyBiases(qint64 drive, qint64 finalStage, VParamAdmin& store)
{
    const struct {
        const char* key;
        qint64 value;
    } biases[] = {{"bias_drive", drive}, {"bias_final", finalStage}};
    int taken = 0;
    for (const auto& b : biases) {
        const QString key = QString::fromLatin1(b.key);
        const vnnamespace::vparam_item_t item = store.paramItem(QStringLiteral("wparam"), key);
        bool okMin = false, okMax = false;
        const qint64 lo = item.min.toLongLong(&okMin);
        const qint64 hi = item.max.toLongLong(&okMax);
        const bool fits = b.value >= std::numeric_limits<int>::min() && b.value <= std::numeric_limits<int>::max();
        if (!fits || (okMin && okMax && (b.value < lo || b.value > hi))) {
            qCWarning(logSystem) << "calibration block:" << key << b.value << "outside" << lo << ".." << hi
                                 << "- kept the stored value";
            continue;
        }
        store.setParamItem(QStringLiteral("wparam"), key, int(b.value));
        ++taken;
    }
    return taken;
}

} // namespace

int applyCalibrationBiases(const TRX_CALIBRATE& cal, VParamAdmin& store)
{
    return applyBiases(cal.bias_drive, cal.bias_final, store);
}

int applyCalibrationBiases(const calibration_data_t& cal, VParamAdmin& store)
{
    return applyBiases(cal.bias_drive, cal.bias_final, store);
}

bool checkCalibrationBlock(calibration_data_t* block)
{
    const quint32 crc = block->computeCrc();
    if (crc != block->crc)
        qWarning().noquote() << QStringLiteral("WARNING: CRC check failed, %1, %2").arg(block->crc).arg(crc);
    qDebug().noquote() << QString::asprintf("MAGIC NUMBER: %08X", block->magic);
    if (block->magic == calibration_data_t::Magic)
        return true;
    *block = calibration_data_t::defaults();
    // Tells the caller that the block now holds the defaults, not what was read.
    return false;
}
