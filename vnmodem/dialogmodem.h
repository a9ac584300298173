#pragma once

#include "vairguard.h"
#include "vnmodemprofile.h"
#include "vpanel.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>

class QFontMetrics;
class QTextEdit;
class QThread;
class VDrawScopeView;
class VNModem;

// What the older program's modem panel does differently: its engine, and
// that it keeps no CW threshold (the fifth button shows the RTTY shift only
// in RTTY mode and is blank otherwise).
struct DialogModemProfile
{
    VNModemProfile engine = VNModemProfile::standard();
    bool cw_threshold = true;

    static DialogModemProfile standard() { return DialogModemProfile(); }
};

namespace kr530 {
// The older program's panel: its engine, no CW threshold.
inline DialogModemProfile modemPanelProfile()
{
    DialogModemProfile p;
    p.engine = modemEngineProfile();
    p.cw_threshold = false;
    return p;
}
} // namespace kr530

// The keyboard-less terminal of the text modes: received text, five stored
// macros, the mode and its settings on the function keys and the knob. It
// owns a modem engine while open, marks the working tones on the audio scope
// and asks the main window to transmit (sig_setTrxStatus). CW is keyed by a
// Morse sender.
class DialogModem : public VPanel
{
    Q_OBJECT
public:
    DialogModem(QWidget* parent, VParamAdmin* admin, qint32 x, qint32 y, qint32 w, qint32 h,
                DialogModemProfile profile = DialogModemProfile::standard());
    ~DialogModem() override;

    // Either audio scope: the QWidget one or the older program's OpenGL host.
    void setScope(VDrawScopeView* s) { scope = s; }
    // The program's un-key, run in the engine's transmit thread when a
    // message ends (played out, or its audio given up on): the end does not
    // wait for this panel's tick. Keying stays with sig_setTrxStatus, which
    // keys only while the message still goes out.
    void setTransmitEndHook(std::function<void()> hook);
    // How many key-ons have reached the board so far (the program's count,
    // read on the panel's thread): a message is shown as sent only once the
    // count has risen past what it was at the message's own key-on. Null:
    // shown from the key-on.
    void setKeyOnCount(std::function<quint64()> count) { key_on_count = std::move(count); }
    int exec() override;
    // Everything exec does before running the dialog (buttons, view,
    // engine, timer, markers, first redraw).
    void setUp();

    void updateButtons();
    // Starts `text` as a message in the current mode. False: the owner of
    // the air refused it (another source keeps, the board is lost), nothing
    // was sent and the title says why. A message granted holds its grant
    // until it ends; taken back (the board lost), it ends at once and the
    // title says why.
    bool postMessage(const QString& text);
    void putDispChar(const QString& text);

    // State the tests look at.
    VNModem* modemEngine() const { return engine; }
    QTextEdit* receiveView() const { return rx_view; }
    int txState() const { return tx_state; }
    int cwThreshold() const { return cw_threshold; }
    int currentPage() const { return page; }
    bool macroPage() const { return macro_page; }
    bool morseBusy() const { return morse_busy; }
    // Why the last message stopped early (shown in the title); empty when
    // it did not.
    QString txReport() const { return tx_report; }
    // Whether the panel holds the air for a message now.
    bool holdsAir() const { return tx_grant.held(); }
    QString buttonHtml(int index) const;

signals:
    void sig_setTrxStatus(uint8_t trx);
    void sig_startMorseSend(QString msg);

public slots:
    void slot_updateStatus();
    void slot_morseSendFinish();
    void slot_pushButtonClicked(bool flag) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void slot_morseFailed(const QString& reason);

private:
    void cbF1();
    void cbF2();
    void cbF3();
    void cbF4();
    void cbF5();
    void applyCentre();
    void updateMode();
    // The fifth button of page 0 and the CW threshold differ in the older
    // panel: each lives here only.
    QString fifthButtonText(int mode) const;
    void stepCwThreshold(int delta);
    // A message whose audio could not be played: say so until the next one.
    void reportTxStopped();
    // The owner took the message's grant back (any thread): un-keys now and
    // has the panel's thread end the message.
    void grantTakenBack(VAirGuard::Refusal why);
    // The panel's thread: the message ends and the title says why.
    void endTakenBack(VAirGuard::Refusal why);
    // The message's sender, if it still lives, lets its line go.
    void stopMorseSender();
    QString withReport(const QString& title) const;
    QVariant wparam(const char* name) const;
    float labelNumber(const char* name) const;
    int modeNow() const;

    DialogModemProfile profile;
    QTimer status_timer;
    VDrawScopeView* scope = nullptr;
    QTextEdit* rx_view = nullptr;
    VNModem* engine = nullptr;
    QString line_buffer;
    QString tx_message;
    QFontMetrics* font_metrics = nullptr;
    int page = 0;
    // Invalid until the first redraw, so every stored value (0 included) is
    // handed to the engine then.
    QVariant mode_cache, fc_cache, afc_cache, sql_cache, ks_cache, cwtone_cache;
    float rtty_rate_cache = -1, rtty_shift_cache = -1, psk_rate_cache = -1;
    int cw_threshold = 10000;
    uint8_t trx_sent = 0;
    uint8_t tx_state = 0;
    int tx_shown = 0;
    uint8_t macro_page = 0;
    uint8_t line_has_rx = 0;
    uint8_t morse_busy = 0;
    unsigned failures_seen = 0;
    QString tx_report;
    QStringList macros;
    QString cw_button_text;
    QPointer<QThread> morse_thread;
    // The message's sender (MorseSender::Id), until it said it is gone.
    quint64 morse_sender = 0;
    std::function<void()> tx_end_hook;
    std::function<quint64()> key_on_count;
    // The count at this message's key-on; kNoKeyOn before it.
    static constexpr quint64 kNoKeyOn = ~quint64(0);
    quint64 key_on_base = kNoKeyOn;
    // Whether this message's key-on has reached the board.
    bool keyOnOnBoard() const;
    // The air, held from a message's grant to its end.
    VAirGuard::Grant tx_grant;
    using Handler = void (DialogModem::*)();
    Handler key_handlers[5];
};
