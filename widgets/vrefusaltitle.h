#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;

// A title line that tells why a change was refused for as long as the
// refusal stands: a menu's cell or the memory list's write that a kept
// transmission held shows the refusal in the title until that transmission
// ends, then the title the panel has by then comes back. The window's own
// notice is covered by the panel, so the title is where it is told.
//
// GUI thread only. The refusal's cause is asked (`holds`) on a short timer
// while the refusal is shown and not otherwise.
class VRefusalTitle : public QObject
{
    Q_OBJECT
public:
    explicit VRefusalTitle(QLabel* label, QObject* parent = nullptr);

    // Shows `text` until `holds` answers false.
    void show(const QString& text, std::function<bool()> holds);
    // The panel's own title: shown at once, or once the refusal has gone.
    void setTitle(const QString& title);
    bool shown() const { return m_shown; }

    static constexpr int kCheckMs = 100;

private:
    void check();

    QLabel* m_label;
    QString m_title;
    bool m_shown = false;
    std::function<bool()> m_holds;
    QTimer m_timer;
};
