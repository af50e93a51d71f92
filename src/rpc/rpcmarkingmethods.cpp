// Starting and aborting jobs, the link's states and the output ports. None
// of these is refused while marking: the start path checks the session
// itself and the ports serve handshakes during a job.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "controller/markcontroller.h"
#include "coordinator/markcoordinator.h"

using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

void startMarking(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // "redGuide": "true" read as false would fire the laser for a preview.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"loop", K::Switch}, {"redGuide", K::Switch}})) {
        setResult(reply, false);
        // No job was started: a wait that follows must not answer the last one.
        if (c.coordinator)
            c.coordinator->noteStartRefused();
        return;
    }
    // Every visible object, never only the selection.
    MarkOptions options;
    options.redGuide = RpcParams::boolean(p, QStringLiteral("redGuide"));
    // A red-light preview repeats until it is aborted, as F1 in the window.
    options.loop = RpcParams::boolean(p, QStringLiteral("loop")) || options.redGuide;
    const bool started = c.startMarking && c.startMarking(options);
    setResult(reply, started);
    if (started)
        return;
    const RpcContext::StartError error = c.lastStartError ? c.lastStartError() : RpcContext::StartError();
    // Refused as busy, the job before is still the one a wait is about.
    if (c.coordinator && error.code != 7)
        c.coordinator->noteStartRefused();
    RpcMethods::setError(reply, error.text.isEmpty() ? QStringLiteral("无法开始打标") : error.text,
                         error.code > 0 ? error.code : 16);
}

void setOutputPort(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"pwm", K::Integer}, {"port", K::Integer}, {"on", K::Switch}}))
        return;
    const int pwm = RpcParams::integer(p, QStringLiteral("pwm"));
    const bool on = RpcParams::boolean(p, QStringLiteral("on"));
    const int port = RpcParams::integer(p, QStringLiteral("port"));
    setResult(reply, c.controller && c.controller->setOutputPort(port, on, pwm));
}

void setOutputPorts(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"pwm15", K::Integer}, {"pwm14", K::Integer}, {"mask", K::Integer}}))
        return;
    const int pwm15 = RpcParams::integer(p, QStringLiteral("pwm15"));
    const int pwm14 = RpcParams::integer(p, QStringLiteral("pwm14"));
    const quint16 mask = quint16(RpcParams::integer(p, QStringLiteral("mask")));
    setResult(reply, c.controller && c.controller->setOutputPorts(mask, pwm14, pwm15));
}

} // namespace

void RpcMethods::addMarkingMethods(RpcMethodTable& t)
{
    t.insertFree(QStringLiteral("startMarking"), startMarking);
    t.insertFree(QStringLiteral("abortMarking"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        if (c.abortMarking)
            c.abortMarking();
        setResult(r, true);
    });
    t.insertFree(QStringLiteral("operationState"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, c.controller ? int(c.controller->operationState()) : 0);
    });
    t.insertFree(QStringLiteral("markingPhase"), [](RpcContext&, const QJsonObject&, QJsonObject& r) { setResult(r, 0); });
    t.insertFree(QStringLiteral("lastInputPort"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, c.controller ? qint64(c.controller->lastInputPort()) : 0);
    });
    t.insertFree(QStringLiteral("lastOutputPort"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, c.controller ? int(c.controller->lastOutputPort()) : 0);
    });
    t.insertFree(QStringLiteral("setOutputPort"), setOutputPort);
    t.insertFree(QStringLiteral("setOutputPorts"), setOutputPorts);
    t.insertFree(QStringLiteral("controllerLaserType"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, c.controller ? int(c.controller->controllerLaserType()) : 0);
    });
}
