#pragma once

#include "commands/commandexecutor.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "sdk/tarvexsdk.h"
#include "sdk/tarvexsdk_p.h"

// The local SDK's own document and controller link, which no operation of
// the SDK hands out.
struct TarvexSdkTestAccess
{
    static MarkDocument* document(TarvexSDK& sdk) { return sdk.d->document; }
    static TcpMarkController* controller(TarvexSDK& sdk) { return qobject_cast<TcpMarkController*>(sdk.d->controller); }
};
