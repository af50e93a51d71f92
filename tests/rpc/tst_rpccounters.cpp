/*
 * Drives the counter methods of the RPC through a window rig and its client, and compares the
 * reply with what the store holds in memory and in the counter's JSON file. A test mostly adds a
 * text whose number source is "local", lets vtsMigrate turn that source into a counter, then sends
 * a request about that counter. The store is a single instance shared by the whole process, so
 * init() has to empty it before a test; counters left by an earlier one would change the counts
 * checked here.
 */
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "numbering/vtsstore.h"
#include "objects/marktext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace RpcWindowTest;

namespace {

VtsStore* store()
{
    return VtsStore::instance();
}

// The start value 7 is what the tests look for later: a counter migrated from this text begins
// with next 7. The document owns the text, and the returned pointer is only a view into it. Pass
// another source id to get a text that points at a counter instead of numbering locally.
MarkText* addText(MarkDocument& doc, const QString& source = QStringLiteral("local"))
{
    NumberingConfig c;
    c.enabled = true;
    c.sourceLogicalId = source;
    c.startValue = 7;
    auto t = std::make_unique<MarkText>();
    t->setText(QStringLiteral("A"));
    t->setNumberingConfig(c);
    MarkText* raw = t.get();
    doc.addObject(std::move(t));
    return raw;
}

// The one counter of the store, made for a local text through the RPC.
VtsSource* migratedCounter(Rig& rig)
{
    // The QVERIFY family returns from the function it stands in without a value, so it can't be
    // used in this helper. A failed migration, or a store with more or fewer than one counter,
    // gives nullptr instead, and the caller has to check it before using the pointer.
    addText(rig.document);
    if (result(rig.client, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt() != 1)
        return nullptr;
    const QList<VtsSource*> sources = store()->sources();
    return sources.size() == 1 ? sources.first() : nullptr;
}

// Reads the file itself and not the store, so a change that stayed in memory shows up. An
// unopenable file, or a "next" that is missing or not a whole number, gives -1, which is none of
// the values stored by the rows below.
qint64 nextInFile(const VtsSource* source)
{
    QFile file(source->filePath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(file.readAll()).object().value("next").toInteger(-1);
}

// `next` is raw JSON text that brings its own leading comma, so an empty one leaves the key out
// altogether. With id abc and `,"next":500` the params become {"id":"abc","next":500}; with
// nothing they become {"id":"abc"}.
QByteArray setNext(const VtsSource* source, const QByteArray& next)
{
    return R"({"method":"vtsSetNext","params":{"id":")" + source->id.toUtf8() + "\"" + next + "}}";
}

} // namespace

// Counters live in the test's data folder (TARVEX_DATA_DIR), one store per
// process: every test starts without any.
class TestRpcCounters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareSettings();
        QVERIFY(store()->ensureDir(nullptr));
        // init() deletes this folder with all its content before a test runs. When a check in
        // initTestCase() fails, Qt Test runs none of the test functions, so a folder elsewhere
        // ends the run here.
        QVERIFY(store()->folder().startsWith(qEnvironmentVariable("TARVEX_DATA_DIR")));
    }

    // Qt Test calls this before a test function and again before each of its data rows, so rows
    // don't see one another's counters.
    void init()
    {
        for (VtsSource* source : store()->sources())
            store()->removeSource(source->id);
        // Removing the folder takes stray files with it, such as the directory that
        // setNextThatCannotBeWritten() puts in a counter file's place. The folder itself goes too,
        // so it is made again for the next migration to write into.
        QDir dir(store()->folder());
        dir.removeRecursively();
        QVERIFY(QDir().mkpath(store()->folder()));
    }

    void withoutCounters()
    {
        Rig rig;
        QCOMPARE(call(rig.client, R"({"method":"vtsSources"})"), QByteArray(R"({"result":[]})"));
        // Having nothing to do is a success with zero counts and an empty error list, not an
        // error. QJsonObject sorts its keys, which is why "errors" comes before "migrated" in the
        // exact bytes.
        QCOMPARE(call(rig.client, R"({"method":"vtsMigrate"})"), QByteArray(R"({"result":{"errors":[],"migrated":0}})"));
        QCOMPARE(call(rig.client, R"({"method":"vtsRebuild"})"), QByteArray(R"({"result":{"errors":[],"rebuilt":0}})"));
    }

    void migrateGivesLocalTextsCountersOfTheirOwn()
    {
        Rig rig;
        MarkText* t = addText(rig.document);
        QCOMPARE(result(rig.client, R"({"method":"vtsMigrate"})"),
                 QJsonValue(QJsonObject{{"migrated", 1}, {"errors", QJsonArray()}}));
        // The migration changes the text's numbering, so it is an undoable command; the one at
        // count minus one is the latest.
        QCOMPARE(rig.stack()->text(rig.undoCount() - 1), QStringLiteral("迁移跳号到 vts 源"));
        const QJsonArray list = result(rig.client, R"({"method":"vtsSources"})").toArray();
        QCOMPARE(list.size(), 1);
        const QJsonObject entry = list.at(0).toObject();
        // The exact key list is pinned, so a key added to or dropped from the listing fails here.
        // The id must equal the one the text now refers to, and next is the text's start value 7.
        QCOMPARE(entry.keys(), QStringList({"id", "name", "next", "objectId", "path"}));
        QCOMPARE(entry.value("id").toString(), t->numberingConfig().sourceLogicalId);
        QCOMPARE(entry.value("objectId").toInteger(), qint64(t->id()));
        QCOMPARE(entry.value("next").toInteger(), 7);
        QVERIFY(QFileInfo(entry.value("path").toString()).isFile());
        QCOMPARE(QFileInfo(entry.value("path").toString()).absolutePath(), QDir(store()->folder()).absolutePath());
        // Nothing local is left to move.
        QCOMPARE(result(rig.client, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 0);
    }

    // The text names a counter that the store doesn't have. Rebuilding makes a new one under a new
    // id and points the text at it, so the old id is gone from the text; a second run then finds
    // the counter present and rebuilds 0.
    void rebuildRecreatesMissingCounters()
    {
        Rig rig;
        const QString missing = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
        MarkText* t = addText(rig.document, missing);
        QCOMPARE(result(rig.client, R"({"method":"vtsRebuild"})"),
                 QJsonValue(QJsonObject{{"rebuilt", 1}, {"errors", QJsonArray()}}));
        const QString now = t->numberingConfig().sourceLogicalId;
        QVERIFY(now != missing);
        QVERIFY(store()->byId(now));
        QCOMPARE(result(rig.client, R"({"method":"vtsRebuild"})").toObject().value("rebuilt").toInt(), 0);
    }

    void setNextWritesTheFile_data()
    {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("number") << QByteArray(R"(,"next":500)") << qint64(500);
        QTest::newRow("decimal string") << QByteArray(R"(,"next":"42")") << qint64(42);
        // 9007199254740993 is 2^53 + 1, which a double can't hold: it would become
        // 9007199254740992. Sent as a string, the number has to come through to the last digit.
        QTest::newRow("past 2^53 as a string") << QByteArray(R"(,"next":"9007199254740993")") << qint64(9007199254740993LL);
        QTest::newRow("negative") << QByteArray(R"(,"next":-3)") << qint64(-3);
        // Without the key the counter is set to 0, whereas a "next" that is present but no number
        // is refused in setNextRefusesANonNumber().
        QTest::newRow("absent") << QByteArray() << qint64(0);
    }

    void setNextWritesTheFile()
    {
        QFETCH(QByteArray, next);
        QFETCH(qint64, stored);
        Rig rig;
        VtsSource* source = migratedCounter(rig);
        QVERIFY(source);
        QCOMPARE(call(rig.client, setNext(source, next)), QByteArray(R"({"result":true})"));
        QCOMPARE(source->next, stored);
        // A clear dirty flag means that memory and file agree; the next check reads the file to
        // prove it, and the last one asks the RPC listing for the same value.
        QCOMPARE(source->dirty, false);
        QCOMPARE(nextInFile(source), stored);
        QCOMPARE(result(rig.client, R"({"method":"vtsSources"})").toArray().at(0).toObject().value("next").toInteger(),
                 stored);
    }

    // A counter set to 0 from a client's typo would hand out its numbers again.
    void setNextRefusesANonNumber()
    {
        Rig rig;
        VtsSource* source = migratedCounter(rig);
        QVERIFY(source);
        const qint64 before = source->next;
        const qint64 inFile = nextInFile(source);
        QCOMPARE(call(rig.client, setNext(source, R"(,"next":"x")")),
                 QByteArray(R"({"error":"Invalid parameter: next","errorCode":4})"));
        QCOMPARE(source->next, before);
        QCOMPARE(nextInFile(source), inFile);
    }

    void setNextNeedsAKnownId_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("reply");
        // A number is no counter id: refused as such, not looked up as "".
        QTest::newRow("number id") << QByteArray(R"({"id":1,"next":5})")
                                   << QByteArray(R"({"error":"Invalid parameter: id","errorCode":4})");
        // A missing id is looked up as the empty string, so the reply is "not found" (15) with
        // nothing after the colon, unlike the wrong kind of id above, which gives 4.
        QTest::newRow("no id") << QByteArray(R"({"next":5})")
                               << QByteArray(R"({"error":"vts source not found: ","errorCode":15})");
        QTest::newRow("unknown id") << QByteArray(R"({"id":"nope","next":5})")
                                    << QByteArray(R"({"error":"vts source not found: nope","errorCode":15})");
    }

    void setNextNeedsAKnownId()
    {
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, reply);
        Rig rig;
        VtsSource* source = migratedCounter(rig);
        QVERIFY(source);
        QCOMPARE(call(rig.client, R"({"method":"vtsSetNext","params":)" + params + "}"), reply);
        // The request's next of 5 must not reach the one counter there is: it keeps its 7 in
        // memory and in the file.
        QCOMPARE(source->next, 7);
        QCOMPARE(nextInFile(source), 7);
    }

    void setNextMatchesTheIdExactly()
    {
        Rig rig;
        VtsSource* source = migratedCounter(rig);
        QVERIFY(source);
        const QByteArray upper = source->id.toUpper().toUtf8();
        // Guards the test itself: an id without lower-case letters would be the same in upper
        // case, and the request would then find the counter.
        QVERIFY(upper != source->id.toUtf8());
        QCOMPARE(call(rig.client, R"({"method":"vtsSetNext","params":{"id":")" + upper + R"(","next":5}})"),
                 R"({"error":"vts source not found: )" + upper + R"(","errorCode":15})");
        QCOMPARE(source->next, 7);
    }

    // Tests run as root, so a folder in the file's place is what stops the write.
    void setNextThatCannotBeWritten()
    {
        Rig rig;
        VtsSource* source = migratedCounter(rig);
        QVERIFY(source);
        QVERIFY(QFile::remove(source->filePath));
        QVERIFY(QDir().mkdir(source->filePath));
        const QJsonObject reply = QJsonDocument::fromJson(call(rig.client, setNext(source, R"(,"next":500)"))).object();
        // This failure carries both a false result and an error text, but no errorCode, unlike the
        // refusals above.
        QCOMPARE(reply.value("result"), QJsonValue(false));
        QVERIFY(!reply.value("error").toString().isEmpty());
        QVERIFY(!reply.contains("errorCode"));
        // Kept for the next save of all counters.
        QCOMPARE(source->next, 500);
        QCOMPARE(source->dirty, true);
        QVERIFY(QFileInfo(source->filePath).isDir());
    }

    void counterMethodsWhileMarking()
    {
        CardRig card;
        VtsSource* source = migratedCounter(card.rig);
        QVERIFY(source);
        // A second, still local text gives vtsMigrate something to do, so the count of 1 checked
        // below shows that the busy refusal came before any work.
        addText(card.rig.document);
        QVERIFY(card.startJob());
        // The text holds a closing bracket followed by a quote, which would end a plain raw string
        // early; hence the x delimiter.
        const QByteArray busy(R"x({"error":"Document is busy (marking in progress)","errorCode":7})x");
        QCOMPARE(call(card.rig.client, R"({"method":"vtsMigrate"})"), busy);
        QCOMPARE(call(card.rig.client, R"({"method":"vtsRebuild"})"), busy);
        QCOMPARE(call(card.rig.client, setNext(source, R"(,"next":500)")), busy);
        QCOMPARE(store()->sources().size(), 1);
        QVERIFY(source->next != 500);
        QCOMPARE(result(card.rig.client, R"({"method":"vtsSources"})").toArray().size(), 1);
        // The job is aborted and waited for, so that the rig isn't torn down in the middle of
        // marking.
        QCOMPARE(result(card.rig.client, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(card.rig.client, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }
};

QTEST_MAIN(TestRpcCounters)
#include "tst_rpccounters.moc"
