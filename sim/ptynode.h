#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// A pseudo-terminal whose slave end is offered under a node path (a symbolic
// link to /dev/pts/N). The simulator owns the master end; it also keeps the
// slave open so the line's raw settings survive between users and the
// master never sees a hang-up. The node can be removed and made again, and
// its line hung up.
class SimPtyNode : public QObject
{
    Q_OBJECT
public:
    // What removing the node does to the line behind it.
    enum Removal {
        KeepLine,   // only the link goes: whoever holds the line keeps it
        HangUp,     // the line goes too (a device unplugged): holders see a
                    // hang-up, and creating the node makes a new line
    };

    SimPtyNode(const QString& nodePath, QObject* parent = nullptr);
    SimPtyNode(const QString& nodePath, Removal removal, QObject* parent = nullptr);
    ~SimPtyNode() override;

    bool open(QString* error);
    bool isOpen() const { return m_master >= 0; }
    QString nodePath() const { return m_node; }
    QString slaveName() const { return m_slaveName; }

    // Writes to the master; data the line cannot take now is dropped, like a
    // serial line nobody reads. Returns the bytes taken.
    int write(const QByteArray& data);
    // Called with what the program wrote to the slave end.
    void setReader(std::function<void(const QByteArray&)> reader) { m_reader = std::move(reader); }

    bool removeNode();
    // Removes the node and closes its line whatever the node's Removal (a
    // serial adapter unplugged while the board runs on): holders see a
    // hang-up. createNode() then makes a new line.
    bool hangUp();
    // Links the node to the line, opening a new one when the old was hung up.
    bool createNode();
    bool nodeExists() const;

private:
    bool openLine(QString* error);
    void closeLine();
    void onReadable();

    QString m_node;
    Removal m_removal = KeepLine;
    QString m_slaveName;
    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(const QByteArray&)> m_reader;
};
