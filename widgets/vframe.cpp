/*
 * Runs a settings menu: a grid of parameter cells over a bar of function keys. exec() loads the
 * remembered page and cell and lets genLayout() build the widgets once; showPage() then only
 * refills them through updateLayout(). Function keys and mouse clicks meet in
 * functionButtonClickEvent(), while the wheel steps the selection or the value. Values live in
 * paramAdmin, and cells are redrawn from it after a change or when the timer finds a new value.
 * pageKeys, buttonCount and currentButton must agree, so a change of page goes on to
 * clampSelection(). The destructor stores the page and cell positions.
 */
#include "vframe.h"

#include "vframestyle.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vpressedkeys.h"
#include "vrichtextpushbutton.h"
#include "vtranslator.h"
#include "vtransmitkeyrule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QWheelEvent>

namespace {

const char* const kMenuContextFile = "/etc/vavided/mcontext.conf";
constexpr uint kTagColor = 0xFFFFFFFF;

// A held key's repeat stays marked as one: the receiver flips nothing twice.
void postCopyTo(QWidget* target, QKeyEvent* event)
{
    if (!target)
        return;
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event));
}

int functionKeyIndex(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5)
        return key - Qt::Key_F1;
    return -1;
}

int titleHeight(const QFont& font)
{
    return int(QFontMetrics(font).lineSpacing() * 1.15);
}

} // namespace

VFrame::VFrame(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : QDialog(parent)
    , paramAdmin(admin)
    , options(VLook::current().frame)
{
    setFont(QFont(QStringLiteral("Ubuntu Mono"), 22, 50));
    setStyleSheet(vframeStyleSheet());
    setGeometry(x, y, w, h);

    const int th = titleHeight(font());
    titleLabel.setParent(this);
    titleLabel.setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(0,0,255);}"));
    titleLabel.setGeometry(margin, margin, w - 2 * margin, th);
    titleLabel.setText(QStringLiteral("Untitled Widget"));

    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(1);
    gridLayout->setContentsMargins(6, th + 8, 6, 1);

    connect(&refreshTimer, &QTimer::timeout, this, &VFrame::slot_timeOut);
    // Without refreshEveryCell the timer runs only while the page has a txpwr cell;
    // watchPowerCell() starts it.
    if (options.refreshEveryCell)
        refreshTimer.start(100);
    VPressedKeys::guard(this);
}

VFrame::~VFrame()
{
    refreshTimer.stop();
    // The cells and buttons die after this destructor, in QWidget's: their
    // destroyed() must not reach a menu that is no longer one.
    for (QObject* child : qAsConst(paramButtons))
        disconnect(child, &QObject::destroyed, this, nullptr);
    for (QObject* child : qAsConst(functionButtons))
        disconnect(child, &QObject::destroyed, this, nullptr);
    // Only an exec() with pages sets contextLoaded. Without this test a menu that was never run
    // would overwrite the stored positions with its initial ones.
    if (!contextLoaded)
        return;
    qDebug().noquote() << "[DEBUG] Save menu context" << objectName() << "pageIndex" << currentPage;
    savePageIndex(uint(currentPage));
    for (const VFrameSettingParam& page : qAsConst(pages)) {
        qDebug().noquote() << page.pageName << page.buttonIndex;
        saveButtonIndex(page.pageName, page.buttonIndex);
    }
}

void VFrame::appendParamList(const VFrameSettingParam& page)
{
    pages.append(page);
    lastValues = QVector<QVariant>(page.keys.size());
}

// An empty result marks a cell without a parameter, whether the index is out of range or the page
// has an empty key there. Callers rely on it to skip or disable such cells.
QString VFrame::cellKey(int index) const
{
    if (index < 0 || index >= pageKeys.size())
        return QString();
    return pageKeys.at(index);
}

v_dbkey_t VFrame::pharseParamString(int index) const
{
    const QString key = cellKey(index);
    v_dbkey_t k;
    // A key that starts with vfo loses its first four characters and is looked up in the front
    // VFO's table: with vfoIndex() 0, vfo_mode becomes mode in vfoa. This is worked out at each
    // call, so the same cell follows a change of front VFO.
    if (key.left(3) == QLatin1String("vfo")) {
        const int front = paramAdmin ? paramAdmin->vfoIndex() : 0;
        k.table = front == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob");
        k.name = key.mid(4);
    } else {
        k.table = QStringLiteral("wparam");
        k.name = key;
    }
    return k;
}

void VFrame::showCell(int index)
{
    VRichTextPushButton* cell = paramButtons.value(index);
    if (!cell)
        return;
    if (cellKey(index).isEmpty() || !paramAdmin) {
        cell->setText(3, QString(), kTagColor);
        return;
    }
    const v_dbkey_t key = pharseParamString(index);
    const vnnamespace::vparam_item_t item = paramAdmin->paramItem(key.table, key.name);
    cell->setText(1, VTranslator::translate(item.tag), kTagColor);
    cell->setText(2, item.valueForDisp(), valueColor);
}

void VFrame::genLayout(int rowCount, int columnCount, const QStringList& labels)
{
    if (!paramButtons.isEmpty()) {   // laid out already: only the page changes
        updateLayout(pageKeys);
        return;
    }
    rows = qMax(1, rowCount);
    columns = qMax(1, columnCount);
    const int th = titleLabel.height();
    // The cells' minimum widths, the grid's side margins and the spacing
    // between cells must fit the frame, or the layout widens it past its
    // given width (off the screen's edge).
    const QMargins grid = gridLayout->contentsMargins();
    // For a width of 800, side margins of 6, 5 columns and spacing 1 this is (800 - 12 - 4) / 5 =
    // 156.8, cut to 156: rounding up would overrun the frame.
    const int cellWidth = int(double(width() - grid.left() - grid.right() - (columns - 1) * gridLayout->spacing())
                              / columns);
    const int cellHeight = int(double(height() - th - margin - 75) / rows);
    // The colour must be settled before the loop, as showCell() draws the values with it.
    if (!options.paramColour)
        valueColor = options.valueRgb;
    else if (paramAdmin)
        valueColor = paramAdmin->paramStringColor();

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Cells are numbered row by row in the order of pageKeys: with 5 columns, row 2 and
            // column 3 give 13.
            const int i = r * columns + c;
            auto* cell = new VRichTextPushButton(this);
            cell->setMinimumSize(qMax(0, cellWidth), qMax(0, cellHeight));
            cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            cell->setFocusPolicy(Qt::StrongFocus);
            gridLayout->addWidget(cell, r, c);
            // The cell joins the list before showCell(), which finds it there by index.
            paramButtons.append(cell);
            const QString place = QString::asprintf("PushButton_%02d_%02d", r, c);
            if (!cellKey(i).isEmpty()) {
                cell->setObjectName(options.cellsNamedByPlace ? place : pharseParamString(i).name);
                showCell(i);
            } else {
                cell->setObjectName(place);
                cell->setText(3, QString(), kTagColor);
                cell->setEnabled(false);
            }
            connect(cell, &QObject::destroyed, this, &VFrame::slot_destroyEvent);
        }
    }

    functionBarLayout = new QHBoxLayout;
    functionBarLayout->setSpacing(1);
    functionBarLayout->setContentsMargins(0, 0, 0, 0);
    const QFont buttonFont = VLook::current().functionKeyFont(labels.value(0));
    // As with the cells: the bar must fit the frame's width.
    const int barWidth = width() - grid.left() - grid.right();
    // Five labels on a bar of 788 pixels with spacing 1 get (788 - 4) / 5 = 156 each; 157 is the
    // upper limit. An empty list must not reach the division.
    const int buttonWidth = labels.isEmpty()
        ? 157
        : qMin(157, (barWidth - (int(labels.size()) - 1) * functionBarLayout->spacing()) / int(labels.size()));
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setMinimumSize(qMax(0, buttonWidth), 55);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(buttonFont);
        button->setText(labels.at(i));
        // functionButtonClickEvent() decides by these names, so they must stay Button_F1 and up in
        // label order.
        button->setObjectName(QStringLiteral("Button_F%1").arg(i + 1));
        // DEC and INC keep stepping while held; the others act once.
        button->setAutoRepeat(options.stepKeys && (i == 1 || i == 2));
        functionButtons.append(button);
        functionBarLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, &VFrame::slot_funcButtonClick);
        connect(button, &QObject::destroyed, this, &VFrame::slot_destroyEvent);
    }
    gridLayout->addLayout(functionBarLayout, rows + 1, 0, 1, columns, Qt::AlignCenter);

    // Counts the cells the selection may reach. Keys beyond the grid are not shown: 25 keys on 4
    // rows of 5 give 20. It must be set before clampSelection() and watchPowerCell(), which both
    // read it.
    buttonCount = qMin(pageKeys.size(), rows * columns);
    currentButton = 0;
    clampSelection();
    forgetValues();
    watchPowerCell();
}

void VFrame::genLayout(int rowCount, int columnCount)
{
    QStringList labels;
    if (options.iconKeys) {
        // FontAwesome: refresh, minus, plus, check, exit.
        for (ushort glyph : {0xF021, 0xF056, 0xF055, 0xF046, 0xF045})
            labels << QString(QChar(glyph));
    } else {
        for (const char* l : {"DEFAULT", "DEC", "INC", "SELECT", "EXIT"})
            labels << VTranslator::translate(QString::fromLatin1(l));
    }
    genLayout(rowCount, columnCount, labels);
}

void VFrame::updateLayout(const QStringList& keys)
{
    pageKeys = keys;
    for (int i = 0; i < paramButtons.size(); ++i) {
        VRichTextPushButton* cell = paramButtons.at(i);
        cell->setFocusPolicy(Qt::StrongFocus);
        const bool used = !cellKey(i).isEmpty();
        showCell(i);
        cell->setEnabled(used);
    }
    buttonCount = qMin(pageKeys.size(), paramButtons.size());
    clampSelection();
    forgetValues();
    watchPowerCell();
}

void VFrame::watchPowerCell()
{
    if (options.refreshEveryCell)
        return;
    powerIndex = -1;
    for (int i = 0; i < buttonCount; ++i)
        if (cellKey(i) == QLatin1String("txpwr"))
            powerIndex = i;
    if (powerIndex < 0 || !paramAdmin) {
        refreshTimer.stop();
        return;
    }
    // Remembers the value the cell was just drawn with, so the timer redraws it only after a
    // change.
    lastPower = paramAdmin->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value;
    refreshTimer.start(100);
    qDebug().noquote() << "[DEBUG] found txpwr," << powerIndex;
}

void VFrame::refreshPowerCell()
{
    if (powerIndex < 0 || !paramAdmin)
        return;
    const QVariant power = paramAdmin->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value;
    if (lastPower.isValid() && vnnamespace::vEqual(lastPower, power))
        return;
    lastPower = power;
    showCell(powerIndex);
}

void VFrame::clampSelection()
{
    // The order of the two tests matters for an empty page: 0 cells first give -1, then 0. A
    // selection of 7 on a page of 4 cells becomes 3.
    if (currentButton >= buttonCount)
        currentButton = buttonCount - 1;
    if (currentButton < 0)
        currentButton = 0;
    if (VRichTextPushButton* cell = paramButtons.value(currentButton))
        cell->setFocus();
}

void VFrame::forgetValues()
{
    // The refresh compares against the page shown; a new page starts unseen.
    lastValues = QVector<QVariant>(qMin(pageKeys.size(), paramButtons.size()));
}

int VFrame::exec()
{
    if (!pages.isEmpty()) {
        const uint remembered = loadPageIndex();
        // A remembered page past the end falls back to the last one: 9 with 3 pages gives 2. The
        // surrounding test keeps size() - 1 from wrapping below zero.
        currentPage = int(qMin<uint>(remembered, uint(pages.size() - 1)));
        for (VFrameSettingParam& page : pages) {
            qDebug().noquote() << "[DEBUG] Load menu context" << page.pageName;
            page.buttonIndex = loadButtonIndex(page.pageName);
        }
        contextLoaded = true;
        const VFrameSettingParam& page = pages.at(currentPage);
        pageKeys = page.keys;
        if (functionLabels.size() == 5)
            genLayout(rows, columns, functionLabels);
        else
            genLayout(rows, columns);
        // An index the page does not have is ignored, and the selection made by genLayout() stays.
        setButtonIndex(page.buttonIndex);
        refusalTitle.setTitle(page.title);
    }
    return QDialog::exec();
}

// Moves the selection by one cell, whatever the size of direction, and wraps at both ends: from
// cell 6 of 7, a positive direction leads to 0. The new place is noted in the page, from where
// showPage() and the destructor take it.
void VFrame::changeIndex(int direction)
{
    if (direction == 0 || buttonCount <= 0)
        return;
    if (direction > 0)
        currentButton = currentButton + 1 >= buttonCount ? 0 : currentButton + 1;
    else
        currentButton = currentButton - 1 < 0 ? buttonCount - 1 : currentButton - 1;
    if (VRichTextPushButton* cell = paramButtons.value(currentButton))
        cell->setFocus();
    if (currentPage >= 0 && currentPage < pages.size())
        pages[currentPage].buttonIndex = currentButton;
}

void VFrame::setButtonIndex(int index)
{
    if (index < 0 || index >= buttonCount)
        return;
    currentButton = index;
    if (VRichTextPushButton* cell = paramButtons.value(currentButton))
        cell->setFocus();
}

void VFrame::changeParam(int count)
{
    if (!paramAdmin || buttonCount <= 0 || cellKey(currentButton).isEmpty())
        return;
    const v_dbkey_t key = pharseParamString(currentButton);
    // The value is read before and after the change: if it did not move, the store may have
    // refused it, and tellIfHeld() then explains why. A value at its limit does not move either,
    // but brings no message unless the guard holds the key.
    const QVariant before = paramAdmin->paramItem(key.table, key.name).value;
    paramAdmin->modifyParamItem(key.table, key.name, count, -1, -1);
    const vnnamespace::vparam_item_t item = paramAdmin->paramItem(key.table, key.name);
    if (vnnamespace::vEqual(item.value, before))
        tellIfHeld(key);
    if (VRichTextPushButton* cell = paramButtons.value(currentButton))
        cell->setText(2, item.valueForDisp(), valueColor);
    checkParam(key);
    paramChanged(key.table, key.name);
}

void VFrame::resetParam()
{
    if (!paramAdmin || buttonCount <= 0 || cellKey(currentButton).isEmpty())
        return;
    const v_dbkey_t key = pharseParamString(currentButton);
    const QVariant before = paramAdmin->paramItem(key.table, key.name).value;
    paramAdmin->resetParamItem(key.table, key.name);
    const vnnamespace::vparam_item_t item = paramAdmin->paramItem(key.table, key.name);
    // A value already at its default stays the same without any refusal, so that case is left out.
    if (vnnamespace::vEqual(item.value, before) && !vnnamespace::vEqual(item.value, item.defaultValue))
        tellIfHeld(key);
    if (VRichTextPushButton* cell = paramButtons.value(currentButton))
        cell->setText(2, item.valueForDisp(), valueColor);
    checkParam(key);
    paramChanged(key.table, key.name);
}

void VFrame::tellIfHeld(const v_dbkey_t& key)
{
    if (!paramAdmin->airGuard.holds(key.table, key.name))
        return;
    VParamAdmin* store = paramAdmin;
    // The lambda copies the pointer and the key because it may be called after this method has
    // returned, when the reference is gone.
    refusalTitle.show(VTransmitKeyRule::refusalText(),
                      [store, key] { return store->airGuard.holds(key.table, key.name); });
}

void VFrame::checkParam(const v_dbkey_t& key)
{
    if (!paramAdmin || !options.paramColour || key.name != QLatin1String("param_color"))
        return;
    const uint colour = paramAdmin->paramStringColor();
    // Each cell draws its value in valueColor, so one changed parameter means redrawing the whole
    // page.
    if (colour != valueColor) {
        valueColor = colour;
        slot_redrawButtons();
    }
}

void VFrame::postPushButton(QPushButton* button)
{
    if (button && !button->isDown())
        button->setDown(true);
}

QPushButton* VFrame::itemButton(int index) const
{
    return paramButtons.value(index);
}

// Moves one row down in the same column and wraps to the top row: with 5 columns and 12 cells, 8
// leads to 13, which is past the end, so 8 % 5 = 3 is taken. With a single row nothing moves.
void VFrame::moveDown()
{
    if (buttonCount <= columns)
        return;
    int next = currentButton + columns;
    if (next >= buttonCount)
        next = currentButton % columns;
    setButtonIndex(next);
}

// Returns true when the selection is already in the given column; otherwise it moves there within
// the row and returns false. Rows are taken as 5 cells wide. With 13 cells, going from 11 to
// column 4 gives 14, which is past the end, so the row above supplies 9.
bool VFrame::moveToClickIndex(int column)
{
    const int current = currentButton % 5;
    if (current == column)
        return true;
    int target = currentButton - current + column;
    if (target > buttonCount - 1)
        target -= 5;
    target = qMin(target, buttonCount - 1);
    setButtonIndex(qMax(0, target));
    return false;
}

void VFrame::setFunctionButtonsHide(bool hide)
{
    for (QPushButton* button : qAsConst(functionButtons))
        button->setHidden(hide);
}

void VFrame::removeLayout()
{
    // Deleting a layout leaves its widgets alive, since they belong to the frame. The cleared
    // pointers make a second call do nothing.
    if (functionBarLayout)
        functionBarLayout->deleteLater();
    if (gridLayout)
        gridLayout->deleteLater();
    functionBarLayout = nullptr;
    gridLayout = nullptr;
}

uint VFrame::pharseColor(int code)
{
    switch (code) {
    case 1:
        return qRgb(0, 255, 0);
    case 2:
        return qRgb(255, 0, 0);
    case 3:
        return qRgb(255, 255, 0);
    default:
        return qRgb(255, 255, 255);
    }
}

namespace {
// The menu memory file, or nothing when the path is refused.
bool openContext(QScopedPointer<QSettings>& settings)
{
    const QString path = VPaths::map(QString::fromLatin1(kMenuContextFile));
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    settings.reset(new QSettings(path, QSettings::IniFormat));
    return true;
}
} // namespace

// The page is stored under the menu's object name and the cells under their page names, so a menu
// without an object name forgets its page, and pages of equal name share one remembered cell. The
// file is written when the scoped settings object goes out of scope.
void VFrame::savePageIndex(uint page)
{
    QScopedPointer<QSettings> settings;
    if (objectName().isEmpty() || !openContext(settings))
        return;
    settings->beginGroup(objectName());
    settings->setValue(QStringLiteral("pageIndex"), page);
    settings->endGroup();
}

void VFrame::saveButtonIndex(const QString& pageName, int index)
{
    QScopedPointer<QSettings> settings;
    if (pageName.isEmpty() || !openContext(settings))
        return;
    settings->beginGroup(pageName);
    settings->setValue(QStringLiteral("buttonIndex"), index);
    settings->endGroup();
}

uint VFrame::loadPageIndex()
{
    QScopedPointer<QSettings> settings;
    if (objectName().isEmpty() || !openContext(settings))
        return 0;
    return settings->value(objectName() + QStringLiteral("/pageIndex"), 0).toUInt();
}

int VFrame::loadButtonIndex(const QString& pageName)
{
    QScopedPointer<QSettings> settings;
    if (pageName.isEmpty() || !openContext(settings))
        return 0;
    return settings->value(pageName + QStringLiteral("/buttonIndex"), 0).toInt();
}

void VFrame::showPage(int page)
{
    if (page < 0 || page >= pages.size())
        return;
    currentPage = page;
    const VFrameSettingParam& p = pages.at(page);
    // updateLayout() sets buttonCount for the new page, and setButtonIndex() checks against it, so
    // this order is needed.
    updateLayout(p.keys);
    setButtonIndex(p.buttonIndex);
    refusalTitle.setTitle(p.title);
}

void VFrame::functionButtonClickEvent(QPushButton* button)
{
    if (!button)
        return;
    const QString name = button->objectName();
    const int pageCount = pages.size();
    int page = currentPage;

    if (name == QLatin1String("Button_F1")) {
        resetParam();
    } else if (options.stepKeys && name == QLatin1String("Button_F2")) {
        changeParam(-1);
    } else if (options.stepKeys && name == QLatin1String("Button_F3")) {
        changeParam(1);
    } else if (name == QLatin1String("Button_F2")) {
        // Pages wrap: from page 0 of 3, F2 leads to page 2. With a single page the number stays
        // the same and showPage() is not called.
        if (pageCount > 0)
            page = currentPage - 1 < 0 ? pageCount - 1 : currentPage - 1;
    } else if (name == QLatin1String("Button_F3")) {
        if (pageCount > 0)
            page = currentPage + 1 >= pageCount ? 0 : currentPage + 1;
    } else if (name == QLatin1String("Button_F4")) {
        const QString key = buttonCount > 0 ? cellKey(currentButton) : QString();
        if (key.isEmpty())
            return;   // nothing to hand to the knob: stay open
        if (paramAdmin)
            paramAdmin->mfkKey = key;
        // Deletion waits for the event loop, so the click handler can finish first; this needs a
        // menu made with new. The destructor then saves the positions.
        deleteLater();
    } else if (name == QLatin1String("Button_F5")) {
        deleteLater();
    }

    if (page != currentPage)
        showPage(page);
}

void VFrame::paramChanged(const QString&, const QString&)
{
}

void VFrame::slot_funcButtonClick()
{
    functionButtonClickEvent(qobject_cast<QPushButton*>(sender()));
}

void VFrame::slot_timeOut()
{
    if (!options.refreshEveryCell) {
        refreshPowerCell();
        return;
    }
    if (!paramAdmin)
        return;
    const int count = qMin(lastValues.size(), paramButtons.size());
    for (int i = 0; i < count; ++i) {
        if (cellKey(i).isEmpty())
            continue;
        const v_dbkey_t key = pharseParamString(i);
        const QVariant value = paramAdmin->paramItem(key.table, key.name).value;
        // Compare the value itself: a float item (txpwr) moves by less than 1.
        const QVariant& last = lastValues.at(i);
        // The first round after forgetValues() finds no last value and only records one; redrawing
        // starts with the next change.
        if (last.isValid() && !vnnamespace::vEqual(last, value)) {
            showCell(i);
            qDebug().noquote() << "[DEBUG] Parameter updated" << i << key.table << key.name;
        }
        lastValues[i] = value;
    }
}

void VFrame::slot_redrawButtons()
{
    for (int i = 0; i < paramButtons.size(); ++i)
        if (!cellKey(i).isEmpty())
            showCell(i);
}

void VFrame::slot_destroyEvent(QObject* obj)
{
    qDebug() << obj;
}

void VFrame::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint angle = event->angleDelta();
    // Qt can report a wheel turned with Alt held as horizontal movement, so x is used when y is 0.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    const int modifiers = int(event->modifiers());
    const bool tuningKnob = modifiers == 1 && options.tuningKnobSteps;
    // The sign is turned round: a delta of 120 becomes -120, which changeIndex() takes as one cell
    // back. Other modifiers are accepted and have no effect.
    if (tuningKnob || modifiers == int(Qt::AltModifier))   // main tuning knob, second tuning control
        changeParam(-delta);
    else if (modifiers == 0)   // multi-function knob
        changeIndex(-delta);
}

void VFrame::customEvent(QEvent* event)
{
    VTransmitKeyRule::handOnRadioEvent(parentWidget(), *event, false);
}

void VFrame::keyPressEvent(QKeyEvent* event)
{
    // A function key only sinks its button here; the action follows on release. Other keys go to
    // the parent, which gets no key events of its own while the menu has the focus.
    const int function = functionKeyIndex(event->key());
    if (function >= 0 && function < functionButtons.size()) {
        postPushButton(functionButtons.at(function));
        return;
    }
    postCopyTo(parentWidget(), event);
}

void VFrame::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Play) {
        // The built-in PTT key leaves the menu. Its press went on to the main
        // window, so the release must follow, or the transmitter stays keyed.
        postCopyTo(parentWidget(), event);
        deleteLater();
        return;
    }
    int function = functionKeyIndex(key);
    if (key == Qt::Key_Enter)
        function = 3;   // Enter acts as SELECT
    if (function >= 0 && function < functionButtons.size()) {
        // A desktop keyboard's auto-repeat also sends releases; only the real one clicks.
        if (event->isAutoRepeat())
            return;
        QPushButton* button = functionButtons.at(function);
        button->setDown(false);
        button->click();
        return;
    }
    postCopyTo(parentWidget(), event);
}

void VFrame::paintEvent(QPaintEvent*)
{
    // The whole frame, not the event's rectangle: a partial repaint must not
    // draw a border through the middle of the menu.
    QPainter painter(this);
    const QRect r = rect();
    // A pen is centred on its line, so the rectangle is drawn in by half the margin to keep the
    // full border inside the frame: with margin 4 the line runs 2 pixels in and covers 0 to 4.
    const int half = margin / 2;
    painter.setPen(QPen(Qt::black, margin, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(r.adjusted(half, half, -half, -half));
    painter.fillRect(r.adjusted(margin, margin, -margin, -margin), QColor(0, 32, 64));
}
