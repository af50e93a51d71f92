/*
 * Runs the application's main window in-process and sends it JSON requests through a test client,
 * then compares the replies, the document and the simulated card's counters with fixed
 * expectations. Slots that need a window build a Rig, or a CardRig when a marking card must
 * answer, so documents do not carry over from one test to the next. What they do share is the
 * application settings and one temporary folder, both set up in initTestCase before the other
 * slots run. Slots ending in _data supply the rows for the slot of the same name. Tests that start
 * a job on the slow card abort it and wait for idle before they end.
 */
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/rpctestclient.h"
#include "common/testobjects.h"
#include "sequence/sequencetesthelpers.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "objects/marktext.h"
#include "rpc/aiguideprovider.h"
#include "rpc/rpcjsonforms.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <memory>

using namespace RpcWindowTest;

namespace {

using SequenceTest::addRect;

// The total length the card marked in its one recorded job.
double markedLength(const QString& recordDir)
{
    // Exactly one record file is expected. With none, or with several, the result is -1, which
    // cannot pass the caller's check for a length near 60, so a missing or repeated job shows up
    // as a failure.
    const QStringList jobs = QDir(recordDir).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
    if (jobs.size() != 1)
        return -1;
    QFile file(QDir(recordDir).filePath(jobs.first()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    double length = 0;
    // Each line holds one JSON object. A line that does not parse becomes an empty object, whose
    // type is not "mark", so it is skipped like the other kinds of record.
    while (!file.atEnd()) {
        const QJsonObject segment = QJsonDocument::fromJson(file.readLine()).object();
        if (segment.value(QStringLiteral("type")).toString() != QLatin1String("mark"))
            continue;
        const QJsonArray from = segment.value(QStringLiteral("from")).toArray();
        const QJsonArray to = segment.value(QStringLiteral("to")).toArray();
        // Straight-line length of the segment: from [0,0] to [3,4] adds 5. A missing coordinate
        // reads as 0 rather than stopping the sum.
        length += std::hypot(to.at(0).toDouble() - from.at(0).toDouble(), to.at(1).toDouble() - from.at(1).toDouble());
    }
    return length;
}

} // namespace

// Qt Test finds the private slots by reflection and calls them in order of declaration. The
// temporary folder belongs to the test object, so files written by one slot stay until the whole
// run ends.
class TestMainWindowRpcMethods : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this slot once before the others. If the folder check fails here, the
    // remaining tests are not run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Has to come before the first window is built, because the tests expect settings prepared
        // for the temporary folder.
        RpcWindowTest::prepareSettings(m_dir.path());
    }

    // Requests and replies are compared as raw bytes, so the rows also pin the compact form and
    // the alphabetical key order. They run against a document of two rectangles, "first" and
    // "second", which is why objectCount answers 2.
    void frame_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // An error reply carries error, errorCode and the request's id, but no result key.
        QTest::newRow("unknown method") << QByteArray(R"({"id":5,"method":"Foo"})")
                                        << QByteArray(R"({"error":"Method not found: Foo","errorCode":9,"id":5})");
        QTest::newRow("no method") << QByteArray(R"({"id":1})")
                                   << QByteArray(R"({"error":"Method not found: ","errorCode":9,"id":1})");
        // A method that is not a string counts as an empty name and gets the same answer as a
        // request without a method.
        QTest::newRow("method not a string") << QByteArray(R"({"id":1,"method":3})")
                                             << QByteArray(R"({"error":"Method not found: ","errorCode":9,"id":1})");
        QTest::newRow("case differs") << QByteArray(R"({"id":1,"method":"objectcount"})")
                                      << QByteArray(R"({"error":"Method not found: objectcount","errorCode":9,"id":1})");
        QTest::newRow("name no family offers") << QByteArray(R"({"id":1,"method":"importVideo"})")
                                               << QByteArray(R"({"error":"Method not found: importVideo","errorCode":9,"id":1})");
        QTest::newRow("string id") << QByteArray(R"({"id":"a b","method":"objectCount"})")
                                   << QByteArray(R"({"id":"a b","result":2})");
        // The id is 2^53 + 1, which a double cannot hold: it would come back ending in 992. The
        // row shows that the id is echoed as a 64-bit integer.
        QTest::newRow("64-bit id") << QByteArray(R"({"id":9007199254740993,"method":"objectCount"})")
                                   << QByteArray(R"({"id":9007199254740993,"result":2})");
        // Without an id the request is still answered, and the reply simply has no id key.
        QTest::newRow("no id") << QByteArray(R"({"method":"objectCount"})") << QByteArray(R"({"result":2})");
        // Params that are not an object count as having no fields. No object id is found, so the
        // name is the empty one given for a missing object.
        QTest::newRow("params as an array") << QByteArray(R"({"id":1,"method":"objectName","params":[1]})")
                                            << QByteArray(R"({"id":1,"result":""})");
        // Object ids may also come as decimal strings: "2" finds the second rectangle. Plain
        // integer parameters are stricter, as the rows for type below show.
        QTest::newRow("id as a decimal string") << QByteArray(R"({"id":1,"method":"objectName","params":{"id":"2"}})")
                                                << QByteArray(R"({"id":1,"result":"second"})");
        QTest::newRow("id as an object") << QByteArray(R"({"id":1,"method":"objectName","params":{"id":{}}})")
                                         << QByteArray(R"({"id":1,"result":""})");
        QTest::newRow("id as an array") << QByteArray(R"({"id":1,"method":"objectName","params":{"id":[2]}})")
                                        << QByteArray(R"({"id":1,"result":""})");
        QTest::newRow("id as null") << QByteArray(R"({"id":1,"method":"objectName","params":{"id":null}})")
                                    << QByteArray(R"({"id":1,"result":""})");
        // 2.5 is not cut down to 2. If it were, the answer would be 2, the number of rectangles,
        // and not 0.
        QTest::newRow("integer as a fraction") << QByteArray(R"({"id":1,"method":"objectCountByType","params":{"type":2.5}})")
                                               << QByteArray(R"({"id":1,"result":0})");
        QTest::newRow("integer as a string") << QByteArray(R"({"id":1,"method":"objectCountByType","params":{"type":"2"}})")
                                             << QByteArray(R"({"id":1,"result":0})");
        // The control for the two rows above: the same request with a proper integer does count
        // both rectangles.
        QTest::newRow("integer") << QByteArray(R"({"id":1,"method":"objectCountByType","params":{"type":2}})")
                                 << QByteArray(R"({"id":1,"result":2})");
    }

    void frame()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        Rig rig;
        addRect(rig.document, QRectF(0, 0, 1, 1))->setName(QStringLiteral("first"));
        TestObject* second = addRect(rig.document, QRectF(0, 0, 2, 2));
        second->setName(QStringLiteral("second"));
        // The row with the id "2" has this number written into its request, so the document must
        // number its objects from 1 for the row to mean anything.
        QCOMPARE(second->id(), quint64(2));
        QCOMPARE(call(rig.client, request), reply);
    }

    // Follows setters through their getters, because a reply of true only says that the request
    // was handled. Values out of range are limited or ignored without an error, while a value that
    // is not a number is refused.
    void settingsAndDocumentParams()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        // With no params the call still answers true, and both sides end up at the lower limit of
        // 0.1 instead of keeping their old values.
        QCOMPARE(call(c, R"({"id":1,"method":"setMarkAreaSize"})"), QByteArray(R"({"id":1,"result":true})"));
        QCOMPARE(call(c, R"({"id":2,"method":"markAreaSize"})"), QByteArray(R"({"id":2,"result":{"h":0.1,"w":0.1}})"));
        // The sides are limited separately: 3000 becomes 2000, while 100 is within range and
        // stays.
        call(c, R"({"method":"setMarkAreaSize","params":{"w":3000,"h":100}})");
        QCOMPARE(call(c, R"({"id":3,"method":"markAreaSize"})"), QByteArray(R"({"id":3,"result":{"h":100,"w":2000}})"));

        // Layer 5 is set first so that the next request has something to leave alone. Layer 300 is
        // answered with true, yet the current layer is still 5 afterwards.
        call(c, R"({"method":"setCurrentLayer","params":{"layer":5}})");
        QCOMPARE(call(c, R"({"id":4,"method":"setCurrentLayer","params":{"layer":300}})"),
                 QByteArray(R"({"id":4,"result":true})"));
        QCOMPARE(result(c, R"({"method":"currentLayer"})").toInt(), 5);

        // The value is capped: 2000000 is stored as 1000000, and the getter returns the stored
        // number.
        QCOMPARE(call(c, R"({"id":5,"method":"setDocumentParams","params":{"endTcUs":2000000}})"),
                 QByteArray(R"({"id":5,"result":true})"));
        QCOMPARE(call(c, R"({"id":6,"method":"getDocumentParams"})"),
                 QByteArray(R"({"id":6,"result":{"endTcUs":1000000}})"));
        // Text that is no number is the one case here that gives an error, and the message names
        // the parameter.
        QCOMPARE(call(c, R"({"id":7,"method":"setDocumentParams","params":{"endTcUs":"abc"}})"),
                 QByteArray(R"({"error":"Invalid parameter: endTcUs","errorCode":4,"id":7})"));
        // An empty request succeeds and changes nothing. The document is read directly, so this
        // also shows that the refused "abc" left the capped value in place.
        QCOMPARE(result(c, R"({"method":"setDocumentParams"})"), QJsonValue(true));
        QCOMPARE(rig.document.documentParams().endTcUs, 1000000.0);

        // The address stored in the settings wins over the host parameter, so connectedHost must
        // report the stored one although the request names another.
        AppSettings::instance()->setControllerIp(QStringLiteral("10.1.2.3"));
        QCOMPARE(result(c, R"({"method":"connectToDevice","params":{"host":"127.0.0.2","port":1}})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"connectedHost"})").toString(), QStringLiteral("10.1.2.3"));
        // The settings object is shared by the whole process, so the stored address is cleared
        // again. Otherwise later tests that connect would pick it up.
        call(c, R"({"method":"disconnectFromDevice"})");
        AppSettings::instance()->setControllerIp(QString());
    }

    // A client that acts on the reply must already have seen the change it caused, so the event
    // has to be sent ahead of the reply on the same connection.
    void modifiedEventBeforeReply()
    {
        Rig rig;
        // The event reports a change of state, so the document has to start out unmodified for one
        // to be sent.
        QVERIFY(!rig.document.isModified());
        // The connection must be up before the change is made, so that the client is there to
        // receive the event.
        QVERIFY(rig.client.waitConnected());
        const QByteArray reply = call(rig.client, R"({"id":9,"method":"setDocumentParams","params":{"endTcUs":5}})");
        QCOMPARE(reply, QByteArray(R"({"id":9,"result":true})"));
        const QList<QByteArray> lines = rig.client.lines();
        // The position is -1 when the line is missing. That is checked on its own first, since -1
        // would also pass the order check below.
        const qsizetype event = lines.indexOf(R"({"data":{"modified":true},"event":"documentModifiedChanged"})");
        QVERIFY(event >= 0);
        QVERIFY(event < lines.indexOf(reply));
    }

    // Saving through RPC writes a copy and leaves the document's own path and modified flag alone,
    // whereas loading makes the given path the document's own.
    void saveAndLoad()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        addRect(rig.document, QRectF(0, 0, 5, 5));
        // A path other than the target is set first. With an empty path it would be harder to tell
        // whether saving had replaced it.
        rig.document.setFilePath(QStringLiteral("/old/place.nuv"));
        // The flag must be set here, or the check after saving could not show that saving leaves
        // it set.
        QVERIFY(rig.document.isModified());
        const QString path = m_dir.filePath(QStringLiteral("saved.nuv"));
        QCOMPARE(result(c, "{\"method\":\"saveDocument\",\"params\":{\"path\":\"" + path.toUtf8() + "\"}}"),
                 QJsonValue(true));
        QVERIFY(QFile::exists(path));
        QCOMPARE(result(c, R"({"method":"documentFilePath"})").toString(), QStringLiteral("/old/place.nuv"));
        QCOMPARE(result(c, R"({"method":"isModified"})"), QJsonValue(true));

        // The document is emptied before loading, so the single object counted afterwards can only
        // have come from the file.
        QCOMPARE(result(c, R"({"method":"clearDocument"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"objectCount"})").toInt(), 0);
        QCOMPARE(result(c, "{\"method\":\"loadDocument\",\"params\":{\"path\":\"" + path.toUtf8() + "\"}}"),
                 QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"objectCount"})").toInt(), 1);
        QCOMPARE(result(c, R"({"method":"documentFilePath"})").toString(), path);
    }

    // The rows name a kind of path rather than the path itself, because the FIFO and the folder
    // have to be created in a fresh temporary folder for each run.
    void pathsThatAreNoRegularFileAnswerFalse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("method");
        QTest::newRow("load missing") << "missing" << "loadDocument";
        QTest::newRow("load empty path") << "empty" << "loadDocument";
        QTest::newRow("load FIFO") << "fifo" << "loadDocument";
        QTest::newRow("save FIFO") << "fifo" << "saveDocument";
        QTest::newRow("load folder") << "folder" << "loadDocument";
        QTest::newRow("save folder") << "folder" << "saveDocument";
        QTest::newRow("load device") << "device" << "loadDocument";
    }

    // A refusal is an ordinary reply with result false and no error text. It must also leave the
    // document as it was, which the object count and the empty file path confirm.
    void pathsThatAreNoRegularFileAnswerFalse()
    {
        QFETCH(QString, kind);
        QFETCH(QString, method);
        QTemporaryDir dir;
        QString path;
        // The kind "empty" has no branch of its own: path keeps its initial empty value and is
        // sent like that.
        if (kind == QLatin1String("missing"))
            path = dir.filePath(QStringLiteral("none.nuv"));
        else if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("pipe.nuv"));
            // mkfifo takes a path in the file system's own encoding and returns 0 on success. If
            // it failed, the path would just be missing and the row would pass for the wrong
            // reason.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("folder.nuv"));
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        Rig rig;
        addRect(rig.document, QRectF(0, 0, 5, 5));
        const QByteArray request = "{\"id\":1,\"method\":\"" + method.toUtf8() + "\",\"params\":{\"path\":\""
                                   + path.toUtf8() + "\"}}";
        // A FIFO opened for reading would hold the window until a writer came.
        QCOMPARE(call(rig.client, request), QByteArray(R"({"id":1,"result":false})"));
        // Still one object: a refused load must not clear the document before it finds that the
        // path is unusable.
        QCOMPARE(rig.document.objects().size(), size_t(1));
        QCOMPARE(result(rig.client, R"({"method":"documentFilePath"})").toString(), QString());
    }

    // Checks the read-only queries on two rectangles of the same name that are put into one group,
    // since grouping changes what some of the queries count and report.
    void objectQueries()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        QCOMPARE(call(c, R"({"id":1,"method":"objectTree"})"), QByteArray(R"({"id":1,"result":[]})"));
        // A search without a match answers 0, which is therefore not usable as an object id.
        // groupObjects is checked against the same value below.
        QCOMPARE(result(c, R"({"method":"findFirstObjectByName","params":{"name":"a"}})").toInt(), 0);
        TestObject* a = addRect(rig.document, QRectF(10, 10, 20, 20));
        TestObject* b = addRect(rig.document, QRectF(40, 10, 10, 10));
        a->setName(QStringLiteral("twin"));
        b->setName(QStringLiteral("twin"));
        // A repeat count of 0 is what makes objectDrawOutline answer false for b further down,
        // while a keeps its default and answers true.
        b->setOutlineRepeatCount(0);
        const quint64 group = rig.document.executor()->groupObjects({a->id(), b->id()}, 0);
        QVERIFY(group != 0);

        const QJsonArray ids = result(c, R"({"method":"objectIds"})").toArray();
        QCOMPARE(ids.size(), 3);
        // The ids are cast because QJsonValue takes signed 64-bit integers and has no constructor
        // for quint64.
        QVERIFY(ids.contains(qint64(group)) && ids.contains(qint64(a->id())) && ids.contains(qint64(b->id())));
        // Counting by type looks at the top level only. After grouping there is one object of type
        // 6 and none of type 2, although objectIds still lists both rectangles.
        QCOMPARE(result(c, R"({"method":"objectCountByType","params":{"type":6}})").toInt(), 1);
        QCOMPARE(result(c, R"({"method":"objectCountByType","params":{"type":2}})").toInt(), 0);

        const QByteArray tree = call(c, R"({"id":2,"method":"objectTree"})");
        // The tree is a flat list in which a member points to its group through parent. The entry
        // is spelled out in key order and searched for as text, so the test does not depend on
        // where it stands in the list.
        const QByteArray member = R"({"id":)" + QByteArray::number(a->id()) + R"(,"markOrder":)"
                                  + QByteArray::number(a->markOrder()) + R"(,"name":"twin","parent":)"
                                  + QByteArray::number(group) + R"(,"type":2})";
        QVERIFY2(tree.contains(member), tree.constData());

        // Both twins are returned in the order in which they were added, and the single search
        // below gives the first of them. The match is case-sensitive, so "Twin" finds nothing.
        QCOMPARE(result(c, R"({"method":"findObjectsByName","params":{"name":"twin"}})").toArray(),
                 (QJsonArray{qint64(a->id()), qint64(b->id())}));
        QCOMPARE(result(c, R"({"method":"findObjectsByName","params":{"name":"Twin"}})").toArray(), QJsonArray());
        QCOMPARE(result(c, R"({"method":"findFirstObjectByName","params":{"name":"twin"}})").toInteger(),
                 qint64(a->id()));

        const QByteArray idA = "{\"id\":" + QByteArray::number(a->id()) + "}";
        const QJsonObject position = result(c, R"({"method":"objectPosition","params":)" + idA + "}").toObject();
        QCOMPARE(position.value(QStringLiteral("x")).toDouble(), a->position().x());
        QCOMPARE(position.value(QStringLiteral("y")).toDouble(), a->position().y());
        // Bounds are in the mark area, whatever the group's frame.
        QCOMPARE(call(c, R"({"id":3,"method":"objectBounds","params":)" + idA + "}"),
                 QByteArray(R"({"id":3,"result":{"h":20,"w":20,"x":10,"y":10}})"));
        QCOMPARE(result(c, R"({"method":"objectDrawOutline","params":)" + idA + "}"), QJsonValue(true));
        QCOMPARE(result(c, "{\"method\":\"objectDrawOutline\",\"params\":{\"id\":" + QByteArray::number(b->id()) + "}}"),
                 QJsonValue(false));
        QCOMPARE(result(c, R"({"method":"objectExists","params":)" + idA + "}"), QJsonValue(true));
    }

    // Covers the methods about the application itself, then the image export and the queries for
    // type and fill.
    void metaMethodsThroughTheWindow()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        QCOMPARE(call(c, R"({"id":1,"method":"appVersion"})"), QByteArray(R"({"id":1,"result":"4.4.9"})"));
        QCOMPARE(call(c, R"({"id":2,"method":"rpcVersion"})"), QByteArray(R"({"id":2,"result":100})"));
        QCOMPARE(result(c, R"({"method":"allowRpcFullTest"})"), QJsonValue(false));
        const QJsonObject caps = result(c, R"({"method":"capabilities"})").toObject();
        QCOMPARE(caps.value(QStringLiteral("rpcVersion")).toInt(), 100);
        QCOMPARE(caps.value(QStringLiteral("allowRpcFullTest")), QJsonValue(false));
        // Document names are case-sensitive: the guide has "quick", so "Quick" is unknown and the
        // message repeats the name as it was sent.
        const QJsonObject unknownDoc =
            QJsonDocument::fromJson(call(c, R"({"method":"aiRpcProgGuide","params":{"doc":"Quick"}})")).object();
        QCOMPARE(unknownDoc.value(QStringLiteral("error")).toString(), QStringLiteral("unknown doc: Quick"));

        // Nothing to draw yet; the path is checked first.
        const QJsonObject noPath = QJsonDocument::fromJson(call(c, R"({"method":"exportImage"})")).object();
        QCOMPARE(noPath.value(QStringLiteral("errorCode")).toInt(), 15);
        // With a path given, the empty document becomes the reason for refusal and the code
        // changes from 15 to 12.
        const QJsonObject empty =
            QJsonDocument::fromJson(call(c, R"({"method":"exportImage","params":{"path":"x.png"}})")).object();
        QCOMPARE(empty.value(QStringLiteral("errorCode")).toInt(), 12);
        TestObject* a = addRect(rig.document, QRectF(0, 0, 40, 20));
        QCOMPARE(result(c, "{\"method\":\"objectType\",\"params\":{\"id\":" + QByteArray::number(a->id()) + "}}")
                     .toInt(),
                 int(a->type()));
        // An unknown object gives -1, so the answer cannot be mistaken for a real type.
        QCOMPARE(result(c, R"({"method":"objectType","params":{"id":99}})").toInt(), -1);
        FillParams hatch;
        hatch.type = 1;
        hatch.spacing = 0.25;
        hatch.angle = 30;
        // Only the middle one of the three fill slots is changed. Slot 0 is compared as well, to
        // show that the entries keep their positions and do not all repeat the same fill.
        a->setFillParams(1, hatch);
        const QJsonArray fills =
            result(c, "{\"method\":\"fillParams\",\"params\":{\"id\":" + QByteArray::number(a->id()) + "}}").toArray();
        QCOMPARE(fills.size(), 3);
        QCOMPARE(fills.at(1).toObject(), fillParamsToJson(hatch));
        QCOMPARE(fills.at(0).toObject(), fillParamsToJson(a->fillParams(0)));
        // An unknown object gives an empty list, not three default fills.
        QCOMPARE(result(c, R"({"method":"fillParams","params":{"id":99}})").toArray(), QJsonArray());
        const QString png = m_dir.filePath(QStringLiteral("export.png"));
        QCOMPARE(result(c, R"({"method":"exportImage","params":{"width":1000,"path":")" + png.toUtf8() + R"("}})"),
                 QJsonValue(true));
        // The image takes the shape of the drawing: the rectangle is 40 by 20, so a width of 1000
        // gives a height of 1000 * 20 / 40 = 500.
        QCOMPARE(QImage(png).size(), QSize(1000, 500));
    }

    // Takes the Python example out of the built-in guide and runs it unchanged against a live
    // window, so the guide cannot drift away from what the server really answers.
    void guidePythonExampleAgainstTheWindow()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!python.isEmpty(), "python3 is part of the package list");
        // Starts at -1 so that the 0 expected below must have been written by the query.
        int code = -1;
        const QJsonObject section = AiGuideProvider::instance().query(
            {{"doc", "examples"}, {"section", "py-min"}}, &code, nullptr);
        QCOMPARE(code, 0);
        const QByteArray text = section.value(QStringLiteral("data")).toString().toUtf8();
        const qsizetype start = text.indexOf("```python\n");
        QVERIFY(start >= 0);
        // sizeof counts the terminating zero, hence the minus one: the opening fence is 10
        // characters long and sizeof gives 11.
        const qsizetype body = start + int(sizeof("```python\n")) - 1;
        const qsizetype end = text.indexOf("\n```", body);
        QVERIFY(end > body);
        // The slice ends one character past the found position, which keeps the newline after the
        // last line of code and drops the closing fence.
        const QString script = m_dir.filePath(QStringLiteral("tarvex_min.py"));
        {
            // The inner block matters: the file is flushed and closed when f goes out of scope,
            // before Python opens it.
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text.mid(body, end - body + 1));
        }
        Rig rig;
        // Waits without blocking the event loop the window answers on.
        QProcess client;
        // The script gets the port as its argument, since the server's port is only known once the
        // window is running.
        client.start(python, {script, QString::number(rig.window.rpcServer()->serverPort())});
        QVERIFY(client.waitForStarted(10000));
        // This macro keeps processing events while it polls. A blocking wait for the process would
        // stop the window from answering, and the script would never finish.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 30000);
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // value() gives an empty string for a line that is not there, so short output fails the
        // comparison instead of reading out of range.
        QCOMPARE(lines.value(0), QStringLiteral("appVersion: 4.4.9"));
        QCOMPARE(lines.value(1), QStringLiteral("rpcVersion: 100"));
        QCOMPARE(lines.value(2), QStringLiteral("guide docs: quick,guide,drawing,process,reference,examples,prompts"));
        QCOMPARE(lines.size(), 5);
    }

    // Each expected result is a piece of raw JSON. The neutral value depends on the method: scale
    // is 1 by 1, position is 0 by 0, and bounds are an empty object and not a rectangle of size
    // zero.
    void missingObjectAnswersNeutral_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("layer") << QByteArray("objectLayerId") << QByteArray("-1");
        QTest::newRow("name") << QByteArray("objectName") << QByteArray(R"("")");
        QTest::newRow("scale") << QByteArray("objectScale") << QByteArray(R"({"x":1,"y":1})");
        QTest::newRow("position") << QByteArray("objectPosition") << QByteArray(R"({"x":0,"y":0})");
        QTest::newRow("bounds") << QByteArray("objectBounds") << QByteArray("{}");
        QTest::newRow("rotation") << QByteArray("objectRotation") << QByteArray("0");
        QTest::newRow("visible") << QByteArray("objectVisible") << QByteArray("false");
        QTest::newRow("outline") << QByteArray("objectDrawOutline") << QByteArray("false");
        QTest::newRow("exists") << QByteArray("objectExists") << QByteArray("false");
    }

    // The local variable result hides the helper function of that name in this slot, so the whole
    // reply is built and compared through call. Id 99 is not in use, as the document holds one
    // object.
    void missingObjectAnswersNeutral()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, result);
        Rig rig;
        addRect(rig.document, QRectF(0, 0, 1, 1));
        QCOMPARE(call(rig.client, R"({"id":1,"method":")" + method + R"(","params":{"id":99}})"),
                 R"({"id":1,"result":)" + result + "}");
    }
    // A plain Rig has no card connected, so the start must fail at once. The reply carries result
    // false together with an error code and text, so a client may check either.
    void startOnDisconnectedCardRefused()
    {
        Rig rig;
        // With an object present, an empty document cannot be the reason for the refusal.
        addRect(rig.document, QRectF(0, 0, 5, 5));
        const QJsonObject reply = QJsonDocument::fromJson(call(rig.client, R"({"id":1,"method":"startMarking"})")).object();
        QCOMPARE(reply.value(QStringLiteral("result")), QJsonValue(false));
        QCOMPARE(reply.value(QStringLiteral("errorCode")).toInt(), 10);
        QVERIFY(!reply.value(QStringLiteral("error")).toString().isEmpty());
        QCOMPARE(reply.value(QStringLiteral("id")).toInt(), 1);
    }

    // Runs a whole job on the simulated card and measures what was marked. A start that is refused
    // beforehand must not reach the card.
    void startMarksEveryVisibleObjectOnce()
    {
        QTemporaryDir records;
        CardRig card(100000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        addRect(card.rig.document, QRectF(0, 0, 10, 10));
        addRect(card.rig.document, QRectF(20, 0, 5, 5));
        // Hidden, and large on purpose: its outline is 120 long, so marking it by mistake would be
        // far outside the tolerance.
        addRect(card.rig.document, QRectF(-40, -40, 30, 30))->setVisible(false);

        // A numbered text whose source is gone stops the start before the
        // coordinator is asked.
        auto text = std::make_unique<MarkText>();
        NumberingConfig numbered;
        numbered.enabled = true;
        numbered.sourceLogicalId = QStringLiteral("nosuch");
        text->setNumberingConfig(numbered);
        // The document takes over the text here, so the id is kept for the expected message and
        // for removing the object again.
        const quint64 textId = card.rig.document.addObject(std::move(text));
        const QJsonObject refused = QJsonDocument::fromJson(call(c, R"({"id":2,"method":"startMarking"})")).object();
        QCOMPARE(refused.value(QStringLiteral("result")), QJsonValue(false));
        QCOMPARE(refused.value(QStringLiteral("errorCode")).toInt(), 15);
        QVERIFY(refused.value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("跳号源缺失：nosuch（对象 %1）。").arg(textId)));
        QCOMPARE(card.sim.simulator()->counters().jobsEnded, qint64(0));
        // The text has to go, or the next start would be refused for the same reason.
        card.rig.document.removeObject(textId);

        QCOMPARE(call(c, R"({"id":3,"method":"startMarking"})"), QByteArray(R"({"id":3,"result":true})"));
        QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
        // The simulator's counter and the record folder are polled separately, because the
        // window's reply alone does not show that the record has been written.
        QTRY_COMPARE_WITH_TIMEOUT(card.sim.simulator()->counters().jobsEnded, qint64(1), 10000);
        QTRY_COMPARE(QDir(records.path()).entryList({QStringLiteral("*.jsonl")}).size(), 1);
        // The two visible squares, each once; the hidden one not at all.
        QVERIFY2(std::abs(markedLength(records.path()) - 60.0) < 0.5,
                 qPrintable(QString::number(markedLength(records.path()))));
    }

    // Compares what the client asks for with what the simulated card receives. The steps build on
    // each other, because outputCommands counts up through the whole test.
    void outputPortsAndInputs()
    {
        CardRig card(100000);
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        CardSimulator* sim = card.sim.simulator();
        // Ports run from 0 to 15. The numbers just outside are refused, and the counter shows that
        // no command was sent for them.
        QCOMPARE(result(c, R"({"method":"setOutputPort","params":{"port":16,"on":true}})"), QJsonValue(false));
        QCOMPARE(result(c, R"({"method":"setOutputPort","params":{"port":-1,"on":true}})"), QJsonValue(false));
        QCOMPARE(sim->counters().outputCommands, qint64(0));

        QCOMPARE(result(c, R"({"method":"setOutputPort","params":{"port":3,"on":true,"pwm":40}})"), QJsonValue(true));
        QTRY_COMPARE(sim->counters().outputCommands, qint64(1));
        // The requested 40 is not used on port 3, which is switched on at 100. Port 14 below does
        // take a value of its own.
        QCOMPARE(sim->counters().outputPwm[3], quint16(100));
        QCOMPARE(sim->counters().outputPorts, quint16(1 << 3));
        // On port 14 a value above 100 is limited: 250 arrives as 100. The next request shows that
        // 40 passes unchanged.
        QCOMPARE(result(c, R"({"method":"setOutputPort","params":{"port":14,"on":true,"pwm":250}})"), QJsonValue(true));
        QTRY_COMPARE(sim->counters().outputCommands, qint64(2));
        QCOMPARE(sim->counters().outputPwm[14], quint16(100));
        QCOMPARE(result(c, R"({"method":"setOutputPort","params":{"port":14,"on":true,"pwm":40}})"), QJsonValue(true));
        QTRY_COMPARE(sim->counters().outputCommands, qint64(3));
        QCOMPARE(sim->counters().outputPwm[14], quint16(40));
        QTRY_COMPARE(result(c, R"({"method":"lastOutputPort"})").toInt(), int(sim->counters().outputPorts));

        // Only the low 16 bits of the mask count: every port goes off.
        QCOMPARE(result(c, R"({"method":"setOutputPorts","params":{"mask":65536}})"), QJsonValue(true));
        // The mask 65536 is 0x10000, whose low 16 bits are all zero. One command goes out for each
        // of the 16 ports, on top of the 3 sent before, so the total is 19.
        QTRY_COMPARE(sim->counters().outputCommands, qint64(3 + 16));
        QCOMPARE(sim->counters().outputPorts, quint16(0));

        sim->setInputPorts(0x15);
        QTRY_COMPARE(result(c, R"({"method":"lastInputPort"})").toInt(), 0x15);
        // This is bit 23, well above the 16 output ports, so it shows that the input value is not
        // cut to 16 bits on its way to the client.
        sim->setInputPorts(0x800000);
        QTRY_COMPARE(result(c, R"({"method":"lastInputPort"})").toInt(), 0x800000);
        QCOMPARE(result(c, R"({"method":"controllerLaserType"})").toInt(), int(sim->counters().laserType));
    }

    // The second column says whether the running job must block the request. Changes to the
    // document are refused, while queries, output ports and the abort stay available.
    void busyGuardWhileMarking_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("refused");
        QTest::newRow("clearDocument") << QByteArray(R"({"id":1,"method":"clearDocument"})") << true;
        // The path does not exist, yet the expected answer is the busy error and not a result of
        // false: the guard comes before the file is looked at.
        QTest::newRow("loadDocument") << QByteArray(R"({"id":1,"method":"loadDocument","params":{"path":"/nowhere"}})") << true;
        // SAVE is a marker that the test replaces with a path in its own temporary folder.
        QTest::newRow("saveDocument") << QByteArray(R"({"id":1,"method":"saveDocument","params":{"path":"SAVE"}})") << true;
        QTest::newRow("setCurrentLayer") << QByteArray(R"({"id":1,"method":"setCurrentLayer","params":{"layer":7}})") << true;
        // The params are malformed on purpose. The busy error is still expected, so the guard also
        // comes before the params are read.
        QTest::newRow("params not read") << QByteArray(R"({"id":1,"method":"setCurrentLayer","params":"x"})") << true;
        QTest::newRow("objectCount") << QByteArray(R"({"id":1,"method":"objectCount"})") << false;
        QTest::newRow("connectionState") << QByteArray(R"({"id":1,"method":"connectionState"})") << false;
        // The document's settings are part of it: refused as the document is.
        QTest::newRow("setMarkAreaSize") << QByteArray(R"({"id":1,"method":"setMarkAreaSize","params":{"w":100,"h":100}})") << true;
        QTest::newRow("setDocumentParams") << QByteArray(R"({"id":1,"method":"setDocumentParams","params":{"endTcUs":7}})") << true;
        QTest::newRow("setOutputPort") << QByteArray(R"({"id":1,"method":"setOutputPort","params":{"port":2,"on":true}})") << false;
        QTest::newRow("markingPhase") << QByteArray(R"({"id":1,"method":"markingPhase"})") << false;
        QTest::newRow("abortMarking") << QByteArray(R"({"id":1,"method":"abortMarking"})") << false;
    }

    void busyGuardWhileMarking()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        request.replace("SAVE", dir.filePath(QStringLiteral("busy.nuv")).toUtf8());
        // Slow enough that the job is still running when the request comes.
        CardRig card(2000);
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        // Layer 3 has to be set before the start, since the guard would refuse it afterwards.
        // Finding 3 again later proves that the request for layer 7 had no effect.
        call(c, R"({"method":"setCurrentLayer","params":{"layer":3}})");
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));

        const QByteArray reply = call(c, request);
        if (refused) {
            QCOMPARE(reply, QByteArray("{\"error\":\"Document is busy (marking in progress)\",\"errorCode\":7,\"id\":1}"));
            // The error text alone is not enough: the object, the layer and the missing file show
            // that the refused request did nothing.
            QCOMPARE(card.rig.document.objects().size(), size_t(1));
            QCOMPARE(card.rig.document.currentLayer(), 3);
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("busy.nuv"))));
        } else {
            QVERIFY2(reply.contains("\"result\":") && !reply.contains("errorCode"), reply.constData());
        }
        if (QByteArray(QTest::currentDataTag()) == "markingPhase")
            QCOMPARE(reply, QByteArray(R"({"id":1,"result":0})"));

        // A second start while this one runs is refused.
        const QJsonObject again = QJsonDocument::fromJson(call(c, R"({"method":"startMarking"})")).object();
        // In the abortMarking row the job may or may not have ended by now, so the outcome of a
        // second start is not fixed there and is not checked.
        if (!request.contains("abortMarking")) {
            QCOMPARE(again.value(QStringLiteral("result")), QJsonValue(false));
            const int code = again.value(QStringLiteral("errorCode")).toInt();
            // The reason given may depend on how far the job has come, so code 7 and the start
            // errors from 10 to 15 are all accepted. Only code 7 has a fixed text, different from
            // the one used for document requests.
            QVERIFY2(code == 7 || (code >= 10 && code <= 15), qPrintable(QString::number(code)));
            if (code == 7)
                QCOMPARE(again.value(QStringLiteral("error")).toString(), QStringLiteral("上一次打标尚未完全结束，请稍候"));
        }
        // Stops whatever is still running, so that the window and the card are not torn down in
        // the middle of a job. In the abortMarking row this also shows that a repeated abort
        // answers true.
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }

    // Checks the waiting methods on a real window: an immediate answer when idle, a timeout during
    // a job, and other requests served in between.
    void waitsThroughTheWindow()
    {
        CardRig card(2000);
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        QCOMPARE(call(c, R"({"id":1,"method":"waitForIdle"})"), QByteArray(R"({"id":1,"result":true})"));
        addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        // The state is polled because the start is answered before the job is necessarily under
        // way. The wait below is only meaningful once it is.
        QTRY_COMPARE(result(c, R"({"method":"operationState"})").toInt(), 1);
        // Sent without waiting for its reply, so that another request can follow while the wait is
        // pending. The id "w" tells the late reply apart from the others.
        c.send(R"({"id":"w","method":"waitForMarkingFinished","params":{"timeout":200}})" "\n");
        QCOMPARE(call(c, R"({"id":2,"method":"markingPhase"})"), QByteArray(R"({"id":2,"result":0})"));
        // A wait that runs out answers with an error text and result false, but without an
        // errorCode. The 200 ms limit is meant to pass long before the slow job ends.
        QTRY_VERIFY(replies(c).contains(R"({"error":"wait timeout","id":"w","result":false})"));
        // The timeout ends only the wait and not the job, so the job still has to be aborted here.
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }
};

// The class is declared in this source file, so the generated moc code has to be included below
// it, or its slots and meta-object would be missing at link time.
QTEST_MAIN(TestMainWindowRpcMethods)
#include "tst_mainwindowrpcmethods.moc"
