#pragma once

#include "document/markdocument.h"
#include "sdk/tarvexsdk.h"
#include "sdk/tarvexsdk_p.h"

#include <QString>

// The local refusals that several operation families share: the code and
// text an operation records with setError before it fails.
namespace TarvexSdkRefusal {

struct Refusal
{
    TarvexSDK::ErrorCode code = TarvexSDK::ErrorCode::None;
    QString text;
    explicit operator bool() const { return code != TarvexSDK::ErrorCode::None; }
};

inline QString notFoundText(quint64 id)
{
    return QStringLiteral("对象不存在：id=%1").arg(id);
}

// Negative values fall outside as well (unsigned comparison).
inline bool isLayerSlot(int layer)
{
    return unsigned(layer) < unsigned(MarkParams::kSlotCount);
}

inline Refusal layerRefusal(int layer)
{
    if (isLayerSlot(layer))
        return {};
    return {TarvexSDK::ErrorCode::InvalidArgument, QStringLiteral("层号超出范围：%1").arg(layer)};
}

// A document with its executor, under the given text.
inline Refusal executorRefusal(const TarvexSDKPrivate& d, const QString& text)
{
    if (d.executor())
        return {};
    return {TarvexSDK::ErrorCode::Internal, text};
}

// The operations whose executor call does not look at the editable flag
// (or whose caller must be told): a document with its executor that is
// editable now.
inline Refusal editableRefusal(const TarvexSDKPrivate& d)
{
    if (Refusal r = executorRefusal(d, QStringLiteral("document 或 executor 为空")))
        return r;
    if (!d.document->isEditable())
        return {TarvexSDK::ErrorCode::Busy, QStringLiteral("文档已锁定")};
    return {};
}

// The executor and the object, for the operations that edit one object.
inline Refusal objectRefusal(const TarvexSDKPrivate& d, quint64 id)
{
    if (Refusal r = executorRefusal(d, QStringLiteral("executor 为空")))
        return r;
    if (!d.document->findById(id))
        return {TarvexSDK::ErrorCode::ObjectNotFound, notFoundText(id)};
    return {};
}

} // namespace TarvexSdkRefusal
