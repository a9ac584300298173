#pragma once

#include "vpanel.h"

class QGridLayout;
class QListView;
class QStringListModel;

// Chooses the interface language, English or Chinese. OK stores the choice
// in the item "language" (0 English, anything else Chinese); CANCEL stores
// nothing and leaves the stored language as the one announced.
class DialogLanguageSetting : public VPanel
{
    Q_OBJECT
public:
    DialogLanguageSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogLanguageSetting() override;

    int exec() override;
    void changeLanguageIndex(int step);
    // "en_US" for index 0, "zh_CN" otherwise.
    QString translateFileName() const;
    int currentIndex() const { return languageIndex; }
    QListView* view() const { return listView; }

public slots:
    void slot_pushButtonClicked(bool flag) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void highlight();

    QGridLayout* gridLayout = nullptr;
    QWidget* listArea = nullptr;
    QListView* listView = nullptr;
    QStringListModel* model = nullptr;
    int languageIndex = 0;
    int storedIndex = 0;
};
