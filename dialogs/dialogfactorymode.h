#pragma once

#include "vairguard.h"

#include "calibrationdata.h"
#include "vpanel.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <functional>

class QLabel;
class QTimer;
class VCalibrationBlock;

// What differs between the boards in the calibration dialog. The standard
// profile is this radio's: biases from the store and posted live, the block
// in memory, Save as the main window's host command.
struct DialogFactoryModeProfile
{
    // The biases start from the block read at opening (within the store
    // items' limits) instead of from the store.
    bool biases_from_block = false;
    // The block goes to its keeper on the first refresh and each band change.
    bool write_on_band_change = false;
    // Save writes the block and commits it, and the title shows the
    // outcome; otherwise Save asks the main window (sig_saveParameters).
    bool commit_on_save = false;
    // Exit on the second page saves before closing.
    bool exit_saves = true;
    // Live bias values go out as parameter items (sig_postParameters).
    bool post_parameters = true;
    // ENTER keys only from 1.5 to 54 MHz.
    bool check_tx_range = true;

    // Knob steps per detent: the multi-function knob (modifier 0) and the
    // main tuning knob (its modifier value); a value from another knob
    // changes nothing.
    int small_knob_step = 5;
    int main_knob_modifier = 1;
    int main_knob_step = 100;
    bool main_knob_on_biases = true;
    // A bias whose preset flag is set steps this many times faster.
    int preset_bias_factor = 1;

    int bias_final_max = 4095;
    int bias_drive_max = 4095;
    // Preset values by flag: [0] flag cleared, [1] flag set.
    int final_presets[2] = {3000, 3700};
    int drive_presets[2] = {2000, 3000};

    // The board's factory mode, on while the dialog exists; and its
    // calibration-transmit request. Empty: nothing to tell.
    std::function<void(bool)> factory_mode;
    std::function<void(bool)> calibration_trx;

    static DialogFactoryModeProfile standard() { return DialogFactoryModeProfile(); }
};

// Factory calibration: the two PA bias settings, the transmit I/Q DC offsets
// and the receive I/Q balance of the band the front VFO is on, with a key to
// transmit for the measurement. The values reach the board as parameter
// items through the main window; a technician's tool, so its texts are
// Chinese and never translated.
class DialogFactoryMode : public VPanel
{
    Q_OBJECT
public:
    // Save states shown in the title.
    enum SaveState : int { Unchanged = 0, Unsaved = 1, Saved = 2, SaveFailed = 3 };

    // block: where the calibration block is kept; null keeps it in this
    // dialog only, starting from the defaults.
    DialogFactoryMode(QWidget* parent, VParamAdmin* store, int x, int y, int w, int h,
                      VCalibrationBlock* block = nullptr,
                      DialogFactoryModeProfile profile = DialogFactoryModeProfile::standard());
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
    // Whether the calibration holds its grant of the air (keyed by ENTER).
    bool holdsAir() const { return m_grant.held(); }
    quint32 visitedBands() const { return m_visited; }
    int saveState() const { return m_saveState; }
    // False when the block could not be read: nothing is written then.
    bool blockRead() const { return m_blockRead; }
    QString infoText() const;

signals:
    void sig_postTrx(uint8_t trx);
    void sig_saveParameters();
    void sig_postParameters(const QString& key, const QVariant& param);
    // While it transmits: the keys that end the transmission (the opener
    // lets the input worker end it on their press, before the key reaches
    // this dialog); told as it keys and when they change.
    void sig_transmitStopKeys(const QVector<int>& keys);

public slots:
    void slot_updateParam();
    void slot_pushButtonClicked(bool flag) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVector<int> stopKeys() const;
    // The frequency the calibration transmits on (the back VFO's under
    // split, else the front VFO's) and whether ENTER may key on it.
    qint64 frequency() const;
    bool inTxRange(qint64 freq) const;
    int readBandIndex() const;
    void drawValueButton(int index, const char* label, const char* key, qint64 value, bool isUnsigned);
    void drawPlainButton(int index, const char* label);
    void applyPreset(int button);
    void stopTransmit();
    // The owner took the grant back: un-keyed, and the title says why.
    void endTakenBack(VAirGuard::Refusal why);
    void save();
    void commit();
    void writeBlock();
    void takeBlock();
    QString stateTitle() const;

    QTimer* m_timer = nullptr;
    QLabel* m_info = nullptr;
    int m_page = 0;
    bool m_trx = false;
    // The air, held from a granted ENTER to the transmission's end.
    VAirGuard::Grant m_grant;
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
    bool m_blockRead = true;
    DialogFactoryModeProfile m_profile;
    QString m_template;
};
