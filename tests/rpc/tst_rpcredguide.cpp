// The red-light preview started by a client on the RPC line against the
// card simulator: busy from its start to its stop, between its passes too.
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "coordinator/markcoordinator.h"
#include "sequence/sequencetesthelpers.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace RpcWindowTest;

namespace {

// Lists the folder afresh on each call, so it can be polled; the test takes a growing count as the
// sign of another pass.
int recordCount(const QString& dir)
{
    return int(QDir(dir).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size());
}

// Gives the whole reply, so a comparison covers the error text and code and fails on any extra
// key.
QJsonObject reply(RpcTestClient& client, const QByteArray& request)
{
    return QJsonDocument::fromJson(call(client, request)).object();
}

} // namespace

class TestRpcRedGuide : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareSettings(); }

    void previewIsBusyUntilStopped()
    {
        QTemporaryDir records;
        CardRig card(100000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        // Counted before the start, to show later that the refused addRect calls left nothing
        // behind.
        const size_t objects = card.rig.document.objects().size();
        QCOMPARE(result(c, R"({"method":"startMarking","params":{"redGuide":true}})"), QJsonValue(true));
        const QJsonObject busy{{"error", "Document is busy (marking in progress)"}, {"errorCode", 7}};
        // Asked over several passes, so that some land between two of them.
        for (int pass = 0; pass < 3; ++pass) {
            // Taken anew in each round, so the wait below needs a further record and cannot be met
            // by an earlier pass.
            const int seen = recordCount(records.path());
            QTRY_VERIFY_WITH_TIMEOUT(recordCount(records.path()) > seen, 20000);
            QCOMPARE(reply(c, R"({"method":"addRect","params":{"w":5,"h":5}})"), busy);
            // A wait is not refused as busy like addRect: it runs out its 200 ms and answers
            // false, without an error code.
            QCOMPARE(reply(c, R"({"method":"waitForIdle","params":{"timeout":200}})"),
                     (QJsonObject{{"result", false}, {"error", "wait timeout"}}));
        }
        QCOMPARE(card.rig.document.objects().size(), objects);
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        // The abort's answer alone does not show that the document is free, so idle is awaited
        // before adding again.
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":10000}})"), QJsonValue(true));
        // The request refused during the preview now returns a new object's id, which is above
        // zero.
        QVERIFY(result(c, R"({"method":"addRect","params":{"w":5,"h":5}})").toInteger() > 0);
    }
};

QTEST_MAIN(TestRpcRedGuide)
#include "tst_rpcredguide.moc"
