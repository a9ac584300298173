// The older WLAN panel's construction, form and keys.
#include "wlanpanel.h"

#include "htmldelegate.h"
#include "vparamadmin.h"
#include "wlanform.h"
#include "wlaninfoex.h"

#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

namespace kr530 {

namespace {

const QString kWparam = QStringLiteral("wparam");
const char* const kSwitchNames[] = {"WIFI Switch", "Auto Connect", "DHCP"};
// The order is the field index used by field(), by the validator range in buildPanel and by the
// value list in slot_listViewChanged. Moving a name means changing all of them.
const char* const kFieldNames[] = {"Password", "IP Address", "Gate Way", "DNS Server1", "DNS Server2",
                                   "Network Prefix"};
constexpr int kSwitchCount = 3;
constexpr int kFieldCount = 6;
// One focus index covers the whole form: 0 to 2 are the switches and 3 to 8 the fields, so the
// password has focus index 3.
constexpr int kFocusCount = kSwitchCount + kFieldCount;
constexpr int kPassword = 0;

bool isFunctionKey(int key)
{
    // Relies on Qt numbering F1 to F5 in sequence.
    return key >= Qt::Key_F1 && key <= Qt::Key_F5;
}

QLabel* formLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
    label->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    label->setFocusPolicy(Qt::NoFocus);
    label->setObjectName(text);
    return label;
}

} // namespace

DialogWLanSetting::DialogWLanSetting(QWidget* parent, VParamAdmin* store, int x, int y, int width, int height)
    : VPanel(parent, store, x, y, width, height)
{
    wlanform::styleTitle(titleLabel);
    setPanelTitle(QStringLiteral(" WLAN SETTING"));
    setObjectName(titleLabel->text());
    apModel = new QStandardItemModel(this);
    monitorTimer = new QTimer(this);
    monitorTimer->setInterval(500);
    connect(monitorTimer, &QTimer::timeout, this, &DialogWLanSetting::slot_wifiMonitor);
    // The timer runs from construction, while the form is made only in buildPanel. A tick can
    // therefore find the button and field lists empty.
    monitorTimer->start();
}

int DialogWLanSetting::exec()
{
    // Widgets are made at the first run, and a repeated call finds built set and changes nothing.
    // The modal loop is QDialog's own, without passing through VPanel::exec.
    buildPanel();
    return QDialog::exec();
}

void DialogWLanSetting::buildPanel()
{
    if (built)
        return;
    built = true;
    functionBarHeight = 49;
    createFunctionButtons({QStringLiteral("SCAN"), QStringLiteral("CONNECT"), QStringLiteral("EDIT"),
                           QStringLiteral("NEXT"), QStringLiteral("EXIT")});

    const QRect area = userGeometry();
    apListView = new QListView(this);
    apListView->setStyleSheet(QStringLiteral("QListView{background-color: black;}"));
    apListView->setGeometry(area.x(), area.y(), area.width() / 2, area.height());
    apListView->setModel(apModel);
    apListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    apListView->setItemDelegate(new HtmlDelegate(apListView));
    // Must come after setModel, which gives the view a new selection model. A connection made
    // earlier would be to the old one.
    connect(apListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DialogWLanSetting::slot_listViewChanged);

    formFrame = new QFrame(this);
    const int listRight = apListView->x() + apListView->width();
    // The form takes what the list leaves, so an odd width loses no pixel: of 801 the list gets
    // 400 and the form 401.
    formFrame->setGeometry(listRight, area.y(), area.width() - listRight, area.height());
    formGrid = new QGridLayout(formFrame);
    formGrid->setSpacing(6);
    formGrid->setContentsMargins(6, 3, 3, 3);

    const int lineHeight = QFontMetrics(font()).height();
    const int rowHeight = int(lineHeight * 1.2);
    for (int i = 0; i < kSwitchCount; ++i) {
        const QString name = QLatin1String(kSwitchNames[i]);
        QLabel* label = formLabel(formFrame, name);
        auto* button = new QPushButton(formFrame);
        button->setObjectName(name);
        button->setFont(QFont(QStringLiteral("FontAwesome"), 28, QFont::Normal));
        button->setMinimumHeight(lineHeight);
        button->setFixedHeight(rowHeight);
        button->setFixedWidth(55);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::StrongFocus);
        // WIFI Switch does not hold a state of its own: its click changes the stored wifien. The
        // other two are checkable and keep their state in the button.
        button->setCheckable(i != 0);
        wlanform::showSwitch(button, false);
        formGrid->addWidget(label, i, 0);
        formGrid->addWidget(button, i, 1);
        formLabels << label;
        switchButtons << button;
    }
    connect(switchButtons.at(0), &QPushButton::clicked, this, &DialogWLanSetting::slot_wifiSwitchClicked);
    connect(switchButtons.at(1), &QPushButton::clicked, this, &DialogWLanSetting::slot_autoConnectClicked);
    connect(switchButtons.at(2), &QPushButton::clicked, this, &DialogWLanSetting::slot_dhcpClicked);

    const QRegularExpression ipv4(wlanform::ipv4Pattern());
    for (int i = 0; i < kFieldCount; ++i) {
        const QString name = QLatin1String(kFieldNames[i]);
        QLabel* label = formLabel(formFrame, name);
        auto* edit = new QLineEdit(formFrame);
        edit->setObjectName(name);
        edit->setFont(font());
        edit->setMinimumHeight(lineHeight);
        edit->setFixedHeight(rowHeight);
        edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        edit->setFocusPolicy(Qt::StrongFocus);
        // Address, gateway and the two DNS servers take dotted addresses only.
        if (i >= 1 && i <= 4)
            edit->setValidator(new QRegularExpressionValidator(ipv4, edit));
        // Fields follow the three switches in the grid, in rows 3 to 8, the same numbers as their
        // focus indices.
        formGrid->addWidget(label, kSwitchCount + i, 0);
        formGrid->addWidget(edit, kSwitchCount + i, 1);
        formLabels << label;
        editFields << edit;
    }

    applyFocusIndex();
    showToggle(switchButtons.at(2), switchButtons.at(2)->isChecked());
    showToggle(switchButtons.at(1), switchButtons.at(1)->isChecked());
}

QLineEdit* DialogWLanSetting::field(int index) const
{
    // value() gives null for an index outside the list, also before the form is built, so callers
    // test the result.
    return editFields.value(index);
}

int DialogWLanSetting::wifiEnable() const
{
    // Without a store the WLAN counts as switched off.
    return paramAdmin ? paramAdmin->paramItem(kWparam, QStringLiteral("wifien")).value.toInt() : 0;
}

void DialogWLanSetting::showToggle(QPushButton* button, bool on)
{
    wlanform::showSwitch(button, on);
}

void DialogWLanSetting::applyFocusIndex()
{
    // Index 4, for example, is past the three switches and so becomes field 1, the IP address.
    if (focusIndex < kSwitchCount) {
        if (QPushButton* b = switchButtons.value(focusIndex))
            b->setFocus(Qt::OtherFocusReason);
    } else if (QLineEdit* f = field(focusIndex - kSwitchCount)) {
        f->setFocus(Qt::OtherFocusReason);
    }
    // The password shows while it is edited, and is hidden otherwise.
    if (QLineEdit* password = field(kPassword))
        password->setEchoMode(focusIndex == kSwitchCount + kPassword ? QLineEdit::Normal
                                                                     : QLineEdit::PasswordEchoOnEdit);
}

void DialogWLanSetting::slot_wifiSwitchClicked()
{
    // Only the stored value is stepped, wrapping at its end. The button's look is not touched
    // here.
    if (paramAdmin)
        paramAdmin->modifyParamItem(kWparam, QStringLiteral("wifien"), 1, -1, vnnamespace::VRadioModifyWrap);
}

void DialogWLanSetting::slot_autoConnectClicked()
{
    // Qt has already toggled a checkable button when it emits clicked, so isChecked gives the new
    // state.
    showToggle(switchButtons.at(1), switchButtons.at(1)->isChecked());
}

void DialogWLanSetting::slot_dhcpClicked()
{
    showToggle(switchButtons.at(2), switchButtons.at(2)->isChecked());
}

void DialogWLanSetting::slot_listViewChanged(const QItemSelection& selected)
{
    // A cleared selection leaves the form as it was, with the last network's values.
    if (selected.indexes().isEmpty())
        return;
    const int row = selected.indexes().first().row();
    // The row comes from the view's model but the name from a separate list, so the row is checked
    // against that list's length before use.
    if (row < 0 || row >= listedSsids.size())
        return;
    const QString ssid = listedSsids.at(row);
    WLanInfoEx profile(this, ssid);
    // The password itself stays out of the log file.
    qDebug() << "SSID:" << ssid << "UUID:" << profile.uuid << "Password:" << profile.psk.size() << "characters"
             << "IP Address:" << profile.address << "Gate Way:" << profile.gateway << "DNS Server1:" << profile.dns1
             << "DNS Server2:" << profile.dns2 << "Nework Prefix:" << profile.prefix << "DHCP:" << profile.dhcp;
    if (switchButtons.size() == kSwitchCount) {
        // setChecked does not emit clicked, so the two toggle slots do not run. That is why the
        // switches are redrawn by hand further down.
        switchButtons.at(1)->setChecked(profile.autoConnect != 0);
        switchButtons.at(2)->setChecked(profile.dhcp != 0);
    }
    // The same order as kFieldNames, since the loop below pairs values and fields by index.
    const QString values[kFieldCount] = {profile.psk, profile.address, profile.gateway,
                                         profile.dns1, profile.dns2, profile.prefix};
    for (int i = 0; i < kFieldCount; ++i) {
        if (QLineEdit* f = field(i))
            f->setText(values[i]);
    }
    if (switchButtons.size() == kSwitchCount) {
        showToggle(switchButtons.at(2), switchButtons.at(2)->isChecked());
        showToggle(switchButtons.at(1), switchButtons.at(1)->isChecked());
    }
    // The key reads DISCONNECT only for the network the device is on now. An empty name is
    // excluded first, as it would equal an empty active name.
    const bool active = !devicePath.isEmpty() && !ssid.isEmpty() && deviceActiveSsid() == ssid;
    if (QPushButton* key = functionButton(1))
        key->setText(active ? QStringLiteral("DISCONNECT") : QStringLiteral("CONNECT"));
}

void DialogWLanSetting::slot_pushButtonClicked(bool)
{
    // The button's place in the bar selects the action. An unknown sender gives -1 and does
    // nothing.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 0:
        // This only records the request. The slot returns without scanning.
        scanState = 1;
        break;
    case 1:
        connectToAccessPoint();
        break;
    case 2:
        // EDIT acts on the control with the focus index. A switch is clicked as if by hand, so it
        // toggles and its slot runs. A field opens the on-screen keyboard, with letters for the
        // password and the IPv4 layout for all others, the network prefix included.
        if (focusIndex < kSwitchCount) {
            if (QPushButton* b = switchButtons.value(focusIndex))
                b->click();
        } else {
            const int f = focusIndex - kSwitchCount;
            wlanform::editOnKeyboard(this, field(f),
                                     f == kPassword ? VVirtualKeyboard::Alphabet : VVirtualKeyboard::IPv4);
        }
        break;
    // NEXT goes round the nine controls: from the last field, index 8, (8 + 1) % 9 leads back to
    // the first switch. While the list has the focus the index stays, and the focus returns to the
    // control it names.
    case 3:
        // With the list focused, the first NEXT returns to the form control.
        if (!apListView || !apListView->hasFocus())
            focusIndex = (focusIndex + 1) % kFocusCount;
        applyFocusIndex();
        break;
    case 4:
        close();
        break;
    default:
        break;
    }
}

// Only F1..F5 (and the hand microphone's LOCK on press) reach the panel's
// keys; the panel ignores every other key.
void DialogWLanSetting::keyPressEvent(QKeyEvent* event)
{
    // All three parts must match, so a plain L typed on a keyboard is ignored.
    const bool lock = event->key() == Qt::Key_L && event->modifiers() == Qt::KeypadModifier
        && event->text() == QLatin1String("HMIC-LOCK");
    if (isFunctionKey(event->key()) || lock)
        VPanel::keyPressEvent(event);
    else
        event->ignore();
}

void DialogWLanSetting::keyReleaseEvent(QKeyEvent* event)
{
    // The LOCK key is not let through here, so the base class sees its press but not its release.
    if (isFunctionKey(event->key()))
        VPanel::keyReleaseEvent(event);
    else
        event->ignore();
}

void DialogWLanSetting::wheelEvent(QWheelEvent* event)
{
    // The multi-function knob only (no modifiers): it moves the list.
    if (event->modifiers() == Qt::NoModifier)
        wlanform::postListStep(apListView, event->angleDelta().y());
}

void openWlanSetting(QWidget* menu, VParamAdmin* store)
{
    // The panel covers the whole menu. exec returns only when it is closed, and deleteLater then
    // leaves the deletion to the event loop, after events still under way.
    auto* panel = new DialogWLanSetting(menu, store, 0, 0, menu->width(), menu->height());
    panel->exec();
    panel->deleteLater();
}

} // namespace kr530
