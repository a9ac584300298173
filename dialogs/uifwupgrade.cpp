/*
 * Lets the user pick a firmware file and has a worker on its own thread write it to the board,
 * while the dialog shows stage, percentage and result. A run passes the checks in upgradeFirmware,
 * which can still refuse it, and starts with a queued signal; progress, time count and end come
 * back as signals. During a run m_ready is false, which holds off closing and a second start.
 * Where the loader entry pauses the report line, the line is given back both on a refusal after
 * the pause and at the end.
 */
#include "uifwupgrade.h"

#include "fwloaderentry.h"
#include "uifwupgradeform.h"
#include "vpaths.h"
#include "vpressedkeys.h"
#include "xmworker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QThread>
#include <QWheelEvent>

UiFwUpgrade::UiFwUpgrade(QWidget* parent, PortSource port)
    : UiFwUpgrade(parent, FwLoaderEntry::standard(), std::move(port))
{
}

// A null entry is replaced by the standard one, so the other methods use m_entry without a test.
// The port source may stay empty, which upgradeFirmware tests.
UiFwUpgrade::UiFwUpgrade(QWidget* parent, std::shared_ptr<FwLoaderEntry> entry, PortSource port)
    : QDialog(parent)
    , ui(new Ui_UiFwUpgrade)
    , m_firmwareDir(QStringLiteral("/usr/firmware"))
    , m_model(new QStandardItemModel(this))
    , m_entry(entry ? std::move(entry) : FwLoaderEntry::standard())
    , m_port(std::move(port))
{
    // It hands on no key, so a release whose press it did not see is dropped.
    VPressedKeys::guard(this, VPressedKeys::Dropped);
    ui->setupUi(this);
    if (parent) {
        setFont(parent->font());
        setPalette(parent->palette());
    }

    const QDir dir(VPaths::map(m_firmwareDir));
    // Names match and sort without regard to case, so B.VNF is listed between a.vnf and c.vnf.
    // With no match the list stays empty, F4 then reads an empty name and starts nothing.
    const QStringList files = dir.entryList({ QStringLiteral("*.vnf") }, QDir::Files | QDir::NoSymLinks,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files)
        m_model->appendRow(new QStandardItem(f));
    ui->listView->setModel(m_model);
    ui->listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (m_model->rowCount() > 0)
        ui->listView->setCurrentIndex(m_model->index(0, 0));
    ui->progressBar->setValue(0);

    for (QPushButton* b : { ui->pushButton_F1, ui->pushButton_F2, ui->pushButton_F3, ui->pushButton_F4,
                            ui->pushButton_F5 })
        connect(b, &QPushButton::clicked, this, &UiFwUpgrade::slot_pushButtonClicked);
}

UiFwUpgrade::~UiFwUpgrade()
{
    delete ui;
}

int UiFwUpgrade::exec()
{
    ui->pushButton_F1->setText(text(QT_TR_NOOP("PREV")));
    ui->pushButton_F2->setText(text(QT_TR_NOOP("NEXT")));
    ui->pushButton_F3->setText(QString());
    ui->pushButton_F3->setEnabled(false);
    labelUpgradeButton();
    ui->pushButton_F5->setText(text(QT_TR_NOOP("QUIT")));
    return QDialog::exec();
}

void UiFwUpgrade::setTitle(const QString& state)
{
    ui->label->setText(QStringLiteral("Firmware Upgrade: ") + state);
}

// QDialog's close handling also ends up here, so F5 and closing the window have no effect until
// slot_upgradeFinished sets m_ready again.
void UiFwUpgrade::reject()
{
    if (m_ready)
        QDialog::reject();
}

void UiFwUpgrade::slot_pushButtonClicked(bool)
{
    QObject* b = sender();
    if (b == ui->pushButton_F1 || b == ui->pushButton_F2) {
        ui->listView->setFocus();
        // PREV and NEXT become arrow keys for the list, which moves its own current row and stops
        // at the ends. The event is posted, so it arrives after this slot has returned.
        QKeyEvent ev(QEvent::KeyPress, b == ui->pushButton_F1 ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
        QCoreApplication::postEvent(ui->listView, VPressedKeys::handOnCopy(ev));
    } else if (b == ui->pushButton_F4) {
        const QString name = ui->listView->currentIndex().data().toString();
        if (!name.isEmpty())
            upgradeFirmware(name);
    } else if (b == ui->pushButton_F5) {
        close();
    }
}

void UiFwUpgrade::upgradeFirmware(const QString& name)
{
    if (!m_ready)
        return;
    // The bar shows this attempt from here on, not the last run's end.
    ui->progressBar->setValue(0);
    // Only a plain name from the firmware directory.
    const QString path = VPaths::map(m_firmwareDir + QLatin1Char('/') + name);
    // The conditions are tested from left to right: a name such as "a/b.vnf" or an empty mapped
    // path ends the attempt before the file is opened.
    QFile file(path);
    if (name.contains(QLatin1Char('/')) || path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "can not open firmware file:" << name;
        return;
    }
    // Not under a kept transmission: refused before anything reaches the
    // board, and told.
    const QString refused = m_airCheck ? m_airCheck() : QString();
    if (!refused.isEmpty()) {
        qDebug() << "[INFO] firmware upgrade refused while a transmission is kept";
        setTitle(QStringLiteral("Refused"));
        showMessage(refused);
        return;
    }
    // The window's reader lets go of the line first, so the descriptor
    // asked for next stays the line's for the whole run.
    const bool pauses = m_entry->pausesReportLine();
    if (pauses)
        emit sig_uartSuspend(true);
    // Without a port source the run goes on and the worker gets -1. With one, a descriptor of 0 or
    // below counts as a closed line.
    const int fd = m_port ? m_port() : -1;
    if (m_port && fd <= 0) {
        // No worker will report an end on this path, so the pause has to be taken back here.
        if (pauses)
            emit sig_uartSuspend(false);
        qDebug() << "report line not open, no upgrade started";
        setTitle(QStringLiteral("Line Not Open"));
        showMessage(tr("The line to the baseband board is not open (unplugged, or the board restarting):\n"
                       "nothing was sent. Press F4 again once it is back."));
        return;
    }
    // Every refusal lies above this line, so a refused attempt leaves the buttons and m_ready as
    // they were.
    setButtonsEnabled(false);
    qDebug() << "open firmware file " << name << "ok.";
    // The worker gets the whole image from memory and never needs the file, which can be closed
    // before the thread starts.
    const QByteArray image = file.readAll();
    file.close();
    setTitle(QStringLiteral("Erasing Flash"));
    m_ready = false;
    m_failed = false;
    m_writing = false;
    ui->labelMessage->hide();

    auto* worker = new XMWorker(m_entry);
    auto* thread = new QThread();
    worker->moveToThread(thread);
    // The end of the run starts a chain: sig_finished quits the thread's event loop, the finished
    // thread has the worker deleted, and the destroyed worker has the thread object deleted.
    // Neither object has a parent, so a broken link here would leak them.
    connect(worker, &XMWorker::sig_finished, thread, &QThread::quit);
    connect(worker, &XMWorker::sig_finished, this, &UiFwUpgrade::slot_upgradeFinished);
    connect(worker, &XMWorker::sig_progressUpdate, this, &UiFwUpgrade::slot_updateProgress);
    connect(worker, &XMWorker::sig_timeLeft, this, &UiFwUpgrade::slot_timeLeft);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QObject::destroyed, thread, &QObject::deleteLater);
    connect(this, &UiFwUpgrade::sig_startUpgrade, worker, &XMWorker::slot_start);
    if (m_entry->pausesReportLine()) {
        // Read when the request is relayed, not when it was asked.
        const std::shared_ptr<const std::atomic_bool> entering = worker->entering();
        // With the dialog as context the lambda runs in the dialog's thread, some time after the
        // worker emitted. The flag is shared, so it can still be read if the worker is already
        // gone.
        connect(worker, &XMWorker::sig_sendCommandEx, this, [this, entering](quint32 cmd) {
            if (entering->load())
                slot_receiveCommandEx(cmd);
            else
                qDebug() << "loader entry over, late request" << Qt::hex << cmd << "dropped";
        });
    }

    thread->start();
    // The worker lives in the other thread, so this call is queued with its own copies of the
    // arguments. The disconnect that follows does not withdraw it, but keeps the next run's signal
    // from reaching this worker.
    emit sig_startUpgrade(image, fd);
    // The worker is connected for this run only.
    disconnect(this, &UiFwUpgrade::sig_startUpgrade, worker, &XMWorker::slot_start);
}

void UiFwUpgrade::slot_updateProgress(int percent)
{
    // The first percentage ends the erasing stage; from then on slot_timeLeft leaves the title
    // alone.
    m_writing = true;
    ui->progressBar->setValue(percent);
    setTitle(QStringLiteral("Writing Flash"));
}

void UiFwUpgrade::slot_timeLeft(int seconds)
{
    // A late count from the worker must not overwrite a later stage.
    if (m_ready || m_writing)
        return;
    setTitle(QStringLiteral("Erasing Flash, time-out in %1 s").arg(seconds));
}

void UiFwUpgrade::slot_upgradeFinished(int result)
{
    qDebug() << this << "finished" << result;
    // The report line goes back to the main window in either case, so that
    // its own watch sees whether the board reports again.
    if (m_entry->pausesReportLine())
        emit sig_uartSuspend(false);
    // A negative result always gives the title "Failed", but RETRY and the boot loader message
    // appear only if the entry says that a failure leaves the board in its loader.
    m_failed = result < 0 && m_entry->failureKeepsLoader();
    setTitle(result < 0 ? QStringLiteral("Failed") : QStringLiteral("Done"));
    if (m_failed) {
        // The board stays in its boot loader until an upgrade succeeds: it
        // neither receives nor reports until then.
        showMessage(tr("The board is still in its boot loader and sends no reports.\n"
                       "Repeat the upgrade: F4 RETRY."));
    }
    m_ready = true;
    setButtonsEnabled(true);
    labelUpgradeButton();
}

void UiFwUpgrade::showMessage(const QString& message)
{
    ui->labelMessage->setText(message);
    ui->labelMessage->show();
}

void UiFwUpgrade::labelUpgradeButton()
{
    ui->pushButton_F4->setText(m_failed ? text(QT_TR_NOOP("RETRY")) : text(QT_TR_NOOP("UPGRADE")));
}

QString UiFwUpgrade::text(const char* source) const
{
    // QT_TR_NOOP at the callers only marks the words for translation; the lookup happens here, at
    // run time, and is skipped for an entry that is not translated.
    return m_entry->translated() ? tr(source) : QString::fromLatin1(source);
}

void UiFwUpgrade::slot_receiveCommandEx(quint32 cmd)
{
    emit sig_sendCommand(cmd);
}

void UiFwUpgrade::setButtonsEnabled(bool on)
{
    // A disabled button ignores click() too, so this also stops the function keys, which
    // keyReleaseEvent turns into clicks.
    for (QPushButton* b : { ui->pushButton_F1, ui->pushButton_F2, ui->pushButton_F3, ui->pushButton_F4,
                            ui->pushButton_F5 })
        b->setEnabled(on);
}

void UiFwUpgrade::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() == Qt::NoModifier) {
        const int delta = event->angleDelta().y();
        if (delta != 0) {
            // One wheel event moves one row whatever its size: a delta of 120 or 240 gives one Up,
            // -120 one Down. A purely horizontal turn has a y of 0 and posts nothing.
            QKeyEvent ev(QEvent::KeyPress, delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::postEvent(ui->listView, VPressedKeys::handOnCopy(ev));
        }
    }
    event->ignore();
}

namespace {
QPushButton* buttonForKey(Ui_UiFwUpgrade* ui, const QKeyEvent* e)
{
    if (e->modifiers() != Qt::NoModifier)
        return nullptr;
    switch (e->key()) {
    case Qt::Key_F1: return ui->pushButton_F1;
    case Qt::Key_F2: return ui->pushButton_F2;
    case Qt::Key_F3: return ui->pushButton_F3;
    case Qt::Key_F4: return ui->pushButton_F4;
    case Qt::Key_F5: return ui->pushButton_F5;
    default: return nullptr;
    }
}
}

// The press only shows the button as down; the action follows on release. QDialog's own handler is
// not called, so Escape does not reject the dialog from here.
void UiFwUpgrade::keyPressEvent(QKeyEvent* event)
{
    if (QPushButton* b = buttonForKey(ui, event))
        b->setDown(true);
    event->ignore();
}

void UiFwUpgrade::keyReleaseEvent(QKeyEvent* event)
{
    if (QPushButton* b = buttonForKey(ui, event)) {
        b->setDown(false);
        b->click();
    }
    event->ignore();
}
