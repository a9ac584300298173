#pragma once

#include <QObject>

// A Wi-Fi manager without behaviour, kept for owners that expect the class.
class WifiManager : public QObject
{
    Q_OBJECT
public:
    explicit WifiManager(QObject* parent = nullptr);
};
