/*
 * Each source type registers its own factory; this function only calls them in turn, so a further
 * built-in type needs a line here.
 */
#include "numbering/builtinnumberingsources.h"

#include "numbering/csvnumbersource.h"
#include "numbering/localcountersource.h"
#include "numbering/networknumbersource.h"
#include "numbering/serialnumbersource.h"

namespace BuiltinNumberingSources {

void registerAll()
{
    LocalCounterSource::registerFactory();
    CsvNumberSource::registerFactory();
    SerialNumberSource::registerFactory();
    NetworkNumberSource::registerFactory();
}

} // namespace BuiltinNumberingSources
