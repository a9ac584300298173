#include "dialogtimesetting.h"

#include "dialogexecutecmd.h"
#include "vclockcheck.h"
#include "vcommandqueue.h"
#include "vnmisc.h"
#include "vpressedkeys.h"
#include "vvirtualkeyboard.h"

#include "ui_dialogtimesetting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

namespace {

enum { Year, Month, Day, Hour, Minute, Offset };

constexpr int kNtpLingerTicks = 20;

} // namespace

DialogTimeSetting::DialogTimeSetting(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DialogTimeSetting)
    , selectedStyle(QStringLiteral("QLabel{border:1px solid white;border-radius:3px;color:rgb(0,255,0);"
                                   "background:black;}QLabel:focus{border:3px dotted rgb(255,127,0);}"))
    , normalStyle(QStringLiteral("QLabel{border:1px solid white;border-radius:3px;color:white;"
                                 "background:rgb(0,32,64);}QLabel:focus{border:3px dotted rgb(255,127,0);}"))
{
    // No release goes on from here, not even one whose press came elsewhere.
    VPressedKeys::guard(this, VPressedKeys::Dropped);
    ui->setupUi(this);
    move(0, 0);
    resize(800, 480);

    ui->labelTitle->setText(tr(" TIME SETTING"));
    ui->labelTitle->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Bold));
    ui->labelTitle->setStyleSheet(
        QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(0,0,255);}"));
    ui->labelTitle->setGeometry(3, 0, width() - 6, 28);

    dateNotice = new QLabel(this);
    dateNotice->setObjectName(QStringLiteral("labelDateNotice"));
    dateNotice->setGeometry(10, 40, width() - 20, 36);
    dateNotice->setWordWrap(true);
    dateNotice->setAlignment(Qt::AlignCenter);
    dateNotice->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11, QFont::Bold));
    dateNotice->setStyleSheet(QStringLiteral("QLabel{border:0px;color:rgb(255,127,0);background:transparent;}"));
    dateNotice->hide();

    labels = {ui->labelYear, ui->labelMouth, ui->labelDay, ui->labelHour, ui->labelMinute, ui->labelUTCOffset};
    for (QPushButton* b : {ui->pushButtonUpdate, ui->pushButtonCancel, ui->pushButtonOk})
        b->setFocusPolicy(Qt::NoFocus);

    QDateTime now = vnmisc_clock_now();
    const QString tz = qEnvironmentVariable("TZ");
    if (!tz.isEmpty()) {
        QString rest = tz;
        rest.remove(QStringLiteral("Etc/GMT"));
        const int hours = utcOffsetFromTz(tz, 0);
        qDebug().noquote() << "TZ" << rest << "utc offset" << hours;
        now.setOffsetFromUtc(hours * 3600);
    }
    showClock(now);
    ui->labelYear->setFocus(Qt::OtherFocusReason);
    selectLabel(-1);
    ui->lineEditNtpServer1->installEventFilter(this);
    ui->lineEditNtpServer2->installEventFilter(this);

    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogTimeSetting::accept);
    connect(ui->pushButtonUpdate, &QPushButton::clicked, this, &DialogTimeSetting::slot_OnUpdateButtonClick);
}

DialogTimeSetting::~DialogTimeSetting()
{
    delete ui;
}

int DialogTimeSetting::utcOffsetFromTz(const QString& tz, int localHours)
{
    if (tz.isEmpty())
        return localHours;
    QString rest = tz;
    rest.remove(QStringLiteral("Etc/GMT"));
    bool ok = false;
    int e = rest.toInt(&ok, 10);
    if (!ok)
        e = 0;
    // Etc/GMT zones carry the opposite sign; out of range wraps as the knob does.
    if (e < -14)
        return -12;
    if (e >= 13)
        return 14;
    return -e;
}

QString DialogTimeSetting::ntpServer(int i) const
{
    return (i == 0 ? ui->lineEditNtpServer1 : ui->lineEditNtpServer2)->text();
}

void DialogTimeSetting::setNtpServer(int i, const QString& text)
{
    (i == 0 ? ui->lineEditNtpServer1 : ui->lineEditNtpServer2)->setText(text);
}

QWidget* DialogTimeSetting::form(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void DialogTimeSetting::setDisplayDate(const QDateTime& date)
{
    display = date;
    showDisplayDate();
}

void DialogTimeSetting::showClock(const QDateTime& now)
{
    setDisplayDate(now);
    clockTexts = shownTexts();
}

QStringList DialogTimeSetting::shownTexts() const
{
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    return texts;
}

void DialogTimeSetting::showDisplayDate()
{
    const QStringList parts = display.toString(QStringLiteral("yyyy,MM,dd,HH,mm,ss")).split(QLatin1Char(','));
    for (int i = Year; i <= Minute && i < parts.size(); ++i)
        labels.at(i)->setText(parts.at(i));
    ui->labelUTCOffset->setText(QString::asprintf("%+2d", display.offsetFromUtc() / 3600));
    showDateNotice();
}

bool DialogTimeSetting::dateOutOfRange() const
{
    return display.date() < vclock_first_date() || display.date() > vclock_last_date();
}

void DialogTimeSetting::showDateNotice()
{
    // A clock the date cells cannot hold (a flat real-time clock reads
    // 1970) is shown as it reads; OK leaves that date alone, so the
    // operator is told to set it.
    dateNotice->setVisible(dateOutOfRange());
    dateNotice->setText(tr("The clock's date %1 is outside %2 to %3: set the date, OK does not write this one")
                            .arg(display.date().toString(QStringLiteral("yyyy-MM-dd")),
                                 QString::number(vclock_first_date().year()),
                                 QString::number(vclock_last_date().year())));
}

void DialogTimeSetting::selectLabel(int index)
{
    selected = index;
    for (int i = 0; i < labels.size(); ++i)
        labels.at(i)->setStyleSheet(i == selected ? selectedStyle : normalStyle);
}

void DialogTimeSetting::changeSelected(int delta)
{
    QDate date = display.date();
    int hour = ui->labelHour->text().toInt();
    int minute = ui->labelMinute->text().toInt();
    int offset = display.offsetFromUtc() / 3600;
    switch (selected) {
    case Year:
        date = date.addYears(-delta);
        break;
    case Month:
        date = date.addMonths(-delta);
        break;
    case Day:
        date = date.addDays(-delta);
        break;
    case Hour:
        hour -= delta;
        if (hour > 23)
            hour = 0;
        else if (hour < 0)
            hour = 23;
        break;
    case Minute:
        minute -= delta;
        if (minute > 59)
            minute = 0;
        else if (minute < 0)
            minute = 59;
        break;
    case Offset:
        offset -= delta;
        if (offset > 14)
            offset = -12;
        else if (offset < -12)
            offset = 14;
        break;
    default:
        return;
    }
    // The date cells stop at the days the clock's own check takes; a clock
    // outside them (a flat real-time clock) comes back at the nearest one
    // once the operator turns a date cell. Another cell turned leaves the
    // date as the clock reads it, in range or not.
    const bool dateTurned = selected == Year || selected == Month || selected == Day;
    const QDate first = vclock_first_date();
    const QDate last = vclock_last_date();
    if (dateTurned && (date < first || date > last)) {
        const QDate shown = display.date();
        date = shown >= first && shown <= last ? shown : qBound(first, date, last);
    }
    setDisplayDate(QDateTime(date, QTime(hour, minute, 0), Qt::OffsetFromUTC, offset * 3600));
}

QPushButton* DialogTimeSetting::functionButton(int key) const
{
    switch (key) {
    case Qt::Key_F1:
        return ui->pushButtonUpdate;
    case Qt::Key_F4:
        return ui->pushButtonCancel;
    case Qt::Key_F5:
        return ui->pushButtonOk;
    default:
        return nullptr;
    }
}

void DialogTimeSetting::keyPressEvent(QKeyEvent* event)
{
    // Every other key does nothing here (Escape included).
    QPushButton* button = functionButton(event->key());
    if (button && button->isEnabled() && !button->isDown())
        button->setDown(true);
}

void DialogTimeSetting::keyReleaseEvent(QKeyEvent* event)
{
    QPushButton* button = functionButton(event->key());
    switch (event->key()) {
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F5:
        break;
    case Qt::Key_Enter: {
        QWidget* focus = focusWidget();
        if (focus == ui->lineEditNtpServer1 || focus == ui->lineEditNtpServer2) {
            openKeyboard(focus);
        } else if (selected < 0) {
            selectLabel(labels.indexOf(qobject_cast<QLabel*>(focus)));
        } else {
            selectLabel(-1);
        }
        return;
    }
    default:
        return;
    }
    if (!button->isEnabled())
        return;
    button->setDown(false);
    button->click();
}

void DialogTimeSetting::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    if (selected < 0) {
        // Turning up walks the fields backwards, as Shift+Tab does.
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab,
                                                        delta >= 1 ? Qt::ShiftModifier : Qt::NoModifier));
        return;
    }
    changeSelected(delta);
}

bool DialogTimeSetting::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn
        && (watched == ui->lineEditNtpServer1 || watched == ui->lineEditNtpServer2)) {
        // The knob moves the focus as Tab does, and a line edit reached by
        // Tab selects its whole text: the keyboard's first key would then
        // replace the server name. The field takes the focus as usual, then
        // the cursor goes to the end with nothing selected.
        auto* edit = static_cast<QLineEdit*>(watched);
        static_cast<QObject*>(edit)->event(event);
        edit->deselect();
        edit->end(false);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogTimeSetting::openKeyboard(QWidget* field)
{
    auto* edit = qobject_cast<QLineEdit*>(field);
    // The keyboard types at the field's cursor; a selection would be replaced.
    edit->deselect();
    VVirtualKeyboard::typeInto(this, edit, VVirtualKeyboard::Alphabet);
}

void DialogTimeSetting::slot_OnUpdateButtonClick(bool)
{
    const QString server1 = ntpServer(0);
    const QString server2 = ntpServer(1);
    if (server1.isEmpty() && server2.isEmpty())
        return;
    vnmisc_ntp_update({server1, server2}, this);
    // The box shows while the update waits behind the clock work asked for
    // before it and while it runs.
    auto* box = new DialogExecuteCmd(this);
    box->queue = VCommandQueue::clock();
    box->execCommand(kNtpLingerTicks, QString());
    const bool exit = box->exitPressed();
    box->deleteLater();
    if (exit) {
        // Called off: what has not started is dropped, and the panel closes
        // without setting the date.
        VCommandQueue::clock()->cancel(this);
        close();
        return;
    }
    showClock(vnmisc_clock_now());
}

void DialogTimeSetting::accept()
{
    // Only what the operator changed is written; the rest of the clock is
    // kept as it reads when the write's turn comes. The panel shows the
    // clock as it was read; clock work asked for before (a CAT client's
    // date, time or zone) may still wait in the clock's queue, and writing
    // the values read back behind it would undo it.
    const QStringList shown = shownTexts();
    const auto changed = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (shown.value(i) != clockTexts.value(i))
                return true;
        return false;
    };

    std::optional<int> offset;
    if (changed(Offset, Offset)) {
        bool ok = false;
        const int hours = ui->labelUTCOffset->text().toInt(&ok, 10);
        if (!ok)
            qDebug() << "ERROR:" << "can't get utc offset";
        else if (hours < -12 || hours > 14)
            qDebug() << "ERROR:" << "invalid utc offset," << -hours;
        else
            offset = hours;   // a profile that cannot take it is logged; the date is set anyway
    }

    // The date and time as shown, in the dialog's own offset (the zone above
    // is in force by the time the date runs).
    const QDate date = changed(Year, Day) ? display.date() : QDate();
    if (!date.isValid() && dateOutOfRange())
        qDebug().noquote() << "TIME SETTING: the date" << display.date().toString(QStringLiteral("yyyy-MM-dd"))
                           << "is out of range and not written";
    const QTime time = changed(Hour, Minute) ? display.time() : QTime();
    if (!vnmisc_correct_clock(date, time, offset))
        qDebug() << "TIME SETTING: date and time unchanged, the clock is left as it is";
    QDialog::accept();
}
