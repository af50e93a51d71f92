#pragma once

#include "rpc/rpccontext.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QPointF>
#include <QString>

#include <memory>

// The common end of the creation methods: position, the current layer slot,
// the executor's undo step. The new id, or 0 when the document refuses the
// object (or there is none); the object is then discarded.
inline quint64 rpcAddObject(RpcContext& c, std::unique_ptr<MarkObject> object, const QPointF& position,
                            const QString& undoText)
{
    object->setPosition(position);
    if (!c.document || !c.document->executor())
        return 0;
    object->setLayerId(quint64(c.document->currentLayer()));
    return c.document->executor()->addObject(std::move(object), undoText);
}
