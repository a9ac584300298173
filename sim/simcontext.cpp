/*
 * Keeps two tables of callbacks keyed by name, one for parts and one for boards, which registrar
 * objects fill and the run and build functions read later. A callback receives the shared context
 * and reports failure by returning false with an error text.
 */
#include "simcontext.h"

#include <map>
#include <set>
#include <string>

namespace {

struct Module
{
    SimModuleInit init;
    std::set<std::string> models;   // empty: every model
};

std::map<std::string, Module>& registry()
{
    // Built on first use, so a registrar that is a static object in another source file finds a
    // ready map whatever the order of static initialisation.
    static std::map<std::string, Module> modules;
    return modules;
}

std::map<std::string, SimModuleInit>& boards()
{
    static std::map<std::string, SimModuleInit> b;
    return b;
}

} // namespace

SimModuleRegistrar::SimModuleRegistrar(const char* name, SimModuleInit init, std::initializer_list<const char*> models)
{
    Module m{std::move(init), {}};
    for (const char* model : models)
        m.models.insert(model);
    // Assignment makes a second registration under the same name replace the first.
    registry()[name] = std::move(m);
}

bool simRunModules(SimContext& ctx, QString* error)
{
    const std::string model = ctx.model.toStdString();
    for (auto& [name, module] : registry()) {
        if (!module.models.empty() && !module.models.count(model))
            continue;
        QString err;
        if (!module.init(ctx, &err)) {
            if (error)
                *error = QString::fromStdString(name) + QStringLiteral(": ") + err;
            return false;
        }
    }
    return true;
}

SimBoardRegistrar::SimBoardRegistrar(const char* model, SimModuleInit build)
{
    boards()[model] = std::move(build);
}

QStringList simBoardModels()
{
    QStringList l;
    for (const auto& [model, build] : boards())
        l << QString::fromStdString(model);
    return l;
}

bool simBuildBoard(SimContext& ctx, QString* error)
{
    const auto it = boards().find(ctx.model.toStdString());
    if (it == boards().end()) {
        if (error)
            *error = QStringLiteral("no board model ") + ctx.model;
        return false;
    }
    return it->second(ctx, error);
}
