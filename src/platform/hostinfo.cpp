/*
 * An empty COMPUTERNAME counts as unset, so the host name is used.
 */
#include "platform/hostinfo.h"

#include <QSysInfo>

namespace HostInfo {

QString computerName()
{
    const QString name = qEnvironmentVariable("COMPUTERNAME");
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

} // namespace HostInfo
