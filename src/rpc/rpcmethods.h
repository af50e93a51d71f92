#pragma once

#include "rpc/rpccontext.h"
#include "rpc/rpcparams.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

struct NumberingConfig;

// One RPC method: reads its parameters, acts on the context and adds its
// members ("result", or "error" and "errorCode") to the reply.
using RpcHandler = void (*)(RpcContext& context, const QJsonObject& params, QJsonObject& reply);

// The methods by name, each with what the busy guard needs to know of it.
// A method changes the document or its settings unless it is entered as
// free, so one entered without a thought is refused while a job or an
// import runs rather than let through.
class RpcMethodTable
{
public:
    struct Method
    {
        RpcHandler handler = nullptr;
        bool changesDocument = false;
    };

    // Changes the document or its settings: refused while busy.
    void insert(const QString& name, RpcHandler handler) { m_methods.insert(name, {handler, true}); }
    // Answered while busy: it only reads, acts on the link or the card, or
    // checks the session itself (start, abort).
    void insertFree(const QString& name, RpcHandler handler) { m_methods.insert(name, {handler, false}); }

    bool contains(const QString& name) const { return m_methods.contains(name); }
    Method value(const QString& name) const { return m_methods.value(name); }
    QSet<QString> changingMethods() const;

private:
    QHash<QString, Method> m_methods;
};

// The method families, each adding its methods to the table.
namespace RpcMethods {

// Controller link, the two global settings and the document as a whole.
void addDeviceMethods(RpcMethodTable& table);
// Lists, searches and the common properties of objects.
void addObjectQueries(RpcMethodTable& table);
// Starting and aborting jobs, link states and output ports.
void addMarkingMethods(RpcMethodTable& table);
// Image export, versions, capabilities, the programming guide, object types.
void addMetaMethods(RpcMethodTable& table);
// Object properties, the canvas view, layer slots, groups, selection, arrangement.
void addArrangeMethods(RpcMethodTable& table);
// Outline and fill switches, fill groups, removal, duplication, undo and macros.
void addFillUndoMethods(RpcMethodTable& table);
// Layer slot colours and laser parameters.
void addLayerMethods(RpcMethodTable& table);
void addCreateMethods(RpcMethodTable& table); // new shapes
void addTextMethods(RpcMethodTable& table); // text content, fonts, bitmap forms
void addTextLayoutMethods(RpcMethodTable& table); // text layout, text info, measuring, new texts
void addBarcodeMethods(RpcMethodTable& table); // barcode properties, addBarcode
void addImportMethods(RpcMethodTable& table); // bitmap and CAD files, no dialog
void addNumberingMethods(RpcMethodTable& table); // numbering settings and rounds of texts and barcodes
void addCounterMethods(RpcMethodTable& table); // the per-object counters

// The "layer" of a method that needs a real slot, read by RpcParams::layer
// (`missing` when absent): false and the error reply "Invalid layer: %1"
// (code 15) for anything but 0..255.
bool readLayerSlot(const QJsonObject& params, int missing, int* layer, QJsonObject& reply);
// Content longer than a text keeps, for a text or a barcode: the error reply
// (code 4) and true; false when it fits.
bool refuseLongText(const QString& text, QJsonObject& reply);
// A setter's keys of the wrong kind (see RpcParams::Kind): the error reply
// "Invalid parameter: <key>" (code 4) and true, so that nothing changes; a
// string "90" is never read as 0. False when all are right. The methods
// that change something check every key they read before they act.
bool refuseWrongKeys(const QJsonObject& params, QJsonObject& reply, std::initializer_list<RpcParams::KeyKind> keys);
// The same reply for a key found otherwise (empty: false, nothing set).
bool refuseWrongKind(const QString& key, QJsonObject& reply);
// Numbering settings the counters cannot run with, for a text or a barcode:
// the error reply (code 15) and true; false when they are valid.
bool refuseInvalidNumbering(const NumberingConfig& config, QJsonObject& reply);

inline void setResult(QJsonObject& reply, const QJsonValue& result)
{
    reply.insert(QStringLiteral("result"), result);
}

inline void setError(QJsonObject& reply, const QString& text, int code)
{
    reply.insert(QStringLiteral("error"), text);
    reply.insert(QStringLiteral("errorCode"), code);
}

} // namespace RpcMethods
