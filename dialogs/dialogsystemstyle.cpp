/*
 * Styles a dialog's title label and sets the same text, any leading space included, as the
 * dialog's object name.
 */
#include "dialogsystemstyle.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

void applySystemDialogTitle(QWidget* dialog, QLabel* title, const QString& text)
{
    title->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
    title->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}"));
    title->setText(text);
    dialog->setObjectName(text);
}
