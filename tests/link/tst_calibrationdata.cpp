#include "calibrationdata.h"
#include "vcrc.h"

#include "krtest.h"

#include <QtTest>

#include <cstring>

// The factory calibration block's defaults and CRC, as the board checks them.
class TestCalibrationData : public QObject
{
    Q_OBJECT
private slots:
    void crcOfKnownBlocks();
    void defaultsAndFieldPlacement();
};

void TestCalibrationData::crcOfKnownBlocks()
{
    const quint32 zero = 0;
    QCOMPARE(vcrc::calCRC32_STM32(&zero, 1), quint32(0xC704DD7B));

    calibration_data_t d = calibration_data_t::defaults();
    QCOMPARE(d.computeCrc(), quint32(0x0829BEDC));
    // The CRC word itself is outside the covered range.
    d.crc = 0x12345678;
    QCOMPARE(d.computeCrc(), quint32(0x0829BEDC));
    d.updateCrc();
    QCOMPARE(d.crc, quint32(0x0829BEDC));
    // The last covered word (txqofs of band 49) counts.
    d.tx[49].txqofs = 1;
    QVERIFY(d.computeCrc() != quint32(0x0829BEDC));
}

void TestCalibrationData::defaultsAndFieldPlacement()
{
    calibration_data_t d = calibration_data_t::defaults();
    d.rx[3].rphscmp = -2;
    d.tx[3].txiofs = 7;
    uchar bytes[816];
    std::memcpy(bytes, &d, sizeof bytes);
    auto word = [&](int off) { qint32 v; std::memcpy(&v, bytes + off, 4); return v; };
    QCOMPARE(quint32(word(0)), quint32(0xAA5555AA));
    QCOMPARE(word(4), 500);
    QCOMPARE(word(8), 650);
    QCOMPARE(word(16 + 8 * 3), -2);
    QCOMPARE(word(412 + 8 * 3), 7);
    QCOMPARE(word(812), 0);
}

KR_TEST_MAIN_CORE(TestCalibrationData)
#include "tst_calibrationdata.moc"
