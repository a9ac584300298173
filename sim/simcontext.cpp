#include "simcontext.h"

#include <map>
#include <string>

namespace {
std::map<std::string, SimModuleInit>& registry()
{
    static std::map<std::string, SimModuleInit> modules;
    return modules;
}
}

SimModuleRegistrar::SimModuleRegistrar(const char* name, SimModuleInit init)
{
    registry()[name] = std::move(init);
}

bool simRunModules(SimContext& ctx, QString* error)
{
    for (auto& [name, init] : registry()) {
        QString err;
        if (!init(ctx, &err)) {
            if (error)
                *error = QString::fromStdString(name) + QStringLiteral(": ") + err;
            return false;
        }
    }
    return true;
}
