#pragma once

#include "vframe.h"

// A fixed one-page parameter menu laid out at once as 2 rows x 5 columns with
// the single-page function keys (DEFAULT, DEC, INC, SELECT, EXIT). The
// selected cell is kept in a work parameter; Ctrl and the menu's own digit
// close it.
class VSinglePageFrame : public VFrame
{
    Q_OBJECT
public:
    VSinglePageFrame(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h, const QString& title,
                     const QStringList& keys, const QString& menuIndexParam, int closeKey);
    ~VSinglePageFrame() override;

    QStringList keys() const { return pageKeys; }
    QString menuIndexParam() const { return menuIndexName; }
    int selectedIndex() const { return currentButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString menuIndexName;
    int closeKey;
};
