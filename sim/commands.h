#pragma once

struct SimContext;
class SimI2cServer;

// The control commands of the report port, the registers and the nodes.
void simRegisterCoreCommands(SimContext& ctx, SimI2cServer* i2c);
