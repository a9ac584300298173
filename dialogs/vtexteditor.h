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

    // Runs an editor over `rect` titled `title` on the text of the work
    // parameter `key`, cursor at the end; when accepted, stores the plain
    // text (sent as typed, markup characters included) into the item and
    // returns true with the text in `saved`. The editor is deleted later.
    static bool editMessage(QWidget* parent, VParamAdmin* admin, const QRect& rect, const QString& title,
                            const QString& key, QString* saved);

    // The opener fills and reads the field directly.
    QTextEdit* textEdit = nullptr;

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void slot_textReceiver(QString text);

private:
    void openKeyboard();
};
