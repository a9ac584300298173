#include "basebandcalibration.h"

#include "vlogcategories.h"
#include "vparamadmin.h"

#include <QDebug>

int applyCalibrationBiases(const TRX_CALIBRATE& cal, VParamAdmin& store)
{
    const struct {
        const char* key;
        int value;
    } biases[] = {{"bias_drive", cal.bias_drive}, {"bias_final", cal.bias_final}};
    int taken = 0;
    for (const auto& b : biases) {
        const QString key = QString::fromLatin1(b.key);
        const vnnamespace::vparam_item_t item = store.paramItem(QStringLiteral("wparam"), key);
        bool okMin = false, okMax = false;
        const int lo = item.min.toInt(&okMin);
        const int hi = item.max.toInt(&okMax);
        if (okMin && okMax && (b.value < lo || b.value > hi)) {
            qCWarning(logSystem) << "calibration block:" << key << b.value << "outside" << lo << ".." << hi
                                 << "- kept the stored value";
            continue;
        }
        store.setParamItem(QStringLiteral("wparam"), key, b.value);
        ++taken;
    }
    return taken;
}
