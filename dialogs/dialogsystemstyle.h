#pragma once

#include <QString>

class QLabel;
class QWidget;

// The system dialogs' grey title line; the title text also names the dialog.
void applySystemDialogTitle(QWidget* dialog, QLabel* title, const QString& text);
