/*
 * Shows the two interface languages as a list in the panel and keeps the chosen row in
 * languageIndex. The constructor reads the stored index and fills the model; exec builds the
 * buttons and the view, then runs the modal loop. PREV, NEXT and the knob go through
 * changeLanguageIndex, which has highlight bring the view in line. OK writes the index to the
 * store, while CANCEL puts the stored one back, so translateFileName gives the right answer after
 * either.
 */
#include "dialoglanguagesetting.h"

#include "dialogsystemstyle.h"
#include "vparamadmin.h"

#include <QGridLayout>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QWheelEvent>

namespace {
const QString kWparam = QStringLiteral("wparam");
const QString kLanguage = QStringLiteral("language");
} // namespace

DialogLanguageSetting::DialogLanguageSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
{
    applySystemDialogTitle(this, titleLabel, QStringLiteral(" LANGUAGE"));
    // Without a store, or with a value that is no number, the choice starts at 0, English.
    storedIndex = paramAdmin ? paramAdmin->paramItem(kWparam, kLanguage).value.toInt() : 0;
    languageIndex = storedIndex;
    model = new QStringListModel({QStringLiteral("English"), QStringLiteral("简体中文")}, this);
}

DialogLanguageSetting::~DialogLanguageSetting() = default;

int DialogLanguageSetting::exec()
{
    createFunctionButtons({tr(" "), tr("PREV"), tr("NEXT"), tr("OK"), tr("CANCEL")});
    listArea = new QWidget(this);
    listArea->setGeometry(QRect(QPoint(20, 50), QPoint(width() - 21, 399)));
    gridLayout = new QGridLayout(listArea);
    gridLayout->setContentsMargins(1, 1, 1, 1);
    gridLayout->setSpacing(6);
    listView = new QListView(listArea);
    listView->setStyleSheet(QStringLiteral("QListView{background-color: black;color: white;}"));
    listView->setFont(QFont(QStringLiteral("Ubuntu"), 24, QFont::Normal));
    listView->setModel(model);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The keys and the knob belong to the panel; a focused list would also
    // pick its first row on its own.
    listView->setFocusPolicy(Qt::NoFocus);
    gridLayout->addWidget(listView, 0, 0);
    highlight();
    listView->show();
    return VPanel::exec();
}

void DialogLanguageSetting::highlight()
{
    // The view exists only from exec on; an index changed earlier is shown by the call there.
    if (!listView)
        return;
    // A stored value that names no entry highlights nothing.
    if (languageIndex >= 0 && languageIndex < model->rowCount())
        listView->setCurrentIndex(model->index(languageIndex, 0));
    else
        listView->setCurrentIndex(QModelIndex());
}

void DialogLanguageSetting::changeLanguageIndex(int step)
{
    const int count = model->rowCount();
    if (count == 0 || step == 0)
        return;
    // Past either end the choice wraps: with two entries, 1 + 1 = 2 goes to 0 and 0 - 1 goes to 1.
    // A stored 7 comes back to 0 on a single step either way.
    int next = languageIndex + step;
    if (next >= count)
        next = 0;
    else if (next < 0)
        next = count - 1;
    languageIndex = next;
    highlight();
}

QString DialogLanguageSetting::translateFileName() const
{
    return languageIndex == 0 ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
}

void DialogLanguageSetting::slot_pushButtonClicked(bool)
{
    // A sender that is not one of the buttons gives -1 and, like the blank button 0, changes
    // nothing.
    switch (functionButtons.indexOf(qobject_cast<QPushButton*>(sender()))) {
    case 1:
        changeLanguageIndex(-1);
        break;
    case 2:
        changeLanguageIndex(1);
        break;
    case 3:
        if (paramAdmin)
            paramAdmin->setParamItem(kWparam, kLanguage, languageIndex);
        accept();
        break;
    case 4:
        // A cancelled choice must not switch the interface: the language
        // announced afterwards is the stored one.
        languageIndex = storedIndex;
        reject();
        break;
    default:
        break;
    }
}

void DialogLanguageSetting::wheelEvent(QWheelEvent* event)
{
    const int modifiers = int(event->modifiers());
    if (modifiers != 0 && modifiers != 1)
        return;
    const QPoint angle = event->angleDelta();
    // One event moves one entry however large its angle; the horizontal angle counts only when the
    // vertical one is zero.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta > 0)
        changeLanguageIndex(1);
    else if (delta < 0)
        changeLanguageIndex(-1);
}

void DialogLanguageSetting::keyReleaseEvent(QKeyEvent* event)
{
    VPanel::keyReleaseEvent(event);
}
