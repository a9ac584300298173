// The WLAN panel's construction, form and keys.
#include "dialogwlansetting.h"

#include "htmldelegate.h"
#include "wlanform.h"
#include "vpaths.h"
#include "vparamadmin.h"
#include "vpressedkeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

namespace {

const QString kWparam = QStringLiteral("wparam");


// One form row. The name is the label text, the object name and the key that isTextField(),
// buildPanel(), updateParam() and the F1 handler compare with, so renaming a row means changing
// those strings too. `focusable` also decides where cyclingSettingWidget() may stop.
struct RowSpec
{
    const char* name;
    bool isSwitch;
    bool focusable;
    bool ipv4;
};

// The form's rows in order; focus moves along it.
const RowSpec kRows[] = {
    {"WiFi Switch", true, false, false},
    {"Config SSID", false, false, false},
    {"Auto Connect", true, true, false},
    {"DHCP", true, true, false},
    {"Password", false, true, false},
    {"IP Address", false, true, true},
    {"Gateway", false, true, true},
    {"DNS Server", false, true, true},
};
constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

// The focused row carries the selection frame of the other panels. It is
// drawn from a property the form update sets, not from ":focus": that state
// needs the window to be active, and after a command box or the keyboard
// the panel may hold the focus widget without being the active window, so
// the knob moved an invisible focus.
const char* const kFocusMark = "focusMark";
const char* const kSwitchFocusSheet =
    "QPushButton[focusMark=\"true\"]{border:3px dotted rgb(255,127,0);border-radius:3px;}";
const char* const kFieldFocusSheet = "QLineEdit[focusMark=\"true\"]{border:3px dotted rgb(255,127,0);}";

// The fields that keyPressEvent() passes typed keys to. "Config SSID" is not among them because it
// is read-only.
bool isTextField(const QString& name)
{
    return name == QLatin1String("Password") || name == QLatin1String("IP Address")
        || name == QLatin1String("Gateway") || name == QLatin1String("DNS Server");
}

void post_kevent_to(QWidget* target, QKeyEvent* event)
{
    if (!target)
        return;
    // postEvent() takes ownership and delivers later, when the event being handled is already
    // gone, so a copy has to be posted.
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event));
}

} // namespace

// Prepares only the settings directory, the title, the list model and the monitor timer. The
// widgets come with buildPanel(), so until then the list, the form and the switch pointers are
// null.
DialogWLanSetting::DialogWLanSetting(QWidget* parent, VParamAdmin* store, int x, int y, int width, int height)
    : VPanel(parent, store, x, y, width, height)
{
    configDir = VPaths::appDir() + QStringLiteral("/.config");
    if (!QDir().mkpath(configDir))
        qDebug() << "[ERR] Make dir" << configDir;

    wlanform::styleTitle(titleLabel);
    setPanelTitle(QStringLiteral(" WLAN SETTING"));
    setObjectName(titleLabel->text());

    apModel = new QStandardItemModel(this);
    monitorTimer = new QTimer(this);
    monitorTimer->setInterval(500);
    connect(monitorTimer, &QTimer::timeout, this, &DialogWLanSetting::slot_wifiMonitor);
    monitorTimer->start();
}

DialogWLanSetting::~DialogWLanSetting()
{
    monitorTimer->stop();
}

int DialogWLanSetting::exec()
{
    // The order matters: updateParam() leaves the form alone until it is built, and it must run
    // before the dialog shows so that the first picture matches the stored switch.
    buildPanel();
    updateParam();
    return QDialog::exec();
}

void DialogWLanSetting::buildPanel()
{
    // A second exec() keeps the widgets of the first one, along with what was typed in them.
    if (built)
        return;
    built = true;
    const int fh = QFontMetrics(font()).height();
    const int rowHeight = int(fh * 1.2);

    createFunctionButtons({tr("CONFIG"), tr("CONNECT"), tr("WIFI SWITCH"), tr("TOGGLE"), tr("EXIT")});

    const QRect area = userGeometry();
    apListView = new QListView(this);
    // Without focus the list cannot take the arrow keys from the form; the plain wheel moves its
    // selection instead (see wheelEvent()).
    apListView->setFocusPolicy(Qt::NoFocus);
    apListView->setStyleSheet(QStringLiteral("QListView{background-color: black;}"));
    apListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    apListView->setFont(QFont(QStringLiteral("FontAwesome")));
    apListView->setItemDelegate(new HtmlDelegate(apListView));
    apListView->setModel(apModel);
    apListView->setGeometry(area.x(), area.y(), area.width() / 2, area.height());
    // setModel() installs a new selection model, so this connection has to come after it.
    connect(apListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DialogWLanSetting::slot_listViewChanged);

    settingLayout = new QGridLayout;
    settingLayout->setContentsMargins(6, 3, 3, 3);
    settingFrame = new QFrame(this);
    const int listRight = apListView->x() + apListView->width();
    settingFrame->setGeometry(listRight, area.y() + 10, area.width() - listRight, area.height() - 10);
    // Rows are 20 pixels apart where the fonts leave room; with taller fonts
    // the gaps shrink so that the last row stays above the function keys.
    const int gaps = kRowCount; // between the rows and before the closing spacer
    // The 6 is the top and bottom margin of 3 each. With a frame 390 high and rows of 36, 390 - 6
    // - 288 leaves 96, and 96 / 8 gives gaps of 12; rows of 24 would give 24, capped at 20. A
    // negative room gives 0.
    const int room = settingFrame->height() - 6 - kRowCount * rowHeight;
    settingLayout->setSpacing(qBound(0, room / gaps, 20));
    settingFrame->setLayout(settingLayout);

    const QRegularExpression ipv4(wlanform::ipv4Pattern());
    for (int i = 0; i < kRowCount; ++i) {
        const RowSpec& row = kRows[i];
        const QString name = QString::fromLatin1(row.name);
        QWidget* widget = nullptr;
        if (row.isSwitch) {
            auto* button = new QPushButton(settingFrame);
            button->setCheckable(true);
            button->setFont(QFont(QStringLiteral("FontAwesome"), 28));
            wlanform::showSwitch(button, false, QLatin1String(kSwitchFocusSheet));
            // clicked() comes from a press or click(), not from setChecked(), so updateParam() can
            // set the check state without running the slot again.
            connect(button, &QPushButton::clicked, this, &DialogWLanSetting::slot_OnButtonsClicked);
            widget = button;
            // The Wi-Fi switch is recognised by being row 0, the others by name. Any further
            // switch row would end in the last branch and replace dhcpButton.
            if (i == 0)
                wifiSwitchButton = button;
            else if (name == QLatin1String("Auto Connect"))
                autoConnectButton = button;
            else
                dhcpButton = button;
        } else {
            auto* field = new QLineEdit(settingFrame);
            field->setFont(font());
            field->setEchoMode(QLineEdit::Normal);
            field->setStyleSheet(QString::fromLatin1(kFieldFocusSheet));
            if (name == QLatin1String("Config SSID"))
                field->setReadOnly(true);
            if (row.ipv4)
                field->setValidator(new QRegularExpressionValidator(ipv4, field));
            widget = field;
        }
        widget->setObjectName(name);
        widget->setMinimumHeight(fh);
        widget->setFixedHeight(rowHeight);
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The Wi-Fi switch and "Config SSID" never take the focus; F3 works the first, and the
        // program fills the second.
        widget->setFocusPolicy(row.focusable ? Qt::StrongFocus : Qt::NoFocus);
        // Appended in row order, which is the order the focus moves in.
        settingWidgets.append(widget);

        auto* label = new QLabel(settingFrame);
        label->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
        label->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
        label->setText(name);
        label->setObjectName(name);
        label->setFixedHeight(rowHeight);
        label->setFixedWidth(135);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The label of row 0 carries no mark, so it stays visible when Wi-Fi is off and the rest
        // of the form is hidden.
        if (i != 0)
            label->setProperty("canHidden", true);
        settingLayout->addWidget(label, i, 0, Qt::AlignLeft);
        settingLayout->addWidget(widget, i, 1, Qt::AlignLeft);
        // A 10-pixel spacer: it takes what the field leaves, never a share of the field.
        settingLayout->addItem(new QSpacerItem(10, fh, QSizePolicy::Expanding, QSizePolicy::Fixed), i, 2);
    }
    // Takes the height left below the last row, so the rows stay together at the top.
    settingLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Expanding), kRowCount, 0);
}

// The stored switch, not the button, is what the panel goes by. Without a parameter store Wi-Fi
// counts as off.
int DialogWLanSetting::wifiEnable() const
{
    if (!paramAdmin)
        return 0;
    return paramAdmin->paramItem(kWparam, QStringLiteral("wifien")).value.toInt();
}

QWidget* DialogWLanSetting::settingWidget(const QString& name) const
{
    for (QWidget* w : settingWidgets) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

// Redraws a switch from its check state. updateParam() calls it for all three switches after
// setting the Wi-Fi one.
void DialogWLanSetting::setSwitchLook(QPushButton* button)
{
    if (!button)
        return;
    wlanform::showSwitch(button, button->isChecked(), QLatin1String(kSwitchFocusSheet));
}

// Brings the whole form in line with "wifien", the DHCP switch and the focus. Call it after
// changing any of them. The F4 text and the focus marks come last because hiding a widget earlier
// on can move the focus.
void DialogWLanSetting::updateParam()
{
    const int wifi = wifiEnable();
    qDebug() << "[DEBUG] Focus Widget:" << focusWidget();
    if (!built)
        return;

    if (wifi == 0) {
        if (apModel->rowCount() > 0)
            apModel->clear();
        // Clearing the model resets the selection without a selectionChanged signal, so the name
        // has to be dropped here.
        selectedSsid.clear();
        autoConnectButton->hide();
        dhcpButton->hide();
        autoConnectButton->setFocus(Qt::OtherFocusReason);
    } else {
        autoConnectButton->show();
        dhcpButton->show();
    }

    // A click has already flipped the button by itself; the stored value overrides that.
    wifiSwitchButton->setChecked(wifi != 0);
    setSwitchLook(wifiSwitchButton);
    setSwitchLook(autoConnectButton);
    setSwitchLook(dhcpButton);

    // Only the form's own fields and labels: an open keyboard has line edits too.
    const bool dhcp = dhcpButton->isChecked();
    for (QLineEdit* field : settingFrame->findChildren<QLineEdit*>()) {
        const QString name = field->objectName();
        // Wi-Fi off hides every field. With DHCP on, only the three address fields go, and
        // "Password" stays.
        if (wifi == 0)
            field->hide();
        else if (dhcp && name != QLatin1String("Config SSID") && name != QLatin1String("Password"))
            field->hide();
        else
            field->show();
    }
    for (QLabel* label : settingFrame->findChildren<QLabel*>()) {
        if (!label->property("canHidden").toBool())
            continue;
        // The switches have labels as well, so unlike the field loop this one must also name
        // "DHCP" and "Auto Connect" as rows that stay.
        const QString name = label->objectName();
        if (wifi == 0)
            label->hide();
        else if (dhcp && name != QLatin1String("Config SSID") && name != QLatin1String("DHCP")
                 && name != QLatin1String("Auto Connect") && name != QLatin1String("Password"))
            label->hide();
        else
            label->show();
    }

    if (QWidget* focused = focusWidget()) {
        const bool isSwitch = focused == dhcpButton || focused == autoConnectButton;
        if (QPushButton* f4 = functionButton(3))
            f4->setText(isSwitch ? tr("TOGGLE") : tr("KEYBOARD"));
    }

    for (QWidget* w : qAsConst(settingWidgets)) {
        const bool marked = w == focusWidget();
        // A widget never marked reads as false, so only the rows that gain or lose the focus are
        // polished again.
        if (w->property(kFocusMark).toBool() == marked)
            continue;
        w->setProperty(kFocusMark, marked);
        // A property selector is matched when the style polishes the widget.
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
}

// Moves the focus one row in the direction of the sign, wrapping at both ends and passing over
// rows that are hidden or take no focus. With DHCP on, a step down from "Password" (row 4) passes
// the hidden rows 5 to 7, then rows 0 and 1, and stops at "Auto Connect" (row 2).
void DialogWLanSetting::cyclingSettingWidget(int direction)
{
    if (wifiEnable() == 0 || settingWidgets.isEmpty())
        return;
    if (!focusWidget() && dhcpButton)
        dhcpButton->setFocus(Qt::OtherFocusReason);

    const int count = settingWidgets.size();
    int row = 0;
    for (int i = 0; i < count; ++i) {
        QWidget* w = settingWidgets.at(i);
        if (w == focusWidget() && !w->isHidden()) {
            row = i;
            break;
        }
    }
    // A direction of 0 stays on the current row.
    const int step = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    // At most one round, so the loop ends even if no row can take the focus.
    for (int n = 0; n < count; ++n) {
        row += step;
        if (row >= count)
            row = 0;
        else if (row < 0)
            row = count - 1;
        QWidget* w = settingWidgets.at(row);
        if (w->focusPolicy() != Qt::NoFocus && !w->isHidden()) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    qDebug() << "[DEBUG] Selected Index:" << row << settingWidgets.at(row);
}

void DialogWLanSetting::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Function keys and Ctrl+L are the base panel's; they must not reach a text field as typing.
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F5)
        || (key == Qt::Key_L && event->modifiers() == Qt::ControlModifier)) {
        VPanel::keyPressEvent(event);
        return;
    }
    // Swallowed before the arrow test, or an Up or Down carrying this text would move the focus.
    if (event->text().contains(QLatin1String("WHEEL"))) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        cyclingSettingWidget(key == Qt::Key_Up ? -1 : 1);
        updateParam();
        event->accept();
        return;
    }
    QWidget* focused = focusWidget();
    if (!focused) {
        event->ignore();
        return;
    }
    qDebug() << "[DEBUG] Key Press Event:" << event << focused;
    // The name alone is not enough: the widget must also be one of the form's own.
    if (isTextField(focused->objectName()) && settingWidgets.contains(focused)) {
        if (key != Qt::Key_Enter)
            post_kevent_to(focused, event);
    } else if (focused == dhcpButton || focused == autoConnectButton) {
        // A switch: a held key flips it once.
        if ((key == Qt::Key_Backspace || key == Qt::Key_Enter) && !event->isAutoRepeat())
            static_cast<QPushButton*>(focused)->click();
    }
    event->ignore();
}

void DialogWLanSetting::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5) {
        VPanel::keyReleaseEvent(event);
        return;
    }
    event->ignore();
}

void DialogWLanSetting::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // The plain wheel steps the list; with a modifier held it moves the form's focus. A delta of
    // 120 becomes direction -120, one row up.
    if (event->modifiers() == Qt::NoModifier) {
        wlanform::postListStep(apListView, delta);
        return;
    }
    cyclingSettingWidget(-delta);
    updateParam();
}

void DialogWLanSetting::slot_pushButtonClicked(bool)
{
    // The position equals the order given to createFunctionButtons(), 0 for F1 to 4 for F5, so the
    // two must change together. A call that no button sent gives -1 and does nothing.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 0: {
        auto* configSsid = qobject_cast<QLineEdit*>(settingWidget(QStringLiteral("Config SSID")));
        if (!configSsid)
            return;
        // "Config SSID" still names the network the form was showing. Its settings are saved
        // first, then those of the network selected in the list are loaded and its name is shown.
        saveSettings(configSsid->text());
        loadSettings(selectedSsid);
        configSsid->setText(selectedSsid);
        updateParam();
        break;
    }
    case 1:
        connectToAccessPoint();
        break;
    case 2:
        // click() flips the button and emits clicked(), so F3 takes the same path as pressing the
        // switch itself.
        if (wifiSwitchButton)
            wifiSwitchButton->click();
        break;
    case 3:
        onModifySettings();
        break;
    case 4:
        close();
        break;
    default:
        break;
    }
}

void DialogWLanSetting::slot_OnButtonsClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    qDebug() << "[DEBUG] QPushButton Clicked" << button << (button->isChecked() ? "true" : "false");
    // The parameter is stepped and then read back, so the radio follows the stored value. The
    // other two switches only change their own check state here, and updateParam() then shows or
    // hides the address rows.
    if (button == wifiSwitchButton) {
        paramAdmin->modifyParamItem(kWparam, QStringLiteral("wifien"), 1, -1, vnnamespace::VRadioModifyWrap);
        setWifiPowerState(wifiEnable() != 0);
    }
    updateParam();
}
