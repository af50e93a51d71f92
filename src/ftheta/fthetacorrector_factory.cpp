/*
 * Keeps a process-wide table from algorithm id to creator, behind one mutex. Built-ins go in
 * through the same registerCorrector call as other algorithms. Until registerBuiltins has run,
 * create returns null for a built-in id, defaultId's included, unless it was registered by hand.
 */
#include "ftheta/fthetacorrector_factory.h"

#include "ftheta/fthetacorrector_bicubic.h"
#include "ftheta/fthetacorrector_bilinear.h"
#include "ftheta/fthetacorrector_bspline.h"
#include "ftheta/fthetacorrector_polynomial.h"
#include "ftheta/fthetacorrector_tps.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <mutex>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, FThetaCorrectorFactory::Creator> creators;
    std::once_flag builtinsOnce;
};

Registry& registry()
{
    static Registry r;
    return r;
}

template<typename T>
void registerType()
{
    // A temporary instance supplies the id, so the key cannot drift from what algorithmId returns.
    FThetaCorrectorFactory::registerCorrector(T().algorithmId(),
                                              [] { return std::make_shared<T>(); });
}

} // namespace

void FThetaCorrectorFactory::registerBuiltins()
{
    // A later built-in registration replaces an earlier creator stored under the same id.
    std::call_once(registry().builtinsOnce, [] {
        registerType<FThetaCorrectorBilinear>();
        registerType<FThetaCorrectorBicubic>();
        registerType<FThetaCorrectorPolynomial>();
        registerType<FThetaCorrectorBSpline>();
        registerType<FThetaCorrectorTPS>();
    });
}

void FThetaCorrectorFactory::registerCorrector(const QString& id, Creator creator)
{
    if (id.isEmpty() || !creator)
        return;
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.creators.insert(id, std::move(creator));
}

std::shared_ptr<FThetaCorrector> FThetaCorrectorFactory::create(const QString& id)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.creators.constFind(id);
    if (it == r.creators.constEnd())
        return nullptr;
    // The creator runs under the lock, and QMutex is not recursive, so it must not call back into
    // the factory.
    return (*it)();
}

QStringList FThetaCorrectorFactory::availableIds()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    QStringList ids = r.creators.keys();
    // QHash gives keys in no fixed order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString FThetaCorrectorFactory::defaultId()
{
    return QStringLiteral("polynomial3");
}
