#pragma once

#include "calibrationdata.h"
#include "vpanel.h"

#include <QString>
#include <QVariant>

#include <cstdint>

class QLabel;
class QTimer;
class VCalibrationBlock;

// Factory calibration: the two PA bias settings, the transmit I/Q DC offsets
// and the receive I/Q balance of the band the front VFO is on, with a key to
// transmit for the measurement. The values reach the board as parameter
// items through the main window; a technician's tool, so its texts are
// Chinese and never translated.
class DialogFactoryMode : public VPanel
{
    Q_OBJECT
public:
    // block: where the calibration block is kept; null keeps it in this
    // dialog only, starting from the defaults.
    DialogFactoryMode(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h,
                      VCalibrationBlock* block = nullptr);
    ~DialogFactoryMode() override;

    int exec() override;
    // What exec does before running modally (tests drive the dialog
    // without the modal loop).
    void prepare();
    // Leaving the dialog, however it is left, ends its transmission.
    void done(int result) override;
    void updateButtons(unsigned flags);

    // What the dialog holds now (tests and the opener's record).
    const calibration_data_t& calibration() const { return m_cal; }
    int page() const { return m_page; }
    bool transmitting() const { return m_trx; }
    quint32 visitedBands() const { return m_visited; }
    QString infoText() const;

signals:
    void sig_postTrx(uint8_t trx);
    void sig_saveParameters();
    void sig_postParameters(const QString& key, const QVariant& param);

public slots:
    void slot_updateParam();
    void slot_pushButtonClicked(bool flag) override;

protected:
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int readBandIndex() const;
    void drawValueButton(int index, const char* label, const char* key, qint64 value, bool isUnsigned);
    void drawPlainButton(int index, const char* label);
    void applyPreset(int button);
    void stopTransmit();
    void save();

    QTimer* m_timer = nullptr;
    QLabel* m_info = nullptr;
    int m_page = 0;
    bool m_trx = false;
    int m_band = 0;
    int m_saveState = 0;
    int m_saveStateShown = 0;
    int m_clicks[2] = {0, 0};
    quint32 m_visited = 0;
    bool m_finalPreset = false;
    bool m_drivePreset = false;
    bool m_firstRefresh = true;
    calibration_data_t m_cal;
    VCalibrationBlock* m_block = nullptr;
    QString m_template;
};
