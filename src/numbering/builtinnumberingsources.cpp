#include "numbering/builtinnumberingsources.h"

#include "numbering/localcountersource.h"

namespace BuiltinNumberingSources {

void registerAll()
{
    LocalCounterSource::registerFactory();
}

} // namespace BuiltinNumberingSources
