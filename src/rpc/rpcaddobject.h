#pragma once

#include "rpc/rpccontext.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QPointF>
#include <QString>

#include <memory>

namespace RpcMethods {

// The steps every creation method ends with, once the object has its
// content: position, the document's current layer slot, the executor's
// undo step. The new id, or 0 when the document refuses it (or there is none).
inline quint64 addToDocument(RpcContext& c, std::unique_ptr<MarkObject> object, const QPointF& position,
                             const QString& undoText)
{
    object->setPosition(position);
    if (!c.document || !c.document->executor())
        return 0;
    object->setLayerId(quint64(c.document->currentLayer()));
    return c.document->executor()->addObject(std::move(object), undoText);
}

} // namespace RpcMethods
