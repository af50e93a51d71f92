#pragma once

// A main window driven through its RPC port, with texts added through the
// port and barcodes (with or without their custom text) added directly.
#include "common/rpcwindowrig.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "objects/texttesthelpers.h"
#include "settings/appsettings.h"

#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUndoStack>

#include <cmath>
#include <memory>

namespace RpcTextTest {

constexpr int kCode128 = 20;

// Before any window: the data folder (and with it the font library) in a
// temporary place, the RPC port on loopback, no card.
inline void setUpWindowSettings(const QString& dataDir)
{
    RpcWindowTest::prepareSettings(dataDir);
}

// "@id" in a request's params stands for the object the test asks about.
inline QByteArray request(const QByteArray& method, QByteArray params, quint64 id = 0)
{
    params.replace("@id", QByteArray::number(id));
    return R"({"method":")" + method + R"(","params":)" + params + "}";
}

// Over a window of its own, or over the one of a card rig.
// Puts a value in the place of a token of a request's params.
inline QByteArray put(QByteArray params, const char* token, const QByteArray& value)
{
    return params.replace(token, value);
}

struct TextRig
{
    TextRig()
        : owned(std::make_unique<RpcWindowTest::Rig>())
        , base(*owned)
        , document(base.document)
        , client(base.client)
    {
        stepMergeClock();
    }
    explicit TextRig(RpcWindowTest::Rig& rig)
        : base(rig)
        , document(rig.document)
        , client(rig.client)
    {
        stepMergeClock();
    }

    // Edits of one object within the merge window become one step; here
    // each edit is a second after the one before, so every step shows.
    void stepMergeClock()
    {
        document.executor()->setMergeClock([now = qint64(0)]() mutable { return now += 1000; });
    }

    std::unique_ptr<RpcWindowTest::Rig> owned;
    RpcWindowTest::Rig& base;
    MarkDocument& document;
    RpcTestClient& client;

    QUndoStack* stack() const { return base.stack(); }
    int undoCount() const { return base.undoCount(); }

    QJsonObject ask(const QByteArray& method, const QByteArray& params, quint64 id = 0)
    {
        return QJsonDocument::fromJson(RpcWindowTest::call(client, request(method, params, id))).object();
    }

    // Added through the port; the history starts empty after it.
    quint64 addText(const QByteArray& params = R"({"text":"AB"})")
    {
        const quint64 id = quint64(ask("addText", params).value(QStringLiteral("result")).toInteger());
        stack()->clear();
        return id;
    }

    quint64 addBarcode(bool customText)
    {
        auto barcode = std::make_unique<MarkBarcode>();
        barcode->setBarcodeParams(QStringLiteral("12345678"), kCode128, 2, false, false);
        const quint64 id = document.executor()->addObject(std::move(barcode), QStringLiteral("add"));
        if (customText)
            document.executor()->setBarcodeHrtMode(id, MarkBarcode::HrtCustomText);
        stack()->clear();
        return id;
    }

    // Aborts the running job and waits for the window to be idle again.
    bool abortJob()
    {
        return ask("abortMarking", "{}").value(QStringLiteral("result")) == QJsonValue(true)
            && ask("waitForIdle", R"({"timeout":20000})").value(QStringLiteral("result")) == QJsonValue(true);
    }

    MarkText* text(quint64 id) const { return dynamic_cast<MarkText*>(document.findById(id)); }
    MarkBarcode* barcode(quint64 id) const { return dynamic_cast<MarkBarcode*>(document.findById(id)); }

    QStringList undoTexts() const
    {
        QStringList texts;
        for (int i = 0; i < stack()->count(); ++i)
            texts << stack()->text(i);
        return texts;
    }
};

using TextTest::capPixelSize;

inline QString errorOf(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("error")).toString();
}

inline int codeOf(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("errorCode")).toInt();
}

} // namespace RpcTextTest
