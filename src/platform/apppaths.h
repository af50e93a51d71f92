#pragma once

#include <QString>

// The one place that decides where the data "beside the executable" lives:
// the settings file, layer files, font folders, counters, translations.
// TARVEX_DATA_DIR overrides the executable's folder, so development runs and
// every test can use a folder of their own.
class AppPaths
{
public:
    static constexpr const char* kDataDirVariable = "TARVEX_DATA_DIR";

    // Absolute path of the data folder, without a trailing separator.
    static QString dataDir();
    // dataDir() joined with a relative name ("tarvexcfg", "nuvlayer", ...).
    static QString dataPath(const QString& relative);
};
