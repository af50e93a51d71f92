#pragma once

// Marking jobs driven by a client on the RPC line against the window and the
// card simulator: the simulator's job records read back, the serial a
// finished record marked told by its marks, and the client's side of a
// start, a wait and the counters.
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "objects/marktext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <memory>

namespace MarkingJobTest {

using namespace RpcWindowTest;

// One job the card recorded: how it ended and what it marked.
struct CardJob
{
    QString end;     // "done": the end command ran; "aborted": stopped before it
    QByteArray marks; // the marked segments, in order
    quint64 task = 0; // the job's task number, as the batch head carried it
};

inline QStringList recordFiles(const QString& recordDir)
{
    return QDir(recordDir).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
}

inline QList<CardJob> cardJobs(const QString& recordDir, qsizetype from = 0)
{
    QList<CardJob> jobs;
    const QDir dir(recordDir);
    for (const QString& name : recordFiles(recordDir).mid(from)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        CardJob job;
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            const QString type = line.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("job")) {
                job.end = line.value(QStringLiteral("end")).toString();
                job.task = quint64(line.value(QStringLiteral("task")).toInteger());
            }
            else if (type == QLatin1String("mark"))
                job.marks += QJsonDocument(QJsonArray{line.value(QStringLiteral("from")), line.value(QStringLiteral("to"))})
                                 .toJson(QJsonDocument::Compact);
        }
        jobs << job;
    }
    return jobs;
}

inline std::unique_ptr<MarkText> serialText(const QString& text)
{
    auto object = std::make_unique<MarkText>();
    object->setText(text);
    object->setFontPixelSize(MarkText::pixelSizeForCapHeightMM(2.0, object->fontSpec().font.family()));
    return object;
}

inline MarkText* addSerial(MarkDocument& doc, const QString& source)
{
    NumberingConfig c;
    c.enabled = true;
    c.prefix = QStringLiteral("SN");
    c.padding = 5;
    c.startValue = 1;
    c.sourceLogicalId = source;
    auto text = serialText(QStringLiteral("SN00001"));
    text->setNumberingConfig(c);
    MarkText* raw = text.get();
    doc.addObject(std::move(text));
    return raw;
}

inline QString serialName(int value)
{
    return QStringLiteral("SN%1").arg(value, 5, 10, QLatin1Char('0'));
}

// What the object shows between jobs: the serial the next job marks.
inline QString shownSerial(RpcTestClient& client, const MarkObject* object)
{
    return result(client, R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(object->id()) + "}}")
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

// Runs the event loop flat out until the condition holds: the abort times of
// the scan are finer than a timed wait's steps.
inline bool spinUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

inline QJsonObject replyWithId(RpcTestClient& client, const QByteArray& id)
{
    for (const QByteArray& line : replies(client)) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        if (reply.value(QStringLiteral("id")).toString().toUtf8() == id)
            return reply;
    }
    return {};
}

inline QList<QJsonObject> events(RpcTestClient& client, const QString& name)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : client.lines()) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(QStringLiteral("event")).toString() == name)
            out << record.value(QStringLiteral("data")).toObject();
    }
    return out;
}

inline const QJsonObject kAborted{{"result", false}, {"error", "marking aborted"}, {"errorCode", 20}};
inline const QJsonObject kAbortedGivenBack{{"result", false}, {"error", "marking aborted, serial numbers given back"}, {"errorCode", 20}};
inline const QJsonObject kAbortedKept{{"result", false}, {"error", "marking aborted, serial numbers kept"}, {"errorCode", 20}};

inline bool says(const QJsonObject& reply, const char* what)
{
    return reply.value(QStringLiteral("error")).toString().endsWith(QLatin1String(what));
}
inline const QJsonObject kLinkLost{{"result", false}, {"error", "card link lost"}, {"errorCode", 21}};
inline const QJsonObject kNoJob{{"result", false}, {"error", "no job started"}, {"errorCode", 23}};

inline QJsonObject withoutId(QJsonObject reply)
{
    reply.remove(QStringLiteral("id"));
    return reply;
}

inline QByteArray pathRequest(const char* method, const QString& path)
{
    return QJsonDocument(QJsonObject{{"method", QString::fromLatin1(method)}, {"params", QJsonObject{{"path", path}}}})
        .toJson(QJsonDocument::Compact);
}

inline QString nextText(RpcTestClient& client, quint64 id)
{
    return result(client, R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(id) + "}}")
        .toObject()
        .value(QStringLiteral("nextText"))
        .toString();
}

// Sends until the server takes it: 7 (busy) is the one refusal a client
// retries; any other ends the wait with that reply.
inline QJsonObject untilTaken(RpcTestClient& client, const QByteArray& request, int* busyReplies)
{
    QJsonObject reply;
    for (int attempt = 0; attempt < 5000; ++attempt) {
        reply = QJsonDocument::fromJson(call(client, request)).object();
        if (reply.value(QStringLiteral("errorCode")).toInt() != 7)
            return reply;
        ++*busyReplies;
    }
    return reply;
}

// What the card marked, told apart by the marks alone: the document is
// replaced by plain texts of the serial's look, one job per candidate
// serial; a finished record that contains a candidate's marks marked that
// serial. Run after the jobs under test: the document is left empty.
inline QList<QByteArray> candidateMarks(RpcWindowTest::CardRig& card, const QString& recordDir, int upTo)
{
    QList<QByteArray> byValue{QByteArray()}; // index = serial value
    MarkDocument& doc = card.rig.document;
    RpcTestClient& c = card.rig.client;
    card.sim.simulator()->setPacketsPerSecond(0);
    QList<quint64> ids;
    for (const auto& object : doc.objects())
        ids << object->id();
    doc.executor()->removeObjects(ids);
    for (int value = 1; value <= upTo; ++value) {
        const quint64 id = doc.executor()->addObject(serialText(serialName(value)), QStringLiteral("add"));
        const qsizetype before = recordFiles(recordDir).size();
        int busy = 0;
        if (untilTaken(c, R"({"method":"startMarking"})", &busy).value(QStringLiteral("result")) != QJsonValue(true)
            || result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})") != QJsonValue(true)
            || !QTest::qWaitFor([&] { return recordFiles(recordDir).size() == before + 1; }, 10000))
            return {};
        byValue << cardJobs(recordDir, before).value(0).marks;
        doc.executor()->removeObjects({id});
    }
    return byValue;
}

// The one candidate serial whose marks the record holds; -1 for none or
// more than one.
inline int serialOf(const CardJob& job, const QList<QByteArray>& candidates)
{
    int found = -1;
    for (int value = 1; value < candidates.size(); ++value) {
        if (candidates.at(value).isEmpty() || !job.marks.contains(candidates.at(value)))
            continue;
        if (found > 0)
            return -1;
        found = value;
    }
    return found;
}

// The serial of every finished job of these records, by task; -1 for one
// that marks none of the candidates.
inline QHash<quint64, int> finishedSerials(const QList<CardJob>& jobs, const QList<QByteArray>& candidates)
{
    QHash<quint64, int> serials;
    for (const CardJob& job : jobs) {
        if (job.end == QLatin1String("done"))
            serials.insert(job.task, serialOf(job, candidates));
    }
    return serials;
}

} // namespace MarkingJobTest
