/*
 * Calls the SDK's importCad and importEzd in process and over RPC, and checks the returned ids,
 * the last error, the document and the undo stack. The sample files are written to one temporary
 * directory before the tests run, and the tests then read them from there. Most tests are
 * data-driven: a row carries the call itself as a std::function, so one body can check different
 * overloads and options. Remote behaviour is checked against a scripted peer that records
 * requests, or against a real window's RPC server. Several remote tests provoke a known error
 * first, so that they can tell whether a later call touched it.
 */
#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "common/rpcwindowrig.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "import/ezd/ezdtestwriter.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdkbothmodes.h"
#include "sequence/sequencetesthelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using SdkModes::Mode;
using SdkModes::Side;
using Code = TarvexSDK::ErrorCode;
using Import = std::function<QList<quint64>(TarvexSDK&)>;
// Lets a QTest column hold the call itself. The macro has to stand at global scope, hence its
// place before the unnamed namespace.
Q_DECLARE_METATYPE(Import)

namespace {

// Real drawings of other tools' Debian packages (see scripts/packages.sh).
const QString kMultipleLayers = QStringLiteral("/usr/share/openscad/testdata/dxf/multiple-layers.dxf");
const QString kFillPlt = QStringLiteral("/usr/share/doc/hp2xx/hp-tests/fill.plt");

// What a remote importEzd leaves as last error. Remote tests also use it as a marker: finding it
// after a later call means that call left the last error alone.
const QString kRemoteEzd = QStringLiteral("远程模式不支持导入 .ezd，请在主程序侧调用 importEzd");
// Scripted as a reply in remoteReplies but produced by the real window in
// remoteWhileTheWindowMarks, so it has to match the window's text exactly.
const QString kMarking = QStringLiteral("Document is busy (marking in progress)");

// Pens 0..3 with speeds 100, 200, 300, 400 mm/s and end delays 0, 0, 0, 40 us;
// two curves on pens 0 and 3.
QByteArray ezdOnPens0And3()
{
    using namespace EzdTest;
    // Pens 1 and 2 are defined but used by no curve, so a test can see that their layers stay
    // unchanged.
    File f;
    f.stream = curve({polySegment({{0, 0}, {10, 0}, {10, 5}})}, false, 0)
               + curve({polySegment({{20, 0}, {30, 10}})}, false, 3);
    // Each pen gets its own speed, so the speed found in a layer tells which pen it came from: i =
    // 3 gives 400. Among these pens the delay of 40 occurs on pen 3 alone.
    for (int i = 0; i < 4; ++i) {
        QList<QByteArray> pen = penFields();
        pen[5] = f64(100.0 * (i + 1));
        pen[10] = f64(i == 3 ? 40 : 0);
        f.pens.append(structOf(pen));
    }
    return f.build();
}

// The laser parameters of every slot, to see which an import changed.
QList<LaserParams> allLaser(const MarkDocument& doc)
{
    // The position in the list is the slot number; changedSlots relies on that.
    QList<LaserParams> out;
    for (int slot = 0; slot < MarkParams::kSlotCount; ++slot)
        out.append(readLaserParams(doc.params(slot)));
    return out;
}

// Returns the differing slots in ascending order, so callers can compare the result with a literal
// list such as {10, 13}. The second list must be at least as long as the first.
QList<int> changedSlots(const QList<LaserParams>& before, const QList<LaserParams>& after)
{
    // Comparing bytes covers a newly added field without a change here, but it is meaningful only
    // while LaserParams holds plain values and no pointers to data of its own.
    QList<int> out;
    for (int slot = 0; slot < before.size(); ++slot)
        if (std::memcmp(&before.at(slot), &after.at(slot), sizeof(LaserParams)) != 0)
            out.append(slot);
    return out;
}

// PerElement makes each curve of the sample an object of its own, which is why callers expect two
// ids. With mapLayerToLayer, pen n goes to layer startLayer + n.
ImportOptions ezdOptions(bool mapLayerToLayer, int startLayer = 0)
{
    ImportOptions o;
    o.mode = ImportOptions::PerElement;
    o.mapLayerToLayer = mapLayerToLayer;
    o.startLayer = startLayer;
    return o;
}

} // namespace

// CAD and EZD import in both modes: what the readers refuse, what a real
// drawing gives, which layers an EZD file's pens set, and what a remote call
// sends and keeps.
class TstTarvexSdkImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SdkModes::prepareProcess(m_dir);
        // The upper-case extension is deliberate test input: importCad has to recognise it as EZD
        // as well.
        TestFiles::writeFile(m_dir.filePath("part.EZD"), ezdOnPens0And3());
        TestFiles::writeFile(m_dir.filePath("notes.txt"), "hello\n");
        // These six bytes are all the file holds, so the refusal expected for DWG cannot depend on
        // any drawing content.
        TestFiles::writeFile(m_dir.filePath("drawing.dwg"), "AC1032");
        // A missing package must not fail the whole class here. The copy is left out, and the rows
        // that need it are skipped in imports().
        if (QFile::exists(kMultipleLayers))
            QVERIFY(QFile::copy(kMultipleLayers, m_dir.filePath("layers.dxf")));
        if (QFile::exists(kFillPlt))
            QVERIFY(QFile::copy(kFillPlt, m_dir.filePath("fill.plt")));
    }

    void imports_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Import>("import");
        QTest::addColumn<QString>("sample"); // a file the row needs, skipped when missing
        QTest::addColumn<int>("ids");        // -1: at least one
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString dir = m_dir.path();
        // Adds the case once per listed mode. The mode name goes into the row's tag, which keeps
        // the local and remote rows of one case apart.
        auto row = [](QList<Mode> modes, const char* name, Import import, const QString& sample, int ids, Code code,
                      const QString& message) {
            for (Mode m : modes)
                QTest::addRow("%s: %s", SdkModes::modeName(m), name)
                    << m << import << sample << ids << int(code) << message;
        };
        const QList<Mode> local{Mode::Local};
        const QList<Mode> remote{Mode::Remote};
        const QString missing = dir + "/missing.plt";
        row(local, "missing plt", [missing](TarvexSDK& s) { return s.importCad(missing); }, QString(), 0,
            Code::FileCorrupted, "无法打开文件：" + missing);
        row(local, "txt", [dir](TarvexSDK& s) { return s.importCad(dir + "/notes.txt"); }, QString(), 0,
            Code::FileCorrupted, "无法识别的文件格式：notes.txt");
        row(local, "dwg", [dir](TarvexSDK& s) { return s.importCad(dir + "/drawing.dwg"); }, QString(), 0,
            Code::FileCorrupted, "暂不支持该格式：DWG");
        // The null message at the end means that no exact text is expected; imports() then asks
        // just for a non-empty one.
        row(local, "EZD reader refuses a text file",
            [dir](TarvexSDK& s) { return s.importEzd(dir + "/notes.txt", true); }, QString(), 0, Code::FileCorrupted,
            QString());
        // One object: the default mode.
        row(local, "multiple-layers.dxf", [dir](TarvexSDK& s) { return s.importCad(dir + "/layers.dxf"); },
            kMultipleLayers, 1, Code::None, QString());
        row(local, "fill.plt", [dir](TarvexSDK& s) { return s.importCad(dir + "/fill.plt"); }, kFillPlt, 1,
            Code::None, QString());
        // One object per element.
        row(local, "part.EZD", [dir](TarvexSDK& s) { return s.importEzd(dir + "/part.EZD", true); }, QString(), 2,
            Code::None, QString());
        row(local, "part.EZD through importCad",
            [dir](TarvexSDK& s) { return s.importCad(dir + "/part.EZD", ezdOptions(false)); }, QString(), 2,
            Code::None, QString());
        // The application answers a refused import with an empty list and
        // the reader's reason, its code passed on unchanged.
        const Code refused = Code(15);
        row(remote, "missing plt", [missing](TarvexSDK& s) { return s.importCad(missing); }, QString(), 0, refused,
            "无法打开文件：" + missing);
        row(remote, "txt", [dir](TarvexSDK& s) { return s.importCad(dir + "/notes.txt"); }, QString(), 0, refused,
            "无法识别的文件格式：notes.txt");
        // The id count is left open at -1 here, while the local row for the same file demands
        // exactly one object.
        row(remote, "multiple-layers.dxf", [dir](TarvexSDK& s) { return s.importCad(dir + "/layers.dxf"); },
            kMultipleLayers, -1, Code::None, QString());
        row(remote, "fill.plt", [dir](TarvexSDK& s) { return s.importCad(dir + "/fill.plt"); }, kFillPlt, -1,
            Code::None, QString());
        row(remote, "part.EZD through importCad",
            [dir](TarvexSDK& s) { return s.importCad(dir + "/part.EZD", ezdOptions(false)); }, QString(), 2,
            Code::None, QString());
        // Refused on the SDK side for both importEzd overloads, so no object may appear in the
        // document.
        row(remote, "importEzd", [dir](TarvexSDK& s) { return s.importEzd(dir + "/part.EZD", true); }, QString(),
            0, Code::Unsupported, kRemoteEzd);
        row(remote, "importEzd with options",
            [dir](TarvexSDK& s) { return s.importEzd(dir + "/part.EZD", ezdOptions(true), true); }, QString(), 0,
            Code::Unsupported, kRemoteEzd);
    }

    void imports()
    {
        QFETCH(Mode, mode);
        QFETCH(Import, import);
        QFETCH(QString, sample);
        QFETCH(int, ids);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Tests the package's path rather than the copy: initTestCase made the copy if that path
        // existed.
        if (!sample.isEmpty() && !QFile::exists(sample))
            QSKIP(qPrintable(sample + " missing: run scripts/packages.sh"));
        Side side(mode);
        side.doc().setCurrentLayer(6);
        bool ended = false;
        const QList<quint64> got = side.run(import, &ended);
        // Checked first, because the list and the error mean nothing unless the call has come
        // back.
        QVERIFY(ended);
        QCOMPARE(int(side.sdk().lastErrorCode()), code);
        if (code != 0 && !message.isNull())
            QCOMPARE(side.sdk().lastError(), message);
        if (code != 0)
            QVERIFY(!side.sdk().lastError().isEmpty());
        if (ids >= 0)
            QCOMPARE(got.size(), ids);
        else
            QVERIFY(!got.isEmpty());
        // Children of groups are left out, since an import returns the ids of top-level objects.
        // Comparing whole lists also checks the order, and for a refused import, where both must
        // be empty, that nothing was left behind in the document.
        QList<quint64> topLevel;
        for (const auto& object : side.doc().objects())
            if (object->parentGroupId() == 0)
                topLevel.append(object->id());
        QCOMPARE(got, topLevel);
    }

    void lockedDocumentAddsNothing_data()
    {
        QTest::addColumn<Import>("import");
        const QString dir = m_dir.path();
        // The file does not exist, yet the test expects Busy and not FileCorrupted: the lock has
        // to be noticed before the file is opened.
        QTest::newRow("importCad") << Import([dir](TarvexSDK& s) { return s.importCad(dir + "/missing.plt"); });
        QTest::newRow("importCad with options")
            << Import([dir](TarvexSDK& s) { return s.importCad(dir + "/part.EZD", ezdOptions(false)); });
        QTest::newRow("importEzd") << Import([dir](TarvexSDK& s) { return s.importEzd(dir + "/part.EZD", true); });
    }

    void lockedDocumentAddsNothing()
    {
        QFETCH(Import, import);
        TarvexSDK sdk;
        // Locked before the call, on a fresh document, so an empty object list afterwards proves
        // that the import added nothing.
        TarvexSdkTestAccess::document(sdk)->setEditable(false);
        QVERIFY(import(sdk).isEmpty());
        QCOMPARE(sdk.lastErrorCode(), Code::Busy);
        QCOMPARE(sdk.lastError(), QString("文档已锁定"));
        QVERIFY(TarvexSdkTestAccess::document(sdk)->objects().empty());
    }

    void successClearsAnEarlierError()
    {
        TarvexSDK sdk;
        TarvexSdkTestAccess::document(sdk)->setCurrentLayer(6);
        // A rectangle of zero size is refused, which plants the error that the import below has to
        // clear.
        sdk.addRect({0, 0}, 0, 0);
        QCOMPARE(sdk.lastErrorCode(), Code::InvalidArgument);
        // Called without options, so the default mode joins both curves into one object.
        const QList<quint64> ids = sdk.importCad(m_dir.filePath("part.EZD"));
        QCOMPARE(ids.size(), 1); // one object
        // Without the file's layers, on the current one.
        QCOMPARE(TarvexSdkTestAccess::document(sdk)->findById(ids.first())->layerId(), quint64(6));
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        QVERIFY(sdk.lastError().isEmpty());
        // The file's end delay comes along; the pens do not.
        QCOMPARE(sdk.documentEndTcUs(), 40.0);
        // The refused rectangle and the layer choice add no undo step, and the end delay shares
        // the import's, so one undo takes the import back.
        QCOMPARE(TarvexSdkTestAccess::document(sdk)->executor()->undoStack()->count(), 1);
    }

    void ezdPensSetLayers_data()
    {
        // The second column lists the slots whose laser parameters must change; an empty list
        // means that none may.
        QTest::addColumn<Import>("import");
        QTest::addColumn<QList<int>>("layers");
        const QString path = m_dir.filePath("part.EZD");
        QTest::newRow("importEzd with pens") << Import([path](TarvexSDK& s) { return s.importEzd(path, true); })
                                             << QList<int>{0, 3};
        QTest::newRow("from layer 10")
            << Import([path](TarvexSDK& s) { return s.importEzd(path, ezdOptions(true, 10), true); })
            << QList<int>{10, 13};
        // Pen 0 lands on 254, but pen 3 would need 257. It has to be dropped: wrapping round at
        // 256 would change slot 1, and clamping would put pen 3's speed into the last slot.
        QTest::newRow("beyond the last layer")
            << Import([path](TarvexSDK& s) { return s.importEzd(path, ezdOptions(true, 254), true); })
            << QList<int>{254};
        QTest::newRow("without mapLayerToLayer")
            << Import([path](TarvexSDK& s) { return s.importEzd(path, ezdOptions(false), true); }) << QList<int>{};
        QTest::newRow("applyPens off") << Import([path](TarvexSDK& s) { return s.importEzd(path, false); })
                                       << QList<int>{};
        // Even with mapLayerToLayer set, importCad leaves the laser parameters alone; applying
        // pens is up to importEzd.
        QTest::newRow("importCad") << Import([path](TarvexSDK& s) { return s.importCad(path, ezdOptions(true)); })
                                   << QList<int>{};
    }

    void ezdPensSetLayers()
    {
        QFETCH(Import, import);
        QFETCH(QList<int>, layers);
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        // Taken before the import, because applying pen 3 may change the laser parameters of layer
        // 3 but not its colour.
        const QColor colour3 = QColor::fromRgba(doc->params(3).color);
        const QList<LaserParams> before = allLaser(*doc);
        const int steps = doc->executor()->undoStack()->count();
        QCOMPARE(import(sdk).size(), 2);
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        const QList<LaserParams> after = allLaser(*doc);
        QCOMPARE(changedSlots(before, after), layers);
        for (int slot : layers) {
            // Gets the pen back from the slot: 3 and 13 give pen 3 and a speed of 400, while 0, 10
            // and 254 give pen 0 and 100. This works for the start layers in the table; a row
            // starting at 5 would put pen 3 on slot 8 and be misread as pen 0.
            const int pen = slot % 10 == 3 ? 3 : 0;
            QCOMPARE(after.at(slot).speed, 100.0 * (pen + 1));
        }
        QCOMPARE(QColor::fromRgba(doc->params(3).color), colour3);
        QCOMPARE(doc->executor()->undoStack()->count(), steps + 1); // the import only
    }

    // ---- remote ------------------------------------------------------------------------

    void remoteRequests_data()
    {
        QTest::addColumn<Import>("import");
        QTest::addColumn<QJsonObject>("params");
        // Every field set here should differ visibly in the request or be absent from it, so the
        // expected JSON shows exactly which options travel.
        ImportOptions o;
        o.mode = ImportOptions::PerLayer;
        o.circleAsEllipse = false;
        o.mapLayerToLayer = true;
        o.startLayer = 3;
        // The largest 64-bit value. It is expected as a string, since a JSON number read as a
        // double is exact only up to 2^53 and would lose the last digits.
        o.defaultLayerId = 18446744073709551615ULL;
        o.targetCenterX = 1.5;
        o.targetCenterY = -2;
        o.preservePosition = true; // these four stay with the application
        o.substituteMissingFont = true;
        o.filterFillLines = true;
        o.undoText = "mine";
        // Without options the request must have no "options" key at all, not an empty object.
        QTest::newRow("path only") << Import([](TarvexSDK& s) { return s.importCad("/a.dxf"); })
                                   << QJsonObject{{"path", "/a.dxf"}};
        QTest::newRow("with options") << Import([o](TarvexSDK& s) { return s.importCad("/a.dxf", o); })
                                      << QJsonObject{{"path", "/a.dxf"},
                                                     {"options", QJsonObject{{"mode", 1},
                                                                             {"circleAsEllipse", false},
                                                                             {"mapLayerToLayer", true},
                                                                             {"startLayer", 3},
                                                                             {"defaultLayerId", "18446744073709551615"},
                                                                             {"targetCenterX", 1.5},
                                                                             {"targetCenterY", -2}}}};
    }

    void remoteRequests()
    {
        QFETCH(Import, import);
        QFETCH(QJsonObject, params);
        // The answer mixes forms on purpose: the number 3 and the string "4" are both read as ids,
        // and "x" becomes 0 instead of being dropped, so the list keeps its length.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, QJsonArray{3, "4", "x"})};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QCOMPARE(sdk.importEzd("/a.ezd", true), QList<quint64>()); // nothing sent
        QCOMPARE(import(sdk), (QList<quint64>{3, 4, 0}));
        // A remote success leaves the last error as it was.
        QCOMPARE(sdk.lastErrorCode(), Code::Unsupported);
        QCOMPARE(sdk.lastError(), kRemoteEzd);
        const QList<QJsonObject> requests = peer.requests();
        // Two calls were made but one request arrived, which proves that importEzd was refused
        // without contacting the peer.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("method").toString(), QString("importCad"));
        QCOMPARE(requests.first().value("params").toObject(), params);
    }

    void remoteReplies_data()
    {
        QTest::addColumn<bool>("withOptions");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The rows expecting 7 want this reply taken over as last error. Those expecting 9 with
        // the importEzd text want the earlier error still in place.
        const QJsonObject busy{{"error", kMarking}, {"errorCode", 7}};
        QTest::newRow("error recorded") << false << busy << 7 << kMarking;
        // The two overloads differ here: given the same reply, the one with options returns an
        // empty list and leaves the last error alone.
        QTest::newRow("error not recorded with options") << true << busy << 9 << kRemoteEzd;
        // A result of the wrong type counts as no ids and sets no error; a missing result is
        // treated alike.
        QTest::newRow("result no array") << false << QJsonObject{{"result", 5}} << 9 << kRemoteEzd;
        QTest::newRow("result missing") << true << QJsonObject{} << 9 << kRemoteEzd;
    }

    void remoteReplies()
    {
        QFETCH(bool, withOptions);
        QFETCH(QJsonObject, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) {
            return ScriptedRpcPeer::replyFor(request, reply);
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // Has to come before the import, since its error is what the rows expecting 9 look for.
        sdk.importEzd("/a.ezd", false); // the earlier error
        const QList<quint64> ids = withOptions ? sdk.importCad("/a.dxf", ImportOptions()) : sdk.importCad("/a.dxf");
        QVERIFY(ids.isEmpty());
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), message);
    }

    void remoteWaitsForALargeFile_data()
    {
        QTest::addColumn<bool>("withOptions");
        QTest::newRow("path only") << false;
        QTest::newRow("with options") << true;
    }

    void remoteWaitsForALargeFile()
    {
        // Longer than the ordinary 5000 ms; giving up would make a retry import the file twice.
        QFETCH(bool, withOptions);
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, QJsonArray{41})};
        });
        // 300 ms past the ordinary limit: a call that gave up at 5000 ms would return an empty
        // list and fail the comparison below.
        peer.setReplyDelay(5300);
        TarvexSDK sdk("127.0.0.1", peer.port());
        const QList<quint64> ids = withOptions ? sdk.importCad("/big.dxf", ImportOptions()) : sdk.importCad("/big.dxf");
        QCOMPARE(ids, QList<quint64>{41});
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        // The client must have waited on its one request and not sent it again.
        QCOMPARE(peer.requests().size(), 1);
    }

    void remoteWhileTheWindowMarks()
    {
        RpcWindowTest::CardRig card; // slow: the job is still running when asked
        QVERIFY(card.startJob());
        TarvexSDK sdk("127.0.0.1", card.rig.window.rpcServer()->serverPort());
        const size_t before = card.rig.document.objects().size();
        const QString path = m_dir.filePath("part.EZD");
        // Filled beforehand, so that finding both lists empty later proves the calls returned
        // empty lists rather than never having run.
        QList<quint64> plain{1};
        QList<quint64> withOptions{1};
        int plainCode = 0;
        QString plainText;
        std::atomic<bool> done{false};
        // The calls block until they are answered, and the window answers from the event loop of
        // the test's own thread. Made directly, they would wait for a reply that this thread could
        // not send.
        std::thread caller([&] {
            plain = sdk.importCad(path);
            plainCode = int(sdk.lastErrorCode());
            plainText = sdk.lastError();
            sdk.importEzd(path, true); // an error of its own, to be kept
            withOptions = sdk.importCad(path, ezdOptions(false));
            // Set last, after all results are written.
            done = true;
        });
        // Keeps processing events while it polls, which is what lets the window serve the
        // requests.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
        // After the join the plain variables and the SDK object can be read here without further
        // locking.
        caller.join();
        QVERIFY(plain.isEmpty());
        QCOMPARE(plainCode, 7);
        QCOMPARE(plainText, kMarking);
        QVERIFY(withOptions.isEmpty());
        // The busy reply to the call with options was not recorded, so the error of the importEzd
        // before it remains.
        QCOMPARE(sdk.lastErrorCode(), Code::Unsupported);
        QCOMPARE(sdk.lastError(), kRemoteEzd);
        QCOMPARE(card.rig.document.objects().size(), before);
        // Shows that the job was still running through both requests; had it ended, the refusals
        // would not be tied to marking.
        QVERIFY(card.rig.controller.operationState() != MarkController::OperationState::Idle);
        // Ends the slow job before the rig goes out of scope.
        card.rig.controller.abort();
    }

private:
    // Filled by initTestCase, which QTest runs before the _data functions, so these can build
    // their paths from it. The directory and its files are removed with the test object.
    QTemporaryDir m_dir;
};

// The moc include after it is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TstTarvexSdkImport)
#include "tst_tarvexsdkimport.moc"
