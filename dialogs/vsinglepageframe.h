#pragma once

#include "vframe.h"

// A fixed one-page parameter menu laid out at once as `rows` x 5 cells with
// the single-page function keys (DEFAULT, DEC, INC, SELECT, EXIT). The
// selected cell is kept in a work parameter; Ctrl and the menu's own key
// (when it has one) close it.
class VSinglePageFrame : public VFrame
{
    Q_OBJECT
public:
    VSinglePageFrame(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h, const QString& title,
                     const QStringList& keys, const QString& menuIndexParam, int rows, int closeKey = 0);
    ~VSinglePageFrame() override;

    QStringList keys() const { return pageKeys; }
    QString menuIndexParam() const { return menuIndexName; }
    int selectedIndex() const { return currentButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString menuIndexName;
    int closeKey;   // 0: none
};
