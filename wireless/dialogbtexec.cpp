/*
 * Blocks the caller in a nested event loop while a 100 ms timer animates a waiting text and counts
 * down. The loop ends when the countdown runs out, when F5 is pressed or when something else
 * closes the box. The first two each set a flag for the caller to read afterwards, and the next
 * start clears both.
 */
#include "dialogbtexec.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

DialogBtExec::DialogBtExec(QWidget* parent)
    : QDialog(parent)
{
    connect(&timer, &QTimer::timeout, this, &DialogBtExec::slot_timeOut);
    resize(400, 200);
    QRect around;
    if (parent)
        around = parent->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->geometry();
    move(around.center() - rect().center());

    label = new QLabel(this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 18, QFont::Normal));
    label->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    label->resize(size());
    label->move(0, 0);

    dots << QStringLiteral("   ") << QStringLiteral(".  ") << QStringLiteral(".. ") << QStringLiteral("...");
}

DialogBtExec::~DialogBtExec()
{
    timer.stop();
}

void DialogBtExec::popUp(int seconds)
{
    timedOut = false;
    exitKey = false;
    // popUp(3) on a new box gives 30: tick 1 only leaves stage 0, ticks 2 to 31 count down to 0,
    // and tick 32 closes after 3.2 s.
    countdown = qMax(0, seconds) * 10;
    // The text shows with the box; the first tick shows the same frame.
    label->setText(tr("Please Wait") + dots.at(dotIndex));
    timer.start(100);
    exec();
    // The timer is still running here, whichever way the box was closed.
    timer.stop();
}

void DialogBtExec::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 && !event->isAutoRepeat()) {
        exitKey = true;
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString DialogBtExec::text() const
{
    return label->text();
}

void DialogBtExec::slot_timeOut()
{
    label->setText(tr("Please Wait") + dots.at(dotIndex));
    dotIndex = (dotIndex + 1) % dots.size();
    // The first tick only shows the text: with no command to run the
    // countdown starts on the next one.
    if (stage == 0) {
        stage = 2;
        return;
    }
    if (countdown == 0) {
        timedOut = true;
        close();
    }
    else
        --countdown;
}
