#pragma once

#include "coordinator/markcoordinator.h"

// A coordinator over one document and controller (and a process bar, when a
// test has one), with the records the window keeps for it outside it.
struct CoordinatorSession
{
    CoordinatorSession(MarkDocument* doc, MarkController* controller, IMarkProgressBar* bar = nullptr)
        : coordinator(doc, controller, bar, nullptr, &last, &loopActive, &loopAborted, &sessions, &buildConnection)
    {
    }

    MarkOptions last;
    bool loopActive = false;
    bool loopAborted = false;
    quint64 sessions = 0;
    QMetaObject::Connection buildConnection;
    MarkCoordinator coordinator;
};
