#include "platform/serialline.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace SerialLine {

bool hungUp(qintptr handle)
{
#ifdef Q_OS_UNIX
    if (handle < 0)
        return false;
    pollfd entry{};
    entry.fd = int(handle);
    entry.events = POLLIN;
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    return (entry.revents & (POLLHUP | POLLNVAL)) != 0;
#else
    // A lost USB adapter already shows as a resource error there.
    Q_UNUSED(handle);
    return false;
#endif
}

} // namespace SerialLine
