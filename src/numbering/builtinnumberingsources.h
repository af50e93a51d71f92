#pragma once

namespace BuiltinNumberingSources {
// Registers the factories of the built-in source types with the pool; a
// second call changes nothing.
void registerAll();
} // namespace BuiltinNumberingSources
