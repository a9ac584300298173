#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class SimControl;
class SimRegisterMap;
class SimReportPort;
class SimPtyNode;

// What every part of the simulator can reach: the sysroot, the control line
// protocol, the board's registers, the report port and the serial nodes.
struct SimContext
{
    QString sysroot;
    SimControl* control = nullptr;
    SimRegisterMap* registers = nullptr;
    SimReportPort* reportPort = nullptr;
    // Serial nodes by name ("ttyS1", "ttyS2", "rfcomm0", "civ", "bt"...), for
    // the node remove/create commands.
    QHash<QString, SimPtyNode*> nodes;

    QString path(const QString& rel) const { return sysroot + QLatin1Char('/') + rel; }
};

// Further simulated parts register themselves from their own source file:
//   static SimModuleRegistrar reg("inputfifo", [](SimContext& ctx, QString* err) { ...; return true; });
// Each init runs once, after the core parts exist and before "ready" is
// printed; a false result ends the simulator with the error.
using SimModuleInit = std::function<bool(SimContext&, QString* error)>;

struct SimModuleRegistrar
{
    SimModuleRegistrar(const char* name, SimModuleInit init);
};

// Runs every registered init in name order.
bool simRunModules(SimContext& ctx, QString* error);
