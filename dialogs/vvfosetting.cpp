/*
 * Builds a frameless form whose scroll area holds a column of label and edit pairs. The
 * constructor makes the plain widgets first, then the scroll area and its page, and ends hidden;
 * each later resize refits the scroll area to the form.
 */
#include "vvfosetting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRows = 10;
constexpr int kPageWidth = 719;
} // namespace

VVFOSetting::VVFOSetting(QWidget* parent)
    : QWidget(parent)
{
    // The form's own widgets.
    tableWidget = new QTableWidget(this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    pushButton = new QPushButton(this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton2 = new QPushButton(this);
    pushButton2->setObjectName(QStringLiteral("pushButton_2"));

    setAutoFillBackground(true);
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);

    // Created after its siblings, the scroll area is stacked above them.
    scrollArea = new QScrollArea(this);
    scrollArea->setGeometry(rect());
    auto* page = new QWidget;
    page->setFixedWidth(kPageWidth);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(20);
    // The margins leave 719 - 10 - 100 = 609 pixels for each row.
    column->setContentsMargins(10, 10, 100, 10);
    for (int i = 0; i < kRows; ++i) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(QStringLiteral("Label%1").arg(i), page);
        l->setMinimumSize(150, 24);
        auto* e = new QLineEdit(QStringLiteral("LineEdit"), page);
        e->setMinimumSize(150, 28);
        row->addWidget(l);
        row->addWidget(e);
        column->addLayout(row);
        // Both lists grow together, so labels[i] and edits[i] belong to the same row.
        labels << l;
        edits << e;
    }
    // The page has no parent until here; the scroll area takes ownership of it.
    scrollArea->setWidget(page);
    hide();
}

VVFOSetting::~VVFOSetting() = default;

void VVFOSetting::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scrollArea->setGeometry(rect());
}
