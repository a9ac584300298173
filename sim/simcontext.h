#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class SimBoard;
class SimControl;
class SimRegisterFile;
class SimRegisterMap;
class SimReportPort;
class SimPtyNode;

// What every part of the simulator can reach: the sysroot, the board model
// and its options, the control line protocol, the board's registers and
// report line, and the serial nodes.
struct SimContext
{
    QString sysroot;
    QString model;                 // "--model": the board being simulated
    int periodMs = 0;              // "--period"; 0: the board's own
    bool endFirst = false;         // "--end-first"
    SimControl* control = nullptr;
    // Both board models: the registers behind the I2C bus and the report line.
    SimRegisterFile* registerFile = nullptr;
    SimBoard* board = nullptr;
    // The kr570 board's own classes (null for another model), for the parts
    // that exist on that board only (its boot loader).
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
// printed; a false result ends the simulator with the error. A part that
// exists on some board models only names them; without names it runs for
// every model.
using SimModuleInit = std::function<bool(SimContext&, QString* error)>;

struct SimModuleRegistrar
{
    SimModuleRegistrar(const char* name, SimModuleInit init, std::initializer_list<const char*> models = {});
};

// Runs every registered init for ctx.model in name order.
bool simRunModules(SimContext& ctx, QString* error);

// Each board model builds its register file and report line from its own
// source file, setting ctx.registerFile and ctx.board and adding the control
// commands only that board has:
//   static SimBoardRegistrar reg("kr570", [](SimContext& ctx, QString* err) { ...; return true; });
struct SimBoardRegistrar
{
    SimBoardRegistrar(const char* model, SimModuleInit build);
};

QStringList simBoardModels();
// Builds the board of ctx.model (the "ttyS1" node and ctx.control exist).
bool simBuildBoard(SimContext& ctx, QString* error);
