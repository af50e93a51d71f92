/*
 * Supplies the base behaviour of the controller interface: optional operations refuse or do
 * nothing, and queries return neutral values. Only the port walks do real work, through the
 * virtual setOutputPort.
 */
#include "controller/markcontroller.h"

MarkController::MarkController(QObject* parent) : QObject(parent) {}

MarkController::~MarkController() = default;

bool MarkController::startMarkingAsync(MarkDocument*, const MarkOptions&)
{
    // Clears the reason left by an earlier start, so this refusal is not taken for an empty job.
    setStartRefusal(StartRefusal::None);
    return false;
}

bool MarkController::setOutputPort(int, bool, int)
{
    return false;
}

bool MarkController::setOutputPorts(quint16 mask, int pwm14, int pwm15)
{
    if (connectionState() != ConnectionState::Connected)
        return false;
    bool any = false;
    for (int port = 0; port < 16; ++port) {
        const int pwm = port == 14 ? pwm14 : port == 15 ? pwm15 : 100;
        // The call stands before "|| any" so that an accepted port does not short-circuit the
        // remaining ones.
        any = setOutputPort(port, (mask >> port) & 1u, pwm) || any;
    }
    return any;
}

bool MarkController::setOutputPortinbuf(int, bool, int)
{
    return false;
}

bool MarkController::setOutputPortsinbuf(quint16 mask, int pwm14, int pwm15)
{
    // The qualified call bypasses an override of setOutputPorts, but each port still goes through
    // the virtual setOutputPort.
    return MarkController::setOutputPorts(mask, pwm14, pwm15);
}

uint MarkController::lastInputPort() const
{
    return 0;
}

quint16 MarkController::lastOutputPort() const
{
    return 0;
}

quint16 MarkController::controllerLaserType() const
{
    return 0;
}

void MarkController::setLaserGreyArray(const std::array<quint8, 256>&) {}

void MarkController::setFThetaCorrection(std::shared_ptr<FThetaTable>, std::shared_ptr<FThetaCorrector>) {}

int MarkController::lastLaserInputPort() const
{
    // -1 lies outside the 0..255 of a port byte, so it cannot pass for a reading.
    return -1;
}
