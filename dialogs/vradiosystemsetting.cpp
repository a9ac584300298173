/*
 * Builds a grid of entry buttons and runs the opener that belongs to the clicked one. matchEntry()
 * reduces the button's text to an English word, and that word finds the opener in a table filled
 * from outside, so the table must be set before the first click but not before createMenu(). The
 * wheel moves the selection, and Enter clicks the selected button, so key and touch end in the
 * same slot.
 */
#include "vradiosystemsetting.h"

#include "dialogsystemstyle.h"
#include "vwindowfocus.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>

namespace {

constexpr int kColumns = 5;

// One entry in both languages; the English word is also the key into the opener table.
struct entry_words_t
{
    const char* english;
    const char* chinese;
};

// Tested in this order: "SYSTEM\nINFO" must not match an earlier word, and
// "远程控制\n(WFSERVER)" is found by its English word first.
const entry_words_t kEntryWords[] = {
    {"TIME", "时间设置"},   {"UPGRADE", "固件升级"},  {"RESET", "工厂复位"},     {"INFO", "系统信息"},
    {"WLAN", "无线网络"},   {"BLUETOOTH", "蓝牙"},    {"WFSERVER", "远程控制"}, {"LANGUAGE", "语言设置"},
};

} // namespace

VRadioSystemSetting::VRadioSystemSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
    , parentWindow(parent)
{
    applySystemDialogTitle(this, titleLabel, tr(" SYSTEM SETTING"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    menuArea = new QFrame(this);
    gridLayout = new QGridLayout(menuArea);
    gridLayout->setContentsMargins(3, 3, 3, 3);
    gridLayout->setSpacing(3);
    // This QRect is made of two inclusive corner points, not a point and a size: the area ends at
    // x = w - 5 and y = h - 58, which keeps the strip below it free.
    menuArea->setGeometry(QRect(QPoint(margin, titleLabel->height() + 6), QPoint(w - 5, h - 58)));
    exitButton = 5;
}

VRadioSystemSetting::~VRadioSystemSetting() = default;

void VRadioSystemSetting::createMenu(const QStringList& entries)
{
    // An empty list hides the area and leaves the buttons of an earlier menu as they are.
    if (entries.isEmpty()) {
        menuArea->hide();
        return;
    }
    cleanMenuButtons();
    for (int i = 0; i < entries.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::asprintf("PushButton_%02d", i));
        button->setText(entries.at(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::StrongFocus);
        // Entries fill the grid row by row: entry 7 goes to row 1, column 2. Adding the button
        // also moves it under menuArea, so it is hidden together with the area.
        gridLayout->addWidget(button, i / kColumns, i % kColumns);
        menuButtons.append(button);
        connect(button, &QPushButton::clicked, this, &VRadioSystemSetting::slot_menuButtonClicked);
    }
}

void VRadioSystemSetting::cleanMenuButtons()
{
    // takeAt() hands the layout item to the caller, who has to delete it. That does not delete the
    // button, so the buttons are deleted from their own list below.
    while (QLayoutItem* item = gridLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            gridLayout->removeWidget(w);
        delete item;
    }
    qDeleteAll(menuButtons);
    menuButtons.clear();
}

void VRadioSystemSetting::setWifiDevice(NetworkManager::WirelessDevice* device)
{
    wirelessDevice = device;
}

void VRadioSystemSetting::setOpeners(const QMap<QString, Opener>& openers)
{
    entryOpeners = openers;
}

void VRadioSystemSetting::setOpener(const QString& word, const Opener& opener)
{
    entryOpeners.insert(word, opener);
}

// Case is ignored, and a Chinese label also yields the English word, so the opener table needs a
// single key for both languages.
QString VRadioSystemSetting::matchEntry(const QString& text)
{
    for (const entry_words_t& e : kEntryWords) {
        if (text.contains(QString::fromLatin1(e.english), Qt::CaseInsensitive)
            || text.contains(QString::fromUtf8(e.chinese), Qt::CaseInsensitive))
            return QString::fromLatin1(e.english);
    }
    return QString();
}

void VRadioSystemSetting::slot_menuButtonClicked(bool)
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QString text = button->text();
    qDebug().noquote() << text;
    const QString word = matchEntry(text);
    if (word.isEmpty())
        return;
    // An unknown word yields an empty function, which tests false. The local copy keeps a running
    // opener intact even if the table is changed meanwhile.
    const Opener opener = entryOpeners.value(word);
    if (!opener) {
        qDebug().noquote() << "[DEBUG] system menu: nothing behind" << word;
        return;
    }
    // The menu may be destroyed while the opener runs. The guarded pointer is null then, and no
    // member is touched afterwards.
    QPointer<VRadioSystemSetting> self(this);
    opener(this);
    if (self)
        VWindowFocus::restore(this, menuButtons.value(selected));
}

void VRadioSystemSetting::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // A step without a vertical part is taken from the horizontal angle.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (menuButtons.isEmpty() || delta == 0)
        return;
    // A positive step moves towards the first entry. With 8 entries and entry 6 selected, a step
    // of -3 gives 9, which is past the end and selects entry 0, not 1.
    int next = selected - delta;
    // Past either end the selection jumps to the other end, whatever the rest.
    if (next < 0)
        next = menuButtons.size() - 1;
    else if (next >= menuButtons.size())
        next = 0;
    if (next != selected) {
        selected = next;
        menuButtons.at(selected)->setFocus(Qt::OtherFocusReason);
    }
}

void VRadioSystemSetting::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Enter) {
        // value() gives null for an index outside the list, so Enter does nothing in an empty
        // menu.
        if (QPushButton* button = menuButtons.value(selected))
            if (!button->isDown())
                button->setDown(true);
        return;
    }
    VPanel::keyPressEvent(event);
}

void VRadioSystemSetting::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Enter) {
        // A held key also produces repeated release events. Without this test each of them would
        // click and open the entry again.
        if (event->isAutoRepeat())
            return;
        if (QPushButton* button = menuButtons.value(selected)) {
            button->setDown(false);
            button->click();
        }
        return;
    }
    VPanel::keyReleaseEvent(event);
}
