#pragma once

#include <QObject>
#include <QString>

// A recorder placeholder: nothing records through it.
class VAudioRecorder : public QObject
{
    Q_OBJECT
public:
    VAudioRecorder(QObject* parent, QString name);
};
