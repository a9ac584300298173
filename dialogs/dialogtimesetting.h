#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
namespace Ui {
class DialogTimeSetting;
}

// Date, time, UTC offset and NTP servers, set with the front-panel keys and
// the knob. OK writes what the operator changed: the offset as the time zone
// of /etc/profile, the date and time shown to the system clock and both
// real-time clocks; NTP UPDATE asks the two servers for the time. All of it
// is clock work, done in the clock's queue after what is queued there.
class DialogTimeSetting : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTimeSetting(QWidget* parent = nullptr);
    ~DialogTimeSetting() override;

    QString ntpServer(int i) const;
    void setNtpServer(int i, const QString& text);

    // The UTC offset in hours that a TZ value of the form "Etc/GMT<n>" stands
    // for: -n, held to -12..14 as the clock can be set. A remainder that is
    // not a whole number gives 0; an empty TZ gives `localHours`.
    static int utcOffsetFromTz(const QString& tz, int localHours);

    // What the labels show (read by tests and the operator's checks).
    QDateTime displayDate() const { return display; }
    void setDisplayDate(const QDateTime& date);
    int selectedLabel() const { return selected; }
    QList<QLabel*> valueLabels() const { return labels; }
    QWidget* form(const char* name) const;

public slots:
    void accept() override;
    void slot_OnUpdateButtonClick(bool checked = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* functionButton(int key) const;
    // Shows the clock as read now; OK writes only what differs from it.
    void showClock(const QDateTime& now);
    QStringList shownTexts() const;
    void showDisplayDate();
    // The clock's date lies outside what the date cells take.
    bool dateOutOfRange() const;
    void showDateNotice();
    void selectLabel(int index);
    void changeSelected(int delta);
    void openKeyboard(QWidget* field);

    Ui::DialogTimeSetting* ui;
    int selected = -1;
    const QString selectedStyle;
    const QString normalStyle;
    QDateTime display;
    QList<QLabel*> labels;
    QLabel* dateNotice = nullptr;   // shown while the date is out of range
    QStringList clockTexts;   // the labels as the clock was last read
};
