#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;

// A scrollable form of ten label and line-edit pairs over a small table form.
// Built hidden; nothing in the program shows it yet.
class VVFOSetting : public QWidget
{
    Q_OBJECT
public:
    explicit VVFOSetting(QWidget* parent = nullptr);
    ~VVFOSetting() override;

    QTableWidget* tableWidget = nullptr;
    QLineEdit* lineEdit = nullptr;
    QLabel* label = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton2 = nullptr;
    QScrollArea* scrollArea = nullptr;
    QList<QLabel*> labels;
    QList<QLineEdit*> edits;

protected:
    // The scroll area covers the whole form at any size.
    void resizeEvent(QResizeEvent* event) override;
};
