#include "vsinglepageframe.h"

#include "vparamadmin.h"

#include <QKeyEvent>

namespace {
const QString kWparam = QStringLiteral("wparam");
constexpr int kRows = 2;
constexpr int kColumns = 5;
} // namespace

VSinglePageFrame::VSinglePageFrame(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h,
                                   const QString& title, const QStringList& keys, const QString& menuIndexParam,
                                   int closeKey)
    : VFrame(parent, admin, x, y, w, h)
    , menuIndexName(menuIndexParam)
    , closeKey(closeKey)
{
    setObjectName(title);
    titleLabel.setText(title);
    titleLabel.setAlignment(Qt::AlignCenter);
    pageKeys = keys;
    genLayout(kRows, kColumns);
    if (paramAdmin)
        setButtonIndex(paramAdmin->paramItem(kWparam, menuIndexName).value.toInt());
}

VSinglePageFrame::~VSinglePageFrame()
{
    if (paramAdmin && !paramAdmin->paramItem(kWparam, menuIndexName).name.isEmpty())
        paramAdmin->setParamItem(kWparam, menuIndexName, currentButton);
}

void VSinglePageFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == closeKey && event->modifiers() == Qt::ControlModifier) {
        deleteLater();
        return;
    }
    VFrame::keyPressEvent(event);
}
