#pragma once

#include <QString>

namespace HostInfo {

// The machine's name as files record it: COMPUTERNAME where the system sets
// it (decoded from the local 8-bit encoding), else the host name.
QString computerName();

} // namespace HostInfo
