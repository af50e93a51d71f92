#pragma once

#include <QStringList>

namespace FontSubstitutes {

// Families tried, in order, for a text whose own font is missing: the four
// Windows families first, then the families this platform ships with.
QStringList substituteFamilies();

} // namespace FontSubstitutes
