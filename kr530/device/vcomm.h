#pragma once

#include <QObject>

namespace kr530 {

// An empty QObject the older program carries; nothing creates it.
class VComm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

} // namespace kr530
