#pragma once

#include <QtGlobal>

// What the serial port classes do not tell: whether the line under a port's
// native handle is gone, so that a failing read can be told from a lost device.
namespace SerialLine {

// True when the other side of the line behind handle has closed (a
// pseudo-terminal's master, a device that went away). False where the system
// cannot say, and for an invalid handle.
bool hungUp(qintptr handle);

} // namespace SerialLine
