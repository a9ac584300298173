/*
 * Lays out a single page of parameter cells and carries the selected cell from one opening to the
 * next through the parameter store. The constructor reads it and the destructor writes it back, so
 * every way of closing that destroys the frame also saves it.
 */
#include "vsinglepageframe.h"

#include "vparamadmin.h"

#include <QKeyEvent>

namespace {
const QString kWparam = QStringLiteral("wparam");
constexpr int kColumns = 5;
} // namespace

VSinglePageFrame::VSinglePageFrame(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h,
                                   const QString& title, const QStringList& keys, const QString& menuIndexParam,
                                   int rows, int closeKey)
    : VFrame(parent, admin, x, y, w, h)
    , menuIndexName(menuIndexParam)
    , closeKey(closeKey)
{
    setObjectName(title);
    titleLabel.setText(title);
    titleLabel.setAlignment(Qt::AlignCenter);
    pageKeys = keys;
    genLayout(rows, kColumns);
    if (!paramAdmin)
        return;
    // With clamping on and 8 buttons a stored 9 becomes 7; without buttons the upper limit stays
    // at 0.
    int remembered = paramAdmin->paramItem(kWparam, menuIndexName).value.toInt();
    // A menu that lost cells since it was last closed selects its last one.
    if (options.clampRememberedCell)
        remembered = qBound(0, remembered, qMax(0, buttonCount - 1));
    setButtonIndex(remembered);
}

VSinglePageFrame::~VSinglePageFrame()
{
    if (paramAdmin && !paramAdmin->paramItem(kWparam, menuIndexName).name.isEmpty())
        paramAdmin->setParamItem(kWparam, menuIndexName, currentButton);
}

void VSinglePageFrame::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be Ctrl and nothing else, and a closeKey of 0 turns this off.
    if (closeKey != 0 && event->key() == closeKey && event->modifiers() == Qt::ControlModifier) {
        // Deletion waits for the event loop, because the frame is still inside its own key
        // handler.
        deleteLater();
        return;
    }
    VFrame::keyPressEvent(event);
}
