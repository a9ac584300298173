/*
 * Runs a text terminal for PSK, RTTY and CW: stored parameters are pushed into a modem engine,
 * decoded characters are polled into a text view, and stored macros are sent. setUp must come
 * first, as it builds the buttons, the view, the engine and the 100 ms timer whose tick,
 * slot_updateStatus, moves received text, sent text and keying along. Knob and keys only change a
 * parameter; updateButtons then compares it with a cache and hands over what differs. A message
 * walks tx_state from 1 (requested) through 2 (posted) and 3 (seen on the air, or CW sender gone)
 * back to 0. Its air grant can be taken back on another thread, so that path un-keys directly and
 * queues the rest.
 */
#include "dialogmodem.h"

#include "morsesender.h"
#include "rtty_dem.h"
#include "rtty_mod.h"
#include "vdrawscope.h"
#include "vlogcategories.h"
#include "vmodempskdem.h"
#include "vmodempskmod.h"
#include "vnmodem.h"
#include "vparamadmin.h"
#include "vtransmitkeyrule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
const QString kW = QStringLiteral("wparam");

// Captions are rich text with a white label above a red value. Whatever replaces the placeholders
// is read as markup, so free text has to go through escaped() first.
const char* const kT1 =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">%1"
    "</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2"
    "</span></p>";
const char* const kT1Wpm =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">%1"
    "</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2 WPM"
    "</span></p>";
const char* const kT1Bps =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">%1"
    "</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2 bps"
    "</span></p>";
// Two values share the red line: the CW button shows the decoder's present level beside the
// threshold.
const char* const kT1Two =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">%1"
    "</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:14pt;color:#ff0000;\">%2 %3"
    "</span></p>";
const char* const kT2 =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">%1"
    "</span><br/><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:12pt;color:#ff0000;\">%2"
    "</span></p>";
const char* const kPageButton =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:24pt;color:white;\">"
    "&lt; %1 &gt;</span>";
const char* const kClear =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">"
    "CLEAR</span>";
const char* const kExit =
    "<p align=center><span style=\"font-family:DejaVu Sans Mono;font-weight:bold;font-size:16pt;color:white;\">"
    "EXIT</span>";

// The two-argument arg fills both places in one pass, so a percent sign followed by a digit inside
// the label is not taken for a placeholder.
QString t1(const QString& label, const QString& value) { return QString::fromLatin1(kT1).arg(label, value); }

QString escaped(QString s)
{
    s.replace('<', QLatin1String("&lt;"));
    s.replace('>', QLatin1String("&gt;"));
    return s;
}
} // namespace

// The engine and the view do not exist yet after construction, so methods that may run before
// setUp test their pointers. The five macros are read here once; a later change of msg01 to msg05
// does not reach this panel.
DialogModem::DialogModem(QWidget* parent, VParamAdmin* admin, qint32 x, qint32 y, qint32 w, qint32 h,
                         DialogModemProfile profile_)
    : VPanel(parent, admin, x, y, w, h)
    , profile(std::move(profile_))
{
    titleLabel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}"));
    setPanelTitle(QStringLiteral(" MODEM: RTTY"));
    setObjectName(titleLabel->text());
    // Indexed by the button's position in functionButtons, so the order here must follow the order
    // of the captions in setUp.
    key_handlers[0] = &DialogModem::cbF1;
    key_handlers[1] = &DialogModem::cbF2;
    key_handlers[2] = &DialogModem::cbF3;
    key_handlers[3] = &DialogModem::cbF4;
    key_handlers[4] = &DialogModem::cbF5;
    for (int i = 1; i <= 5; ++i)
        macros << paramAdmin->paramItem(kW, QString::asprintf("msg%02d", i)).value.toString();
    qDebug() << "modem macros:" << macros;
}

DialogModem::~DialogModem()
{
    status_timer.stop();
    // Before anything the owner's telling would reach: none comes after.
    tx_grant.release();
    // Sent whether or not a key-on went out before; trx_sent is not consulted.
    emit sig_setTrxStatus(0);
    stopMorseSender();
    // A sender still keying lets its line go at once and ends before
    // anything it reports to is gone.
    if (morse_thread) {
        // The sender was told to stop just before, so the wait lasts until the keying lets go and
        // not for the rest of the message. The pointer is null when the thread object is already
        // deleted.
        morse_thread->quit();
        morse_thread->wait();
    }
    if (scope)
        scope->removeMarker(QString());
    delete font_metrics;
    delete engine;
}

QVariant DialogModem::wparam(const char* name) const
{
    return paramAdmin->paramItem(kW, QString::fromLatin1(name)).value;
}

float DialogModem::labelNumber(const char* name) const
{
    // A choice item: its label is the number ("45.45" gives 45.45).
    const vnnamespace::vparam_item_t item = paramAdmin->paramItem(kW, QString::fromLatin1(name));
    // The item's unit text lists the choices, separated by commas, and its value is the index:
    // with "45.45,50,75" and value 1 the result is 50. An index outside the list falls back to the
    // item's display text.
    const QStringList labels = item.unit.split(',');
    const int i = item.value.toInt();
    QString text = i >= 0 && i < labels.size() ? labels.at(i) : item.valueForDisp();
    // Quotes would make the conversion fail, and a text that is no number comes out as 0.
    text.remove('"');
    return text.trimmed().toFloat();
}

// The engine's mode follows the parameter only when updateButtons runs, so between a change and
// the redraw this still gives the old mode. Before setUp the parameter itself answers.
int DialogModem::modeNow() const
{
    return engine ? engine->mode.load() : wparam("mdmmode").toInt();
}

// Reads the copy of the caption that updateButtons and the tick store as a property each time they
// set the text; empty when there is no such button.
QString DialogModem::buttonHtml(int index) const
{
    QPushButton* b = functionButton(index);
    return b ? b->property("html").toString() : QString();
}

int DialogModem::exec()
{
    setUp();
    const int result = VPanel::exec();
    // Closed: the keying ends now, not when the panel is deleted later.
    stopMorseSender();
    return result;
}

// To be called once per panel, as it creates the view, the metrics and the engine unconditionally.
// The engine has to exist before the closing updateButtons, which hands it all the stored settings
// while the caches are still unset.
void DialogModem::setUp()
{
    createFunctionButtons({"MODE", "FC", "F3", "F4", "EXIT"});
    for (QPushButton* b : functionButtons)
        b->setMinimumHeight(49);

    const int top = titleLabel->y() + titleLabel->height() + 2;
    rx_view = new QTextEdit(this);
    // The view ends 51 pixels plus the margin above the panel's bottom, which leaves room for the
    // 49 pixel buttons: with a height of 480 and a margin of 2 its lower edge is at 427.
    rx_view->setGeometry(margin + 1, top, width() - 2 * margin - 3, height() - margin - 51 - top);
    QFont f(QStringLiteral("DejaVu Sans Mono"), 14);
    rx_view->setFont(f);
    rx_view->setStyleSheet(QStringLiteral("QTextEdit{background-color:black;}"));
    rx_view->setReadOnly(true);
    rx_view->setUndoRedoEnabled(false);
    // The document drops its oldest lines by itself, so a long reception does not grow the view.
    rx_view->document()->setMaximumBlockCount(5);
    rx_view->setTextColor(Qt::green);
    // Lines are broken by putDispChar, which measures them with the metrics of this same font; a
    // different font for either would break lines at the wrong width.
    rx_view->setLineWrapMode(QTextEdit::NoWrap);
    font_metrics = new QFontMetrics(f);

    engine = new VNModem(16000.0f, profile.engine.block_size, 1000, profile.engine);
    // Handed over before the start, so that the engine has the hook from its first message on.
    engine->setTransmitEndHook(tx_end_hook);
    engine->start();
    // The starting point for the tick's comparison: only failures counted after this are reported
    // in the title.
    failures_seen = engine->playback_failures.load();

    connect(&status_timer, &QTimer::timeout, this, &DialogModem::slot_updateStatus, Qt::UniqueConnection);
    status_timer.start(100);

    // Both markers start at the same place; updateMode moves them on each tick.
    if (scope) {
        fcmarker_t mk;
        mk.fc = 1000.0f;
        mk.color = 0xff0000;
        mk.style = 1;
        scope->addMarker(QStringLiteral("marker1"), mk);
        scope->addMarker(QStringLiteral("marker2"), mk);
    }
    updateButtons();
}

// Works before and after setUp: the hook is kept here for an engine made later, and because
// grantTakenBack calls it without going through the engine.
void DialogModem::setTransmitEndHook(std::function<void()> hook)
{
    tx_end_hook = std::move(hook);
    if (engine)
        engine->setTransmitEndHook(tx_end_hook);
}

void DialogModem::keyPressEvent(QKeyEvent* event)
{
    // Control has to be the only modifier; any other combination goes to the base class.
    if (event->modifiers() == Qt::ControlModifier) {
        // The menu keys close the panel or flip the macro page: a held key's
        // repeats do neither again.
        if (event->isAutoRepeat() && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_5)
            return;
        switch (event->key()) {
        case Qt::Key_1:
        case Qt::Key_3:
        case Qt::Key_5:
            close();
            return;
        // Steps back one level: from the macro page to the normal buttons, from there out of the
        // panel.
        case Qt::Key_2:
            if (macro_page)
                macro_page = 0;
            else
                close();
            updateButtons();
            return;
        case Qt::Key_4:
            macro_page = macro_page ? 0 : 1;
            updateButtons();
            return;
        default:
            break;
        }
    }
    VPanel::keyPressEvent(event);
}

// The wheel's raw angle is scaled, not just its direction, and a positive one lowers the
// threshold: a delta of 1 takes 10000 to 9500. The result stays within 500 to 50000. The decoder
// gets it on the next tick in CW mode.
void DialogModem::stepCwThreshold(int delta)
{
    if (!profile.cw_threshold)
        return;
    cw_threshold = std::min(std::max(cw_threshold - delta * 500, 500), 50000);
}

void DialogModem::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() != Qt::NoModifier) {
        // Another encoder: the main window's.
        if (parent())
            QCoreApplication::postEvent(parent(), new QWheelEvent(event->position(), event->globalPosition(),
                                                                  event->pixelDelta(), event->angleDelta(),
                                                                  event->buttons(), event->modifiers(),
                                                                  event->phase(), event->inverted()));
        return;
    }
    const int delta = event->angleDelta().y();
    // A positive angle steps the parameter down by one and a negative one up, whatever the size of
    // the angle.
    const int dir = delta > 0 ? -1 : delta < 0 ? 1 : 0;
    const int m = modeNow();
    const char* key = nullptr;
    if (dir != 0) {
        if (page == 0) {
            switch (selectedButton) {
            case 1: key = "mdmmode"; break;
            case 2: key = m == 2 ? "cwtone" : "modemfc"; break;
            // The rate button stands for a different parameter in each mode: keying speed in CW,
            // the PSK rate in PSK and the RTTY rate otherwise.
            case 3: key = m == 2 ? "ks" : m == 0 ? "pskrate" : "rttyrate"; break;
            // The CW threshold is a member and no stored parameter, so it is stepped directly and
            // key stays null. In PSK this button has nothing to turn.
            case 4:
                if (m == 1)
                    key = "rttyshift";
                else if (m == 2)
                    stepCwThreshold(delta);
                break;
            default: break;
            }
        } else {
            if (selectedButton == 1)
                key = "modemafc";
            else if (selectedButton == 2)
                key = "modemsql";
        }
    }
    if (key)
        paramAdmin->modifyParamItem(kW, QString::fromLatin1(key), dir, -1, -1);
    updateButtons();
    event->accept();
}

void DialogModem::slot_pushButtonClicked(bool)
{
    // The clicked button is found through sender(), so a direct call from outside a signal finds
    // no index and does nothing.
    const int i = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (i < 0 || i > 4)
        return;
    if (!macro_page) {
        (this->*key_handlers[i])();
    } else if (tx_state == 0 && i < macros.size()) {
        // Only noted here; the next timer tick posts it. A click while another message is under
        // way, or on an empty macro, is ignored.
        tx_message = macros.at(i);
        if (!tx_message.isEmpty())
            tx_state = 1;
    }
    if (!isVisible() && result() != 0)
        return;
    updateButtons();
}

void DialogModem::cbF1() { page = page ? 0 : 1; }

// Only the parameter moves here; the engine learns of it in the updateButtons call that ends the
// click slot.
void DialogModem::cbF2()
{
    paramAdmin->modifyParamItem(kW, QString::fromLatin1(page == 0 ? "mdmmode" : "modemafc"), 1, -1, -1);
}

void DialogModem::cbF3() {}

void DialogModem::cbF4()
{
    // The line buffer mirrors the last line of the view, so both must be emptied together or the
    // next line would be broken too early.
    if (page == 1 && rx_view) {
        rx_view->clear();
        line_buffer.clear();
    }
}

void DialogModem::cbF5()
{
    // The fifth button is the exit on the second page only; on the first it shows a value that the
    // knob changes.
    if (page == 1)
        close();
}

// Reads the mode from the engine, so updateButtons has to set a new mode there before calling
// this.
void DialogModem::applyCentre()
{
    if (!engine)
        return;
    if (engine->mode.load() == 2) {
        const float tone = float(wparam("cwtone").toInt());
        engine->fc = tone;
        // Phase advance in radians per sample at the engine's 16000 samples a second: a tone of
        // 800 gives about 0.314.
        engine->nco_step = float(2.0 * M_PI) * tone / 16000.0f;
        engine->cwDecoder()->setTone(tone);
        return;
    }
    const float fc = float(wparam("modemfc").toInt());
    engine->setFc(fc);
    // Both modems are tuned whichever of the two is active, and the receiving and sending halves
    // of each get the same centre.
    engine->psk_dem->setRXFrequency(fc);
    engine->psk_mod->SetCarrier(fc);
    rtty_dem_set_fc(engine->rtty_dem, fc);
    rtty_mod_set_fc(engine->rtty_mod, fc);
}

QString DialogModem::fifthButtonText(int m) const
{
    if (m == 1)
        return t1(QStringLiteral("RTTY SHIFT"), QString::number(double(rtty_shift_cache)));
    // The text is composed by the tick, which has the decoder's level, so it is empty until the
    // first tick in CW.
    if (m == 2 && profile.cw_threshold)
        return cw_button_text;
    return QString();
}

void DialogModem::updateButtons()
{
    // Returns before the engine part: a setting changed while the macros are shown reaches the
    // engine at the next redraw of a normal page, because its cache still differs.
    if (macro_page) {
        for (int i = 1; i <= 5; ++i) {
            const QString m = i - 1 < macros.size() ? macros.at(i - 1) : QString();
            // Cut first and escaped afterwards, so that the cut cannot fall inside an escape
            // sequence. "CQ CQ CQ DE TEST" is shown as its first 12 characters and three dots.
            QString shown;
            if (m.isEmpty())
                shown = QStringLiteral("&lt;EMPTY&gt;");
            else if (m.size() > 12)
                shown = escaped(m.left(12)) + "...";
            else
                shown = escaped(m);
            setFunctionButtonText(i - 1, QString::fromLatin1(kT2).arg(QStringLiteral("MSG %1").arg(i), shown));
            if (QPushButton* b = functionButton(i - 1))
                b->setProperty("html", QString::fromLatin1(kT2).arg(QStringLiteral("MSG %1").arg(i), shown));
        }
        return;
    }

    if (engine) {
        // Mode, centre and tone changes are gathered here, so the tuning is applied once, after
        // the new mode is in the engine.
        bool centre = false;
        const QVariant mode = wparam("mdmmode");
        // The validity test forces the first hand-over even if the stored value is itself invalid
        // and would compare equal to the unset cache.
        if (mode != mode_cache || !mode_cache.isValid()) {
            mode_cache = mode;
            engine->mode = mode.toInt();
            if (scope)
                scope->setMarkerStyle(QStringLiteral("marker2"), mode.toInt() == 1 ? 1 : 0);
            centre = true;
        }
        const QVariant fc = wparam("modemfc");
        if (fc != fc_cache || !fc_cache.isValid()) {
            fc_cache = fc;
            centre = true;
        }
        const QVariant afc = wparam("modemafc");
        if (afc != afc_cache || !afc_cache.isValid()) {
            afc_cache = afc;
            engine->afc_enabled = afc.toInt() != 0;
        }
        const QVariant sql = wparam("modemsql");
        if (sql != sql_cache || !sql_cache.isValid()) {
            sql_cache = sql;
            engine->squelch_threshold = sql.toFloat();
        }
        // The number caches start at -1, so an index of 0 is still handed over the first time.
        // Receiver and sender must get the same value.
        const float psk = wparam("pskrate").toFloat();
        if (psk != psk_rate_cache) {
            psk_rate_cache = psk;
            engine->psk_dem->rate_index = int(psk);
            engine->psk_mod->rate_index = int(psk);
            qDebug() << "pskRate" << psk;
        }
        // Compared by the number on the label and not by its index, since the RTTY calls take the
        // rate itself.
        const float rate = labelNumber("rttyrate");
        if (rate != rtty_rate_cache) {
            rtty_rate_cache = rate;
            rtty_dem_set_rate(engine->rtty_dem, rate);
            rtty_mod_set_speed(engine->rtty_mod, rate);
            qDebug() << "rttyRate" << rate;
        }
        const float shift = labelNumber("rttyshift");
        if (shift != rtty_shift_cache) {
            rtty_shift_cache = shift;
            rtty_dem_set_shift(engine->rtty_dem, shift);
            rtty_mod_set_shift(engine->rtty_mod, shift);
            qDebug() << "rttyShift" << shift;
        }
        const QVariant tone = wparam("cwtone");
        if (tone != cwtone_cache || !cwtone_cache.isValid()) {
            cwtone_cache = tone;
            qDebug() << "cwtone" << tone.toInt();
            centre = true;
        }
        ks_cache = wparam("ks");
        if (centre)
            applyCentre();
    }

    const int m = modeNow();
    // Sets the caption and the property copy together, so that buttonHtml returns what is shown.
    auto set = [this](int i, const QString& html) {
        setFunctionButtonText(i, html);
        if (QPushButton* b = functionButton(i))
            b->setProperty("html", html);
    };
    set(0, QString::fromLatin1(kPageButton).arg(page + 1));
    if (page == 0) {
        set(1, t1(QStringLiteral("MODE"), VNModem::modeName(m)));
        const QString centre = m == 2 ? QString::number(wparam("cwtone").toInt())
                                      : QString::number(double(engine ? engine->fc.load() : 1000.0f), 'g');
        set(2, t1(QStringLiteral("FC/TONE"), QStringLiteral("%1").arg(centre, 10)));
        if (m == 2)
            set(3, QString::fromLatin1(kT1Wpm).arg(QStringLiteral("RATE/SPEED")).arg(wparam("ks").toInt()));
        else if (m == 0)
            set(3, t1(QStringLiteral("RATE/SPEED"), paramAdmin->paramItem(kW, "pskrate").valueForDisp()));
        else
            set(3, QString::fromLatin1(kT1Bps).arg(QStringLiteral("RATE/SPEED")).arg(double(rtty_rate_cache)));
        set(4, fifthButtonText(m));
    } else {
        set(1, t1(QStringLiteral("AFC"), paramAdmin->paramItem(kW, "modemafc").valueForDisp()));
        set(2, t1(QStringLiteral("SQL"), QString::number(wparam("modemsql").toInt())));
        set(3, QString::fromLatin1(kClear));
        set(4, QString::fromLatin1(kExit));
    }
}

// A newline counts only when it comes as a text of its own; inside a longer text it would be
// inserted without resetting the line buffer.
void DialogModem::putDispChar(const QString& text)
{
    if (!rx_view)
        return;
    // Moving the cursor takes the format found there: keep the colour set
    // for what is shown now (green received, red sent).
    const QColor colour = rx_view->textColor();
    rx_view->moveCursor(QTextCursor::End);
    rx_view->setTextColor(colour);
    if (text == QLatin1String("\n")) {
        line_buffer.clear();
        rx_view->insertPlainText(text);
    } else {
        line_buffer += text;
        rx_view->insertPlainText(text);
        // The view does not wrap, so a line is ended here once its measured width comes within 50
        // pixels of the view's: at 780 wide it breaks from 730 on.
        if (font_metrics && font_metrics->boundingRect(line_buffer).width() >= rx_view->width() - 50) {
            line_buffer.clear();
            rx_view->insertPlainText(QStringLiteral("\n"));
        }
    }
    rx_view->verticalScrollBar()->setValue(rx_view->verticalScrollBar()->maximum());
}

// True does not promise that anything was sent: an empty text, no engine, a CW message still
// running or an unknown mode also give true. False is kept for an air grant that was refused or
// lost.
bool DialogModem::postMessage(const QString& text)
{
    qDebug() << "postMessage" << text;
    if (text.isEmpty() || !engine)
        return true;
    const int m = engine->mode.load();
    if (m == 2 && morse_busy)
        return true;
    // The message asks the owner of the air before anything goes out: on
    // another source's transmission it stops here, says why and neither
    // plays nor keys nor shows anything as sent.
    // The grant is held from here to the message's end: another source
    // asking meanwhile is refused, and a board loss takes it back.
    const bool morse = m == 2;
    if (m != 0 && m != 1 && !morse)
        return true;
    if (paramAdmin) {
        // This panel's earlier grant goes first, so it is not still held when the new one is asked
        // for.
        tx_grant.release();
        VAirGuard::Grant grant =
            paramAdmin->airGuard.acquire(morse ? VAirGuard::Morse : VAirGuard::Message,
                                         morse ? "CW message" : "modem message",
                                         [this](VAirGuard::Refusal why) { grantTakenBack(why); });
        if (!grant) {
            tx_report = VTransmitKeyRule::refusalText(grant.refusal());
            return false;
        }
        tx_grant = std::move(grant);
    }
    if (m == 0 || m == 1) {
        // The text is stored again because callers other than the tick can come here, and the sent
        // characters are cut from tx_message. Clearing the base keeps them hidden until this
        // message's own key-on.
        tx_shown = 0;
        tx_message = text;
        key_on_base = kNoKeyOn;
        if (!engine->modRunning()) {
            // No transmit thread (the playback device did not open): no
            // one would ever end the transmission, so it never starts.
            qCWarning(logAudio) << "modem: no playback, message not sent";
            tx_grant.release();
            reportTxStopped();
            // Not a refusal: the tick moves to state 2, finds nothing transmitting and closes the
            // line in the usual way.
            return true;
        }
        tx_report.clear();
        engine->startMessage();
        if (m == 0) {
            engine->psk_mod->slot_modMsgReceiver(text);
        } else {
            // One byte per character keeps the modulator's sent counter in step with positions in
            // tx_message.
            const QByteArray l1 = text.toLatin1();
            rtty_mod_post_message(engine->rtty_mod, l1.constData(), l1.size());
        }
        // Raised last, when the modulator already has the text, since the tick keys the
        // transmitter on this flag.
        engine->transmitting = true;
        return true;
    }
    tx_report.clear();
    // Made before the grant's last look: a take-back from here on stops it
    // with every live sender, one that came before leaves it unstarted.
    auto* sender = new MorseSender;
    if (paramAdmin && !tx_grant.held()) {
        delete sender;
        tx_report = VTransmitKeyRule::endedText(tx_grant.refusal());
        tx_grant.release();
        return false;
    }
    auto* thread = new QThread;
    sender->moveToThread(thread);
    // The teardown is a chain: the sender's finish ends the thread's loop, the ended thread
    // deletes the sender, the sender's destruction deletes the thread object, and that tells the
    // panel. So slot_morseSendFinish runs on the panel's thread after the sender is gone.
    connect(sender, &MorseSender::sig_finish, thread, &QThread::quit);
    connect(thread, &QThread::finished, sender, &QObject::deleteLater);
    connect(sender, &QObject::destroyed, thread, &QObject::deleteLater);
    connect(thread, &QObject::destroyed, this, &DialogModem::slot_morseSendFinish);
    connect(this, &DialogModem::sig_startMorseSend, sender, &MorseSender::slot_worker);
    connect(sender, &MorseSender::sig_failed, this, &DialogModem::slot_morseFailed);
    // Receive gain stays at zero while the sender keys; slot_morseSendFinish puts it back to 1.
    engine->rx_gain = 0.0f;
    morse_busy = 1;
    // The limits also keep the division below away from zero. One dot lasts 1200 / ks milliseconds
    // in whole numbers: 20 WPM gives 60 ms, 7 WPM gives 171 ms.
    const int ks = std::min(std::max(wparam("ks").toInt(), 5), 50);
    sender->unit_ms = 1200 / ks;
    morse_thread = thread;
    morse_sender = sender->id();
    thread->start(QThread::InheritPriority);
    emit sig_startMorseSend(text);
    // One message per sender: later messages get their own.
    disconnect(this, &DialogModem::sig_startMorseSend, sender, &MorseSender::slot_worker);
    return true;
}

// With a base of 4 the count must reach 5 before text is shown as sent. Without a counter the
// key-on itself is enough.
bool DialogModem::keyOnOnBoard() const
{
    if (key_on_base == kNoKeyOn)
        return false;
    return !key_on_count || key_on_count() > key_on_base;
}

void DialogModem::grantTakenBack(VAirGuard::Refusal why)
{
    // Un-keyed here, whatever the panel's thread is doing: the CW sender
    // lets its line go, and the board's request for the message ends.
    MorseSender::stopAll();
    if (tx_end_hook)
        tx_end_hook();
    // Queued even on the panel's own thread, so the message's end never runs inside the call that
    // took the grant back, and the widgets are touched on their own thread only.
    QMetaObject::invokeMethod(this, [this, why] { endTakenBack(why); }, Qt::QueuedConnection);
}

// Leaves tx_state alone: the tick closes the line once the engine no longer transmits, or after
// the sender's end has set state 3.
void DialogModem::endTakenBack(VAirGuard::Refusal why)
{
    tx_grant.release();
    tx_report = VTransmitKeyRule::endedText(why);
    qDebug().noquote() << "modem: message ended:" << tx_report;
    stopMorseSender();
    if (engine && engine->transmitting.load())
        engine->stopTransmission();
}

void DialogModem::stopMorseSender()
{
    // By its id: the sender deletes itself on its own thread as it
    // finishes, and may be going now.
    MorseSender::stop(morse_sender);
}

void DialogModem::reportTxStopped()
{
    tx_report = tr("No audio, transmission stopped");
    qDebug().noquote() << "modem:" << tx_report;
}

QString DialogModem::withReport(const QString& title) const
{
    return tx_report.isEmpty() ? title : title + QStringLiteral(", ") + tx_report;
}

// Only prints the reason on a line of its own; the state is wound up by slot_morseSendFinish when
// the thread goes.
void DialogModem::slot_morseFailed(const QString& reason)
{
    qWarning() << "morse sender failed:" << reason;
    putDispChar(QStringLiteral("\n"));
    putDispChar(QStringLiteral("[CW: %1]").arg(reason));
    putDispChar(QStringLiteral("\n"));
}

void DialogModem::slot_morseSendFinish()
{
    qDebug() << "morse send finished";
    if (engine)
        engine->rx_gain = 1.0f;
    morse_busy = 0;
    // Its thread ends after it: the sender has gone.
    morse_sender = 0;
    // CW never raises trx in the tick, so state 3 makes the next tick close the line and return to
    // the receive colour.
    tx_state = 3;
    // The air is free once the sender let its line go.
    tx_grant.release();
}

void DialogModem::updateMode()
{
    if (!scope || !engine)
        return;
    const float tone = engine->tone.load();
    if (engine->mode.load() == 1) {
        scope->setMarkerStyle(QStringLiteral("marker2"), 1);
        // The two RTTY tones lie half the shift to either side of the centre: a tone of 1000 with
        // a shift of 170 puts the markers at 915 and 1085.
        scope->setMarkerFc(QStringLiteral("marker1"), tone - rtty_shift_cache / 2);
        scope->setMarkerFc(QStringLiteral("marker2"), tone + rtty_shift_cache / 2);
    } else {
        scope->setMarkerFc(QStringLiteral("marker1"), tone);
        scope->setMarkerStyle(QStringLiteral("marker2"), 0);
    }
}

void DialogModem::slot_updateStatus()
{
    if (!engine)
        return;
    const int m = engine->mode.load();
    // CW is left out because its sender does the keying. The value is read before anything is
    // posted below, so a new message is keyed on a later tick, not on this one.
    const uint8_t trx = (m != 2 && engine->transmitting.load()) ? 1 : 0;
    // The engine ended a message whose audio did not flow.
    const unsigned failures = engine->playback_failures.load();
    if (failures != failures_seen) {
        failures_seen = failures;
        reportTxStopped();
    }

    // The newline goes in before the colour changes back, so received text starts on a fresh line
    // in green.
    auto finishTx = [this] {
        tx_state = 0;
        putDispChar(QStringLiteral("\n"));
        rx_view->setTextColor(Qt::green);
    };
    if (tx_state == 1) {
        // Sent text starts its own line if received characters stand on the current one.
        if (line_has_rx) {
            line_has_rx = 0;
            putDispChar(QStringLiteral("\n"));
        }
        rx_view->setTextColor(Qt::red);
        if (postMessage(tx_message)) {
            tx_state = 2;
        } else {
            // Refused: the message stops before it began.
            tx_state = 0;
            rx_view->setTextColor(Qt::green);
        }
    } else if (tx_state == 2 && trx) {
        tx_state = 3;
    } else if (tx_state == 2 && m != 2 && !morse_busy && !engine->transmitting.load()) {
        // The message went out between two ticks (or the device failed):
        // finish as if it had been seen on the air.
        finishTx();
    } else if (tx_state == 3 && !trx) {
        finishTx();
    }

    if (trx && !trx_sent) {
        // The message may have ended since the look above: its end was
        // posted by the engine's thread, and a key-on now would come after
        // it. Keyed only while it still goes out, on its own grant.
        if ((!paramAdmin || tx_grant.held()) && engine->keyWhileTransmitting([this] {
                // Read before the signal goes out: taken afterwards, the count could already
                // include this key-on, and keyOnOnBoard would go on waiting for another.
                key_on_base = key_on_count ? key_on_count() : 0;
                emit sig_setTrxStatus(1);
            }))
            trx_sent = 1;
    } else if (!trx && trx_sent) {
        // trx_sent remembers the last state signalled, so each change is emitted once and not on
        // every tick.
        trx_sent = 0;
        emit sig_setTrxStatus(0);
    }
    // A modem message's end is its grant's: the air is free for the next
    // source (a CW message's ends with its sender).
    if (m != 2 && tx_state == 0 && !trx_sent && !engine->transmitting.load())
        tx_grant.release();

    // Receiving is polled only while no message is pending or going out, and a tick takes at most
    // one character.
    if (!engine->transmitting.load() && tx_state == 0) {
        char c = 0;
        int got = 0;
        if (m == 0)
            got = engine->psk_dem->getSingleChar(&c);
        else if (m == 1)
            got = rtty_getchar(engine->rtty_dem, &c);
        else if (m == 2)
            got = engine->cwDecoder()->getChar(&c);
        const int v = static_cast<unsigned char>(c);
        // The character has left the decoder by now, so what arrives under a closed squelch is
        // dropped and not shown late. A line feed appears as an arrow sign instead of breaking the
        // line.
        if (got && v >= 1 && v <= 126 && !engine->squelch_closed.load()) {
            putDispChar(v == 10 ? QString(QChar(0x21B2)) : QString(QChar::fromLatin1(c)));
            line_has_rx = 1;
        }
        tx_shown = 0;
    } else {
        // CW has no counter here and gives 0, so its text is not echoed as sent.
        const int sent = m == 0 ? engine->psk_mod->sent_count.load()
                         : m == 1 ? rtty_mod_get_sent_counter(engine->rtty_mod)
                                  : 0;
        // Sent only from its key-on being on the board: a key-on that never
        // got there shows nothing as sent.
        if (sent > 0 && sent != tx_shown && sent <= tx_message.size() && keyOnOnBoard()) {
            // With 3 characters shown and 5 sent, the two at positions 3 and 4 are added. A count
            // that fell back shows nothing and just becomes the new start.
            if (sent > tx_shown)
                putDispChar(tx_message.mid(tx_shown, sent - tx_shown));
            tx_shown = sent;
        }
    }

    if (m == 2) {
        setPanelTitle(withReport(QStringLiteral(" MODEM: %1, RSSI:%2, WPM:%3")
                                     .arg(VNModem::modeName(m))
                                     .arg(int(engine->cwDecoder()->rssi()), 3)
                                     .arg(engine->cwDecoder()->wpm())));
        if (profile.cw_threshold) {
            cw_button_text = QString::fromLatin1(kT1Two)
                                 .arg(QStringLiteral("CW THRES"))
                                 .arg(int(engine->cwDecoder()->level()))
                                 .arg(cw_threshold);
            // The level changes from tick to tick, so the button is redrawn here without waiting
            // for updateButtons, but only while the first normal page is up.
            if (page == 0 && !macro_page) {
                setFunctionButtonText(4, cw_button_text);
                if (QPushButton* b = functionButton(4))
                    b->setProperty("html", cw_button_text);
            }
            engine->cwDecoder()->setThresholdLevel(unsigned(cw_threshold));
        }
    } else {
        setPanelTitle(withReport(
            QStringLiteral(" MODEM: %1, RSSI:%2").arg(VNModem::modeName(m)).arg(int(engine->level.load()), 3)));
    }
    updateMode();
}
