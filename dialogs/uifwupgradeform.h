#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>

// The firmware-upgrade dialog's form: title, file list, message line,
// progress bar and the row of five function buttons.
class Ui_UiFwUpgrade
{
public:
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QListView* listView = nullptr;
    // What the operator must do after a failed upgrade; hidden otherwise.
    QLabel* labelMessage = nullptr;
    QProgressBar* progressBar = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton_F1 = nullptr;
    QPushButton* pushButton_F2 = nullptr;
    QPushButton* pushButton_F3 = nullptr;
    QPushButton* pushButton_F4 = nullptr;
    QPushButton* pushButton_F5 = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
