#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FThetaCorrector;

// Process-wide registry of correction algorithms: id -> creator. Every
// operation may be called from any thread.
class FThetaCorrectorFactory
{
public:
    using Creator = std::function<std::shared_ptr<FThetaCorrector>()>;

    // Registers the five built-in algorithms, once per process.
    static void registerBuiltins();

    // Stores `creator` under `id`, replacing an earlier one; ignores an empty
    // id or creator.
    static void registerCorrector(const QString& id, Creator creator);

    // A new instance, or null for an id that is not registered (ids compare
    // case-sensitively). The built-ins are not registered here.
    static std::shared_ptr<FThetaCorrector> create(const QString& id);

    // Every registered id, sorted.
    static QStringList availableIds();

    static QString defaultId();
};
