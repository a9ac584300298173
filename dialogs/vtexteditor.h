#pragma once

#include "vpanel.h"

class QTextEdit;

// Editor of one text macro (the modem terminal's canned messages): a
// multi-line field typed on the on-screen keyboard or with DELETE and
// SPACE. SAVE accepts; the opener then reads the field and stores it.
class VTextEditor : public VPanel
{
    Q_OBJECT
public:
    VTextEditor(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);

    void setTitle(const QString& title);
    int exec() override;

    // The opener fills and reads the field directly.
    QTextEdit* textEdit = nullptr;

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void slot_textReceiver(QString text);

private:
    void openKeyboard();
};
