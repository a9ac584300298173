#pragma once

#include "basecommtypes.h"
#include "vboardcountout.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class I2cBus;
class VTransmitEpoch;

// The parameter link: keeps the work-parameter image and writes it to the
// baseband board over I2C, waits for the board, reads its information and
// calibration blocks and carries host commands.
//
// The worker loop runs in a thread of its own (start()). The GUI thread posts
// updates through slot_recieveParamItem and calls setCalibrateData,
// decodeTextMessage, cwDecodeWPM, updateCalibrateData and stop directly.
class BaseCommIIC : public QObject
{
    Q_OBJECT
public:
    enum AddressMode { AddressMode_8bit = 0, AddressMode_16bit = 1 };
    Q_ENUM(AddressMode)
    enum IIC_ReadWriteFlag { IIC_READ = 0, IIC_WRITE = 1, IIC_IDLE = 2 };
    Q_ENUM(IIC_ReadWriteFlag)

    // Registers of the baseband board.
    enum : quint32 {
        RegWorkImage = 0x0000,
        RegInfo = 0x0000,
        RegCalibration = 0x0100,
        RegReady = 0x2000,
        RegDecoderText = 0x3000,
        RegCwSpeed = 0x3040,
        RegCalibrationWrite = 0xF000,
        RegHostCommand = 0xFFFE,
    };
    enum : int { IdlePassesPerRewrite = 100, FullWriteFailuresToReconnect = VBoardCountOut::WholeWriteFailures, TriesPerLostSignal = 20 };

    BaseCommIIC(QObject* parent, const QString& device, unsigned address);
    ~BaseCommIIC() override;

    // Host command "host_cmd": writes the value's low 16 bits at once, in the
    // caller's thread, and returns the result; other keys return 0.
    int setCalibrateData(const QString& key, const QVariant& value);
    // Queues the write of the whole calibration block.
    void updateCalibrateData();
    // Appends the decoder text (up to its first NUL, at most 64 bytes).
    int decodeTextMessage(QString& text);
    // The CW decoder's speed in WPM, 0 when the read fails.
    float cwDecodeWPM();

    // Copies of the blocks read at the last connection; the main window
    // rewrites the band-edge table through setCalibrateBlock.
    TRX_CALIBRATE calibrateData() const;
    void setCalibrateBlock(const TRX_CALIBRATE& block);
    static basecomm_slave_info_pack basebandInfo();
    basecommiic_pack workImage() const;
    int queuedCount() const;
    // What the board was last sent for `key` through this link, whoever
    // posted it: the last value queued, else the last one a write took to
    // the board, as the 32-bit word the board gets. False when nothing was
    // ever sent. A value whose write failed counts only once a later write
    // of the whole image has taken it: until then a key-on's catch-up,
    // which compares the store with this, sends it again. Any thread.
    bool lastSent(const QString& key, quint32* word) const;
    // Counted on at every change of what keys the board: a transmit
    // request or the tuner's start posted (not one dropped), and again when
    // a write changed the transmit bits the board has. Set before start().
    void setTransmitEpoch(std::shared_ptr<VTransmitEpoch> epoch);
    // Told, on the link's thread, the key of a key-on whose write to the
    // board failed: a failed key-on, not a debt. Its bit falls in the image
    // (no later write keys the board for it), so its source must end now.
    // Must not wait. Set before start().
    void setKeyOnFailed(std::function<void(const QString& key)> told);

    static int iicRead(quint32 reg, AddressMode mode, quint8* buf, quint16 len);
    static int iicWrite(quint32 reg, AddressMode mode, const quint8* buf, quint16 len);
    static void setWFlags(int flag, quint32& word, quint32 mask);

    // Writes (key, value) into the image as the register map says and returns
    // the byte offset of the word it touched (0 for a key not in the map).
    // While `wideband` is set, a frequency above 54 MHz becomes 5.06 MHz.
    static int updateWorkImage(basecommiic_pack& image, const QString& key, const QVariant& value, bool wideband);
    static basecommiic_pack initialWorkImage();

    // Seams for tests: a bus to use instead of opening the device, and the
    // sleep the loop paces itself with (milliseconds).
    void setBus(std::shared_ptr<I2cBus> bus);
    void setSleepFunction(std::function<void(int)> sleeper);

    // The loop's steps, public so tests drive them without a thread.
    bool connectOnce();               // one try of the connection phase
    enum PassResult { PassContinue, PassReconnect, PassStopped };
    PassResult workPass();            // one pass while connected (sleep included)
    // What is still queued when the loop stops (the transmit requests written
    // off on quit among them) goes to the board: items into the image, which
    // is written whole once, host commands and calibration writes as usual.
    void deliverQueued();
    void resetConnectedState();
    // The board is counted out: no key-on waits in the queue for its
    // return, the image's transmit bits fall and every transmit request is
    // forgotten; until the board is connected again (resetConnectedState) a
    // key-on posted is dropped. The board back again keys only for what is
    // asked then.
    void forgetKeyOns();
    // Counted out and not connected since (a board never connected yet is
    // waited for, not lost). Any thread.
    bool boardCountedOut() const;

public slots:
    void start();
    // Ends the loop; a connected worker delivers its queue first.
    void stop();
    void slot_recieveParamItem(const QString& key, const QVariant& param);
    // Puts the item ahead of everything queued and drops the queued items
    // of `key` and of `dropKeys`, in one step (a transmitter released at
    // once, with nothing of what led up to it still to come).
    void slot_recieveParamItemFirst(const QString& key, const QVariant& param, const QStringList& dropKeys);

signals:
    void sig_basebandStateChanged(qint32 state);
    // After each VFO frequency ("vfoa:freq", "vfob:freq") the board took:
    // the key and the value as posted.
    void sig_postReportMessage(const QString& key, const QVariant& value);

private:
    void pause(int ms);
    void handleSpecial(const basecomiic_param_t& item);
    // An item into the image (under the transfer lock); returns the offset
    // of the word it touched. The operator's requests ("iptt", "civptt")
    // share one transmit bit: it stays keyed while any of them stands.
    int applyItem(const basecomiic_param_t& item);
    // What reached the board (under the queue mutex): an item by its own
    // write, or what waited unsent once the whole image was written.
    void recordWrite(const basecomiic_param_t& item, bool written);
    void recordImageWritten();
    // After a write that reached the board: counts a change of its transmit
    // bits (transfer mutex held).
    void noteKeyingWritten();
    // A key-on whose write failed leaves the image (under the transfer lock).
    void dropFailedKeyOn(const basecomiic_param_t& item);
    static std::shared_ptr<I2cBus> currentBus();

    static unsigned addr;
    static QMutex mReadMutex;
    static basecomm_slave_info_pack mBasebandInfo;
    static QMutex s_busMutex;
    static std::shared_ptr<I2cBus> s_bus;

    mutable QMutex m_calMutex;
    TRX_CALIBRATE m_calibrate{};
    QVector<basecomiic_param_t> m_queue;
    // The last value of each key a write took to the board, and the values
    // the image holds whose write failed (both under the queue mutex).
    QHash<QString, quint32> m_taken;
    QHash<QString, quint32> m_unsent;
    // The image's transmit bits as the board was last written them (under
    // the transfer mutex).
    quint32 m_keyingOnBoard = 0;
    std::shared_ptr<VTransmitEpoch> m_epoch;
    // Counted out and not connected since (under the queue mutex).
    bool m_boardLost = false;
    // One bit per operator request that stands on the shared transmit bit
    // (under the transfer mutex).
    quint32 m_transmitRequests = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_wideband{false};
    basecommiic_pack m_image{};
    mutable QMutex m_queueMutex;
    int m_idle = IdlePassesPerRewrite;
    int m_tries = 0;
    // Whole-image writes that failed in a row (any write that goes
    // through ends the row).
    VBoardCountOut m_countOut;
    std::function<void(const QString&)> m_keyOnFailed;
    QString m_device;
    quint32 m_reqReg = 0;
    const quint8* m_reqBuf = nullptr;
    quint16 m_reqLen = 0;
    IIC_ReadWriteFlag m_reqFlag = IIC_IDLE;
    mutable QMutex m_transferMutex;
    std::shared_ptr<I2cBus> m_injectedBus;
    std::function<void(int)> m_sleep;
};
