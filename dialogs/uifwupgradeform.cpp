/*
 * Builds the widgets of the firmware dialog and stacks them in one grid column, from the title in
 * row 0 to the button row in row 4. The widgets are children of the dialog, which deletes them, so
 * the form's pointers are valid only after setupUi and while the dialog lives. setupUi ends by
 * calling retranslateUi, which fills in the window title and the heading; the buttons get no text
 * here.
 */
#include "uifwupgradeform.h"

#include <QCoreApplication>

namespace {

// A pressed button swaps its border widths, top 1px and bottom 2px becoming 2px and 1px, so the
// borders still add up to 3px while the top padding pushes the text down.
const char kButtonStyle[] =
    "QPushButton{border-top-width:1px;border-top-color:rgb(50,50,50);border-bottom-width:2px;"
    "border-bottom-color:rgb(10,10,10);border-left-width:1px;border-left-color:rgb(50,50,50);"
    "border-right-width:2px;border-right-color:rgb(10,10,10);border-radius:2px;border-style: outset;"
    "background-color:rgb(30,30,30);color:white;padding:0px;}"
    "QPushButton:pressed{border-top-width:2px;border-top-color:rgb(10,10,10);border-bottom-width:1px;"
    "border-bottom-color:rgb(50,50,50);border-left-width:2px;border-left-color:rgb(10,10,10);"
    "border-right-width:1px;border-right-color:rgb(50,50,50);border-radius:2px;border-style: inset;"
    "background-color:rgb(30,30,30);color:white;padding-top:2px;}"
    "QPushButton:focus{outline:3px dotted rgb(255,127,0);}QPushButton:disabled{color:rgb(50,50,50);}";

// The font given here takes precedence over the one set on the widget.
const char kProgressStyle[] =
    "QProgressBar{max-height:30px;font:italic bold 16px;color:white;background-color:rgb(50,50,50);"
    "border:1px solid transparent;border-radius:4px;text-align:center;}"
    "QProgressBar::chunk{background-color:rgb(250,100,10);border-radius:4px;}"
    "QProgressBar:disabled{color:#616161;}"
    "QProgressBar::chunk:disabled{background-color:#aeaeae;}";

// Where the family is not installed, Qt substitutes another font, so text widths may differ. The
// size must be above 0.
QFont dejaVu(int points, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

} // namespace

void Ui_UiFwUpgrade::setupUi(QDialog* dialog)
{
    // A name the dialog already has is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("UiFwUpgrade"));
    // Passing the dialog installs this as its top-level layout, so the dialog must not have one
    // yet.
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setFont(dejaVu(18, true));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}"));
    gridLayout->addWidget(label, 0, 0);

    listView = new QListView(dialog);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setFont(dejaVu(16, false));
    listView->setStyleSheet(QStringLiteral("QListView{color: rgb(0,255,0); background-color: black;}"));
    gridLayout->addWidget(listView, 1, 0);

    labelMessage = new QLabel(dialog);
    labelMessage->setObjectName(QStringLiteral("labelMessage"));
    labelMessage->setFont(dejaVu(14, true));
    labelMessage->setAlignment(Qt::AlignCenter);
    // A long message breaks into several lines instead of forcing the dialog wider.
    labelMessage->setWordWrap(true);
    labelMessage->setStyleSheet(
        QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(160,0,0);padding:4px;}"));
    // Hidden widgets take no room in a layout: row 2 stays collapsed until the message is shown,
    // and the other rows then give up the space.
    labelMessage->hide();
    gridLayout->addWidget(labelMessage, 2, 0);

    progressBar = new QProgressBar(dialog);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    QFont pf = progressBar->font();
    pf.setBold(true);
    progressBar->setFont(pf);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setStyleSheet(QString::fromLatin1(kProgressStyle));
    gridLayout->addWidget(progressBar, 3, 0);

    // Created without a parent, since addLayout below hands it to the grid.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Addresses of the members, so that the loop can fill them. The order here is the order on
    // screen and must match the object names: entry 0 becomes pushButton_F1, entry 4
    // pushButton_F5.
    QPushButton** buttons[] = { &pushButton_F1, &pushButton_F2, &pushButton_F3, &pushButton_F4, &pushButton_F5 };
    for (int i = 0; i < 5; ++i) {
        QPushButton* b = new QPushButton(dialog);
        b->setObjectName(QStringLiteral("pushButton_F%1").arg(i + 1));
        b->setFont(dejaVu(14, true));
        b->setStyleSheet(QString::fromLatin1(kButtonStyle));
        horizontalLayout->addWidget(b);
        *buttons[i] = b;
    }
    gridLayout->addLayout(horizontalLayout, 4, 0);

    // Comes after the widgets are created, because it writes through label.
    retranslateUi(dialog);
}

// May be called again after a language change, as it only replaces texts. Needs setupUi to have
// run.
void Ui_UiFwUpgrade::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("UiFwUpgrade", "Dialog"));
    label->setText(QCoreApplication::translate("UiFwUpgrade", "Firmware Upgrade"));
}
