/*
 * Resolves the data folder afresh on each call, so a change of the environment variable takes
 * effect at once.
 */
#include "platform/apppaths.h"

#include <QCoreApplication>
#include <QDir>

QString AppPaths::dataDir()
{
    const QString overridden = qEnvironmentVariable(kDataDirVariable);
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    // applicationDirPath() needs an application object, hence the fallback below.
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(QDir::currentPath());
}

QString AppPaths::dataPath(const QString& relative)
{
    return QDir::cleanPath(dataDir() + QLatin1Char('/') + relative);
}
