/*
 * Tests the counters kept as .vts files and the store that manages them, from a single file's
 * contents up to whole documents. A counter lives in three places: its file, the store that finds
 * it by id, name or owner, and the source pool that the numbering controller draws from. An object
 * uses a counter by naming its id, and the counter records its owner as object id plus document
 * path; the tests for deleting, pruning, copying and migrating check that both directions stay
 * consistent. The crash tests start this same executable again as a child, chosen by an
 * environment variable in main().
 */
#include "numbering/vtsstore.h"

#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "common/limitscope.h"
#include "document/markdocument.h"
#include "numbering/localcountersource.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numbersourcepool.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "platform/apppaths.h"

#include "numberingtesthelpers.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <cstdio>

using NumberingTest::addText;
using NumberingTest::configOf;
using NumberingTest::numbered;
using NumberingTest::text;
using NumberingTest::readJson;
using NumberingTest::request;
using NumberingTest::writeFile;

namespace {

// Store and pool are singletons for the whole process, so what one test registers is visible to
// the next unless it is reset.
VtsStore* store()
{
    return VtsStore::instance();
}

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

// Makes the folder before asking for its path, because ensureDir can switch the store to another
// folder when the usual one cannot be made.
QString folder()
{
    store()->ensureDir(nullptr);
    return store()->folder();
}

QString inFolder(const QString& file)
{
    return folder() + QLatin1Char('/') + file;
}

// No counters in the store, the pool or the folder.
void resetStore()
{
    for (VtsSource* source : store()->sources())
        store()->removeSource(source->id);
    // Removing the sources does not cover files that were never registered, such as damaged ones a
    // test wrote. Hidden files are listed explicitly because QDir leaves them out by default, and
    // a leftover temporary file could be one.
    QDir dir(folder());
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(f);
}

// Binds the object to a counter of its own, as the numbering dialog does.
VtsSource* bindOwnCounter(MarkDocument& doc, quint64 id)
{
    // Returns null if no counter could be made, and then leaves the object's configuration as it
    // was. The id is written straight into the object and not through the document's executor.
    VtsSource* source = store()->ensureForObject(&doc, id, configOf(doc, id), QString(), nullptr);
    if (source) {
        NumberingConfig c = configOf(doc, id);
        c.sourceLogicalId = source->id;
        text(doc, id)->setNumberingConfig(c);
    }
    return source;
}

// The text in extra is placed unescaped before the closing brace, so it has to begin with a comma:
// id x with ,"next":5 gives an object with schema, id and next.
QByteArray vtsJson(const QByteArray& id, const QByteArray& extra = QByteArray())
{
    return QByteArray("{\"schema\":\"tarvex.vts/1\",\"id\":\"") + id + "\"" + extra + "}";
}

// Collects the warnings and information lines of the store.
class LogCapture
{
public:
    // A Qt message handler is a plain function pointer without a context argument, so the list is
    // reached through a static pointer. It is set before the handler is installed, so that the
    // first message already finds it.
    LogCapture()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Reverse order of the constructor: the previous handler is back in place before the list
    // disappears. As there is one static pointer, two captures must not overlap; the inner one
    // would clear it for the outer.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList matching(const QString& part) const { return lines.filter(part); }

    QStringList lines;

private:
    // Messages are not passed on to the previous handler, so while a capture exists other output,
    // too, is swallowed and not printed.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (s_lines && msg.startsWith(QLatin1String("[VtsStore]")))
            s_lines->append(msg);
    }
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// ---- child processes ------------------------------------------------------

const char* const kChildVariable = "TST_VTSSTORE_CHILD";

// Saves the counter "loop.vts" with 1, 2, 3, ... and reports each value once
// it is on disk, until it is killed.
int runSaveLoop()
{
    // The arguments are id, name, file path, next number, owner object and owner document. The
    // counter is not registered in the store; the loop saves it directly.
    VtsSource source(QStringLiteral("loop"), QStringLiteral("loop"), inFolder(QStringLiteral("loop.vts")), 0, 1,
                     QString());
    // There is no end condition: the loop is left by a failed save, with exit code 2, or by the
    // parent's kill.
    for (qint64 v = 1;; ++v) {
        source.next = v;
        if (!source.save(nullptr))
            return 2;
        // Printed after the save, so a reported number is already in the file. The flush is needed
        // because output to a pipe is buffered in blocks, and the parent would otherwise wait for
        // numbers that were already saved.
        std::printf("%lld\n", static_cast<long long>(v));
        std::fflush(stdout);
    }
}

// One job on the counter "crash-id": prints the value it marks and dies right
// after the advance, as a crash or a power cut would.
int runMarkingChild()
{
    // The pool comes first because loadAll registers the counters it finds there, and the
    // controller later looks up crash-id in it.
    NumberingSourcePool::instance()->initialize(nullptr);
    VtsStore::instance()->loadAll();
    MarkDocument doc;
    const quint64 id = addText(doc, numbered(QStringLiteral("crash-id")));
    NumberingController controller;
    // Puts the coming number into the text object, so the line printed next is the number this job
    // marks.
    controller.syncTextsAfterLoad(&doc);
    std::printf("%s\n", qPrintable(text(doc, id)->text()));
    std::fflush(stdout);
    controller.advance(&doc, {}, 1, 1);
    // SIGKILL cannot be caught: no destructor runs, no buffer is flushed and no saveAll at exit
    // can help. The next child sees the new number only if advance itself wrote the file.
    std::raise(SIGKILL);
    return 1;
}

// Runs this executable again in the given mode; main() reads the variable and skips the tests. The
// rest of the environment is inherited, as parent and child have to arrive at the same counter
// folder. The offscreen platform lets the child's QGuiApplication start without a display.
QProcess* startChild(const QString& mode, QObject* parent)
{
    auto* child = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), mode);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

} // namespace

class TestVtsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with an empty store. The host name variable is cleared because savedFile sets it.
    void init()
    {
        resetStore();
        NumberingTest::resetNumbering();
        qunsetenv("COMPUTERNAME");
    }

    // ---- the counter ---------------------------------------------------------

    void savedFile()
    {
        qputenv("COMPUTERNAME", "PROBE-PC");
        VtsSource source(QStringLiteral("u-1"), QStringLiteral("SN"), inFolder(QStringLiteral("SN.vts")), 42, 7,
                         QStringLiteral("/jobs/a.nuv"));
        source.dirty = true;
        QVERIFY(source.save());
        QVERIFY(!source.dirty);
        const QByteArray raw = TestFiles::readFile(source.filePath);
        // The top-level keys in the order in which they must appear in the raw text. The quotes
        // are part of the search, so "id" does not match inside "objectId".
        const QStringList keys{"\"id\"", "\"meta\"", "\"name\"", "\"next\"", "\"schema\"", "\"type\""};
        qsizetype at = -1;
        for (const QString& key : keys) {
            const qsizetype found = raw.indexOf(key.toUtf8());
            // Also catches a missing key: indexOf then gives -1, which is never greater than the
            // previous position.
            QVERIFY2(found > at, qPrintable(key));
            at = found;
        }
        const QJsonObject json = readJson(source.filePath);
        QCOMPARE(json.value("schema").toString(), QStringLiteral("tarvex.vts/1"));
        QCOMPARE(json.value("type").toString(), QStringLiteral("local"));
        QCOMPARE(json.value("id").toString(), QStringLiteral("u-1"));
        QCOMPARE(json.value("next").toInteger(), qint64(42));
        const QJsonObject meta = json.value("meta").toObject();
        QCOMPARE(meta.value("app").toString(), QStringLiteral("TARVEX"));
        QCOMPARE(meta.value("objectId").toInteger(), qint64(7));
        QCOMPARE(meta.value("ownerDoc").toString(), QStringLiteral("/jobs/a.nuv"));
        // The host is taken from COMPUTERNAME, set at the top of this test.
        QCOMPARE(meta.value("host").toString(), QStringLiteral("PROBE-PC"));
        // Date and time to the second, with neither a fraction nor a zone suffix.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(meta.value("updatedAt").toString())
                    .hasMatch());
    }

    void readFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<quint64>("owner");
        QTest::addColumn<QString>("ownerDoc");
        // Without a usable next the counter begins at 1, and owner 0 means that no object owns it.
        QTest::newRow("no next") << "a.vts" << QByteArray(R"(,"name":"N")") << "N" << qint64(1) << quint64(0) << "";
        // A fraction is cut towards zero: 12.9 gives 12, and -3.7 in the following row gives -3,
        // where rounding down would give -4. Both rows also lack a name, which is then taken from
        // the file name.
        QTest::newRow("fraction") << "a.vts" << QByteArray(R"(,"next":12.9)") << "a" << qint64(12) << quint64(0)
                                  << "";
        QTest::newRow("negative fraction") << "a.vts" << QByteArray(R"(,"next":-3.7)") << "a" << qint64(-3)
                                           << quint64(0) << "";
        QTest::newRow("next as text") << "a.vts" << QByteArray(R"(,"next":"9")") << "a" << qint64(1) << quint64(0)
                                      << "";
        // Only the last suffix is dropped for the name, so a.b.vts becomes a.b.
        QTest::newRow("two suffixes") << "a.b.vts" << QByteArray() << "a.b" << qint64(1) << quint64(0) << "";
        QTest::newRow("meta") << "a.vts"
                              << QByteArray(R"(,"next":5,"meta":{"objectId":3,"ownerDoc":"/d/x.nuv"})") << "a"
                              << qint64(5) << quint64(3) << "/d/x.nuv";
        // Damaged meta does not make the file unreadable; the counter loads without an owner.
        QTest::newRow("meta not an object") << "a.vts" << QByteArray(R"(,"meta":[1])") << "a" << qint64(1)
                                            << quint64(0) << "";
    }
    void readFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, extra);
        writeFile(inFolder(file), vtsJson("x", extra));
        VtsSource* read = nullptr;
        QString error;
        QVERIFY2(VtsStore::readSource(inFolder(file), &read, &error), qPrintable(error));
        // readSource hands out a new object through the pointer and the caller has to delete it.
        std::unique_ptr<VtsSource> source(read);
        QTEST(source->name, "name");
        QTEST(source->next, "next");
        QTEST(source->objectId, "owner");
        QTEST(source->ownerDoc, "ownerDoc");
        QCOMPARE(source->filePath, inFolder(file));
        // Reading neither starts the counter nor marks it as changed. It gets to Running when the
        // store loads it.
        QCOMPARE(source->state(), INumberSource::State::Stopped);
        QVERIFY(!source->dirty);
    }

    void readRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        // An empty error column means that any message will do, as long as there is one; the
        // wording is checked for the schema and id cases.
        QTest::addColumn<QString>("error");
        QTest::newRow("named counter") << QByteArray(R"({"schema":"tarvex.numsrc/1","id":"x"})") << "schema 不匹配";
        QTest::newRow("no schema") << QByteArray(R"({"id":"x"})") << "schema 不匹配";
        QTest::newRow("no id") << QByteArray(R"({"schema":"tarvex.vts/1"})") << "缺少 id";
        QTest::newRow("empty id") << QByteArray(R"({"schema":"tarvex.vts/1","id":""})") << "缺少 id";
        QTest::newRow("broken") << QByteArray("{\"schema\":") << "";
        // Valid JSON, but the top level has to be an object.
        QTest::newRow("array") << QByteArray("[1,2]") << "";
        // Read whole, so a file far larger than any counter is damaged.
        QTest::newRow("above 1 MiB") << vtsJson("x", ",\"pad\":\"" + QByteArray(1024 * 1024, 'a') + '"') << "";
    }
    void readRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        writeFile(inFolder(QStringLiteral("bad.vts")), content);
        VtsSource* read = nullptr;
        QString text;
        QVERIFY(!VtsStore::readSource(inFolder(QStringLiteral("bad.vts")), &read, &text));
        // On refusal the output pointer stays null, so the caller has nothing to delete.
        QVERIFY(!read);
        QVERIFY(!text.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(text, error);
    }

    void nextValue_data()
    {
        QTest::addColumn<QList<qint64>>("steps");
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<qint64>("next");
        // Each item takes the position and then adds its own step: 10, then 10 + 5 = 15, then 15 +
        // 1 = 16 is left.
        QTest::newRow("5 and 1") << QList<qint64>{5, 1} << QList<qint64>{10, 15} << qint64(16);
        QTest::newRow("0 counts 1") << QList<qint64>{0, 0} << QList<qint64>{10, 11} << qint64(12);
        QTest::newRow("down") << QList<qint64>{-1, -1} << QList<qint64>{10, 9} << qint64(8);
        QTest::newRow("no items") << QList<qint64>{} << QList<qint64>{} << qint64(10);
    }
    void nextValue()
    {
        QFETCH(QList<qint64>, steps);
        QFETCH(QList<qint64>, values);
        VtsSource source(QStringLiteral("u"), QStringLiteral("SN"), inFolder(QStringLiteral("SN.vts")), 10, 1,
                         QString());
        QList<NumberingConfig> configs;
        QStringList texts;
        for (int i = 0; i < steps.size(); ++i) {
            // Each item has its own prefix, which shows that its own format is applied: in the
            // first row the texts are #0-10 and #1-15. The start value 1 plays no part, as the
            // counter already stands at 10.
            configs << numbered(QStringLiteral("u"), 1, steps.at(i), QStringLiteral("#%1-{n:raw}").arg(i));
            texts << QStringLiteral("#%1-%2").arg(i).arg(values.at(i));
        }
        const NumberingResult result = source.nextValue(request(configs));
        QVERIFY(result.ok);
        QCOMPARE(result.values, values);
        QCOMPARE(result.texts, texts);
        QTEST(source.next, "next");
        // A request without items changes nothing, so there is nothing to save either.
        QCOMPARE(source.dirty, !steps.isEmpty());
    }

    void peeksChangeNothing()
    {
        VtsSource source(QStringLiteral("u"), QStringLiteral("SN"), inFolder(QStringLiteral("SN.vts")), 10, 1,
                         QString());
        QString text;
        qint64 value = 0;
        const NumberingConfig c = numbered(QStringLiteral("u"), 1, 1, QStringLiteral("A{n}"));
        QVERIFY(source.peekValue(&text, &value, &c));
        // {n} pads to three digits here. Without a configuration, as below, the bare number 10 is
        // the text, and the number output may be null.
        QCOMPARE(text, QStringLiteral("A010"));
        QCOMPARE(value, qint64(10));
        QVERIFY(source.peekValue(&text, nullptr, nullptr));
        QCOMPARE(text, QStringLiteral("10"));
        // The second item already sees the first one's step, 10 and then 11, yet the counter
        // itself stays at 10.
        const NumberingResult peek = source.peekValues(request({c, c}));
        QCOMPARE(peek.values, (QList<qint64>{10, 11}));
        QCOMPARE(source.next, qint64(10));
        QVERIFY(!source.dirty);
    }

    void startAndStop()
    {
        // The file path is empty: starting and stopping are changes of state only and need no
        // file.
        VtsSource source(QStringLiteral("u"), QStringLiteral("SN"), QString(), 1, 0, QString());
        QSignalSpy spy(&source, &INumberSource::stateChanged);
        QVERIFY(source.start(nullptr));
        QVERIFY(source.start(nullptr));
        source.stop();
        source.stop();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("vts 源已就绪"));
        QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("vts 源已停止"));
        QCOMPARE(source.state(), INumberSource::State::Stopped);
    }

    void failedSaveKeepsTheOldFileAndDirty()
    {
        VtsSource source(QStringLiteral("u"), QStringLiteral("SN"), inFolder(QStringLiteral("SN.vts")), 10, 1,
                         QString());
        QVERIFY(source.save());
        const QByteArray before = TestFiles::readFile(source.filePath);
        // Moves the counter from 10 to 11, so memory is now ahead of the file.
        source.nextValue(request({numbered()}));
        {
            // No file can be opened meanwhile, so every save fails.
            TestLimits::LimitScope noFiles(RLIMIT_NOFILE, 0);
            // With a limit of 0 no new descriptor can be opened. The inner block ends the limit
            // before the file is read again below.
            QVERIFY(noFiles.ok());
            QString error;
            QVERIFY(!source.save(&error));
            QVERIFY(!error.isEmpty());
            QVERIFY(!source.persist(nullptr));
        }
        // The change must still count as unsaved, otherwise the retry would find nothing to do and
        // the file would stay at 10.
        QVERIFY(source.dirty);
        QCOMPARE(TestFiles::readFile(source.filePath), before);
        QVERIFY(source.persist(nullptr));
        QCOMPARE(readJson(source.filePath).value("next").toInteger(), qint64(11));
    }

    // ---- crashes ---------------------------------------------------------------

    void killedWhileSaving()
    {
        for (int round = 0; round < 4; ++round) {
            // Without this, the file of the previous round could pass for the result of the
            // current one.
            QFile::remove(inFolder(QStringLiteral("loop.vts")));
            // Between 1 and 299 saves, so that the kill hits a different moment each time.
            const int waitFor = QRandomGenerator::global()->bounded(1, 300);
            QProcess* child = startChild(QStringLiteral("save-loop"), this);
            qint64 written = 0;
            QByteArray out;
            // The comma expression is evaluated on each try: it first collects what has arrived
            // and then counts the lines.
            QTRY_VERIFY_WITH_TIMEOUT((out += child->readAllStandardOutput(), out.count('\n') >= waitFor), 60000);
            child->kill();
            QVERIFY(child->waitForFinished(60000));
            // Picks up lines the child wrote between the last read and its death; without them the
            // last reported number would be too low.
            out += child->readAllStandardOutput();
            written = out.trimmed().split('\n').last().toLongLong();
            VtsSource* read = nullptr;
            QString error;
            QVERIFY2(VtsStore::readSource(inFolder(QStringLiteral("loop.vts")), &read, &error), qPrintable(error));
            std::unique_ptr<VtsSource> source(read);
            // The last reported value, or the one being written when killed.
            QVERIFY2(source->next >= written && source->next <= written + 1, qPrintable(QString::number(source->next)));
            delete child;
        }
        QDir dir(folder());
        // A temporary file a kill leaves behind is never read as a counter.
        QCOMPARE(dir.entryList({QStringLiteral("*.vts")}, QDir::Files), QStringList{"loop.vts"});
    }

    void killedAfterAJobResumesAtTheNextValue()
    {
        // Each child reads the number that the previous one left behind. This process never loads
        // the counter, so the file alone carries it from job to job.
        writeFile(inFolder(QStringLiteral("crash.vts")), vtsJson("crash-id", R"(,"next":500)"));
        QStringList marked;
        for (int i = 0; i < 4; ++i) {
            QProcess* child = startChild(QStringLiteral("mark"), this);
            QVERIFY(child->waitForFinished(60000));
            // Proves that the child died by the signal and did not return from main() in the
            // normal way.
            QCOMPARE(child->exitStatus(), QProcess::CrashExit);
            marked << QString::fromUtf8(child->readAllStandardOutput()).trimmed();
            delete child;
        }
        QCOMPARE(marked, (QStringList{"500", "501", "502", "503"}));
    }

    // ---- the store -------------------------------------------------------------

    void loadAllRegistersAndSkips()
    {
        // Two files with one id: a.vts is kept with 3, and b.vts with its 9 is skipped with a
        // warning. An id has to be unique, because objects refer to their counter by it.
        writeFile(inFolder(QStringLiteral("a.vts")), vtsJson("same", R"(,"next":3)"));
        writeFile(inFolder(QStringLiteral("b.vts")), vtsJson("same", R"(,"next":9)"));
        writeFile(inFolder(QStringLiteral("c.vts")), vtsJson("other"));
        writeFile(inFolder(QStringLiteral("named.vts")), R"({"schema":"tarvex.numsrc/1","id":"n","next":2})");
        // A valid counter with another suffix; it must not be loaded.
        writeFile(inFolder(QStringLiteral("d.txt")), vtsJson("txt"));
        LogCapture log;
        store()->loadAll();
        QCOMPARE(store()->sources().size(), 2);
        QCOMPARE(store()->byId(QStringLiteral("same"))->next, qint64(3));
        QCOMPARE(store()->byId(QStringLiteral("same"))->state(), INumberSource::State::Running);
        // Store and pool refer to the very same object, so a number taken through the pool also
        // moves the counter the store saves.
        QCOMPARE(pool()->getSource(QStringLiteral("same")).get(), store()->byId(QStringLiteral("same")));
        QCOMPARE(pool()->getSource(QStringLiteral("other"))->typeName(), QStringLiteral("vts"));
        QVERIFY(!store()->byId(QStringLiteral("txt")));
        QCOMPARE(log.matching(QStringLiteral("UUID 重复，跳过:")).size(), 1);
        QVERIFY(log.matching(QStringLiteral("UUID 重复，跳过:")).at(0).contains(QStringLiteral("b.vts")));
        const QStringList skipped = log.matching(QStringLiteral("跳过损坏文件:"));
        QCOMPARE(skipped.size(), 1);
        QVERIFY(skipped.at(0).contains(QStringLiteral("named.vts")));
        QVERIFY(skipped.at(0).contains(QStringLiteral("schema 不匹配")));
        // A file that cannot be read as a counter is skipped, not deleted.
        QVERIFY(QFile::exists(inFolder(QStringLiteral("named.vts"))));
        QCOMPARE(log.matching(QStringLiteral("已加载 2 个源")).size(), 1);
    }

    // A counter whose id another source holds is kept, and removing it
    // leaves that other source alone.
    void poolRefusalKeepsTheCounter()
    {
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig(QStringLiteral("ext"), QStringLiteral("fake")), nullptr));
        writeFile(inFolder(QStringLiteral("l.vts")), vtsJson("local"));
        writeFile(inFolder(QStringLiteral("e.vts")), vtsJson("ext", R"(,"meta":{"objectId":4})"));
        LogCapture log;
        store()->loadAll();
        // Both ids are already taken in the pool: local by the built-in counter and ext by the
        // source added above.
        QCOMPARE(log.matching(QStringLiteral("注册源失败:")).size(), 2);
        QVERIFY(store()->byId(QStringLiteral("local")));
        QCOMPARE(store()->byId(QStringLiteral("local"))->state(), INumberSource::State::Running);
        QCOMPARE(pool()->getSource(QStringLiteral("local"))->typeName(), QStringLiteral("local"));
        // The counter from e.vts belongs to object 4. Its removal must go by the object and not by
        // the id alone, or the pool would lose the unrelated source ext.
        QVERIFY(store()->deleteForObject(nullptr, 4));
        QVERIFY(!store()->byId(QStringLiteral("ext")));
        QCOMPARE(pool()->getSource(QStringLiteral("ext"))->typeName(), QStringLiteral("fake"));
        QCOMPARE(pool()->getSource(QStringLiteral("ext"))->state(), INumberSource::State::Running);
    }

    void uniqueName_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        // SN and sn (2) are taken. Names are compared without regard to case, so the first free
        // number is 3; the case of the requested name is kept.
        QTest::newRow("taken twice") << "SN" << "SN (3)";
        QTest::newRow("other case") << "sn" << "sn (3)";
        QTest::newRow("free") << "Line" << "Line";
        // Characters that cannot stand in a file name on every system become underscores, since
        // the file is named after the counter.
        QTest::newRow("separators") << "a:b/c" << "a_b_c";
        // An empty or blank base is replaced by SN and then numbered like any other taken name.
        QTest::newRow("empty") << "" << "SN (3)";
        QTest::newRow("blanks") << "   " << "SN (3)";
    }
    void uniqueName()
    {
        QFETCH(QString, base);
        // These counters are registered but have no files, so the name check here goes by the
        // registered counters.
        store()->registerSource(std::make_shared<VtsSource>("1", "SN", inFolder("1.vts"), 1, 0, QString()));
        store()->registerSource(std::make_shared<VtsSource>("2", "sn (2)", inFolder("2.vts"), 1, 0, QString()));
        QTEST(store()->uniqueName(base), "name");
    }

    void uniqueFileName()
    {
        QCOMPARE(store()->uniqueFileName(QStringLiteral("SN")), inFolder(QStringLiteral("SN.vts")));
        // The content does not matter: the file's existence alone makes the name taken, even if no
        // counter is registered for it.
        writeFile(inFolder(QStringLiteral("SN.vts")), "{}");
        QCOMPARE(store()->uniqueFileName(QStringLiteral("SN")), inFolder(QStringLiteral("SN (2).vts")));
        QCOMPARE(store()->uniqueFileName(QStringLiteral(" ")), inFolder(QStringLiteral("SN (2).vts")));
    }

    void lookups()
    {
        store()->registerSource(std::make_shared<VtsSource>("Abc", "Line", inFolder("1.vts"), 1, 0, QString()));
        // Names are found without regard to case, ids only when they match exactly.
        QCOMPARE(store()->byName(QStringLiteral("LINE"))->id, QStringLiteral("Abc"));
        QVERIFY(!store()->byName(QString()));
        QVERIFY(store()->byId(QStringLiteral("Abc")));
        QVERIFY(!store()->byId(QStringLiteral("abc")));
        // The registered counter has owner 0, which stands for no owner. Looking for object 0 must
        // therefore find nothing.
        QVERIFY(!store()->byObject(0));
        QVERIFY(!store()->byObject(1));
    }

    void saveAllWritesOnlyDirtyCounters()
    {
        MarkDocument doc;
        const quint64 a = addText(doc, numbered());
        const quint64 b = addText(doc, numbered());
        VtsSource* first = bindOwnCounter(doc, a);
        VtsSource* second = bindOwnCounter(doc, b);
        // Binding has already written both files. Removing them makes a later write visible: a
        // file that is there again must have been saved.
        QVERIFY(QFile::remove(first->filePath));
        QVERIFY(QFile::remove(second->filePath));
        {
            // The block ends this capture before the next begins, as they share one static
            // pointer.
            LogCapture log;
            store()->saveAll();
            QVERIFY(log.lines.isEmpty());
        }
        QVERIFY(!QFile::exists(first->filePath));
        // Only the first counter hands out a number and becomes dirty, moving from 1 to 2.
        first->nextValue(request({numbered()}));
        LogCapture log;
        store()->saveAll();
        QCOMPARE(log.lines, QStringList{"[VtsStore] 已写回 1 个源"});
        QCOMPARE(readJson(first->filePath).value("next").toInteger(), qint64(2));
        QVERIFY(!QFile::exists(second->filePath));
    }

    // A data folder where the counter folder cannot be made: the per-user
    // folder serves for the rest of the process, and says so once.
    void fallsBackToThePerUserFolder()
    {
        resetStore();
        const QString normal = folder();
        // Kept so that the variable can be restored at the end; it is shared by all tests in this
        // process.
        const QByteArray dataDir = qgetenv(AppPaths::kDataDirVariable);
        QTemporaryDir blocked;
        // An ordinary file with the folder's name: no directory can be made in its place, whatever
        // the permissions are.
        writeFile(blocked.filePath(QStringLiteral("vts_source")), "not a folder");
        qputenv(AppPaths::kDataDirVariable, blocked.path().toUtf8());
        QVERIFY(QDir(normal).removeRecursively());
        const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/vts_source");
        {
            LogCapture log;
            QString error;
            // The fallback counts as success. The error text is filled all the same, so a caller
            // can tell the user where the files now go.
            QVERIFY(store()->ensureDir(&error));
            QCOMPARE(error, QStringLiteral("exe 目录不可写，已回退到 %1").arg(perUser));
            QCOMPARE(store()->folder(), perUser);
            MarkDocument doc;
            VtsSource* source = bindOwnCounter(doc, addText(doc, numbered()));
            QVERIFY(source);
            QCOMPARE(QFileInfo(source->filePath).path(), perUser);
            QVERIFY(store()->ensureDir(&error));
            // ensureDir ran several times, also inside folder() and the binding, but the warning
            // appears once.
            QCOMPARE(log.matching(QStringLiteral("exe 目录不可写，回退到")).size(), 1);
            // Has to run while the fallback is in force, so that it empties the per-user folder.
            resetStore();
        }
        QVERIFY(QDir(perUser).removeRecursively());
        qputenv(AppPaths::kDataDirVariable, dataDir);
        // With the per-user folder gone and the variable restored, the usual folder is in use
        // again, which the following tests need.
        QCOMPARE(folder(), normal);
    }

    // ---- upkeep ----------------------------------------------------------------

    void createForObjectNames_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("name");
        // The order of choice is the given name, then the object's name, then SN. The outcome is
        // made unique: old clashes with the registered OLD and becomes old (2).
        QTest::newRow("unnamed") << "" << "" << "SN";
        QTest::newRow("object name") << "Lot" << "" << "Lot";
        QTest::newRow("given name") << "Lot" << "Box" << "Box";
        QTest::newRow("taken") << "" << "old" << "old (2)";
    }
    void createForObjectNames()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, given);
        store()->registerSource(std::make_shared<VtsSource>("o", "OLD", inFolder("x.vts"), 1, 0, QString()));
        MarkDocument doc;
        doc.setFilePath(QStringLiteral("/jobs/a.nuv"));
        NumberingConfig c = numbered(QStringLiteral("local"), 100);
        const quint64 id = addText(doc, c, objectName);
        VtsSource* source = store()->createForObject(&doc, id, c, given, nullptr);
        QVERIFY(source);
        QTEST(source->name, "name");
        QCOMPARE(source->filePath, inFolder(source->name + QStringLiteral(".vts")));
        QCOMPARE(source->next, qint64(100));
        QCOMPARE(source->objectId, id);
        QCOMPARE(source->ownerDoc, QStringLiteral("/jobs/a.nuv"));
        // The id has to be a UUID without braces. Text that is not one parses to a null UUID, and
        // the round trip would give a different string.
        QCOMPARE(QUuid::fromString(source->id).toString(QUuid::WithoutBraces), source->id);
        QCOMPARE(readJson(source->filePath).value("id").toString(), source->id);
        QCOMPARE(pool()->getSource(source->id).get(), source);
        // Neither object 0 nor a missing document can own a counter.
        QVERIFY(!store()->createForObject(&doc, 0, c, given, nullptr));
        QVERIFY(!store()->createForObject(nullptr, id, c, given, nullptr));
    }

    // The counter hands out first what the object marks next: the local
    // counter stands one step (here -1) past it.
    void createStartsAtTheLocalPosition_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("set");
        QTest::addColumn<qint64>("next");
        // Without a position the start value 100 is what the object marks next.
        QTest::newRow("fresh") << qint64(0) << false << qint64(100);
        // The local position already lies one step beyond, so that step is taken off again: 40 -
        // (-1) = 41. Taking over 40 would leave out a number.
        QTest::newRow("counted on") << qint64(40) << true << qint64(41);
        // Position 0 counts because its flag is set: 0 - (-1) = 1, not the start value 100.
        QTest::newRow("counted down to 0") << qint64(0) << true << qint64(1);
    }
    void createStartsAtTheLocalPosition()
    {
        QFETCH(qint64, current);
        QFETCH(bool, set);
        MarkDocument doc;
        NumberingConfig c = numbered(QStringLiteral("local"), 100, -1);
        c.currentValue = current;
        c.currentValueSet = set;
        const quint64 id = addText(doc, c);
        QCOMPARE(store()->migrateLocal(&doc, nullptr), 1);
        QTEST(store()->byId(configOf(doc, id).sourceLogicalId)->next, "next");
    }

    void failedCreateLeavesNothing()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        TestLimits::LimitScope noFiles(RLIMIT_NOFILE, 0);
        QString error;
        // Creation succeeds or fails as a whole: if the file cannot be written, null comes back
        // with a reason, and neither store nor pool keeps a counter that would be lost at the next
        // start.
        QVERIFY(!store()->createForObject(&doc, id, numbered(), QString(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(store()->sources().isEmpty());
        QCOMPARE(pool()->allLogicalIds(), QStringList{"local"});
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void ensureForObject()
    {
        MarkDocument doc;
        const quint64 a = addText(doc, numbered());
        const quint64 b = addText(doc, numbered());
        VtsSource* own = bindOwnCounter(doc, a);
        QVERIFY(own);
        // An object that already owns a counter gets that one back, not a second one.
        QCOMPARE(store()->ensureForObject(&doc, a, numbered(), QString(), nullptr), own);
        // A given name that exists is taken as the wish to share that counter, and sn matches SN.
        // Without a name, as below, object b gets a new counter of its own.
        QCOMPARE(store()->ensureForObject(&doc, b, numbered(), QStringLiteral("sn"), nullptr), own);
        VtsSource* fresh = store()->ensureForObject(&doc, b, numbered(), QString(), nullptr);
        QVERIFY(fresh && fresh != own);
        QCOMPARE(fresh->name, QStringLiteral("SN (2)"));
        QVERIFY(!store()->ensureForObject(&doc, 0, numbered(), QString(), nullptr));
    }

    // Object 1 of one document is not object 1 of another.
    void ownersAreObjectsOfOneDocument()
    {
        MarkDocument first;
        first.setFilePath(QStringLiteral("/jobs/first.nuv"));
        MarkDocument second;
        second.setFilePath(QStringLiteral("/jobs/second.nuv"));
        const quint64 id = addText(first, numbered());
        // Both documents give their first object the same id, which is the situation under test.
        QCOMPARE(addText(second, numbered()), id);
        VtsSource* a = bindOwnCounter(first, id);
        VtsSource* b = bindOwnCounter(second, id);
        QVERIFY(a && b && a != b);
        QCOMPARE(store()->byObject(id, &first), a);
        QCOMPARE(store()->byObject(id, &second), b);

        // Deleting the object in one document, then "opening" the other.
        QCOMPARE(first.executor()->removeObject(id), 1);
        // The result is true because the counter is no longer needed, but counter and file stay:
        // undo could bring the object back, and it would then name a counter that no longer
        // exists.
        QVERIFY(store()->deleteForObject(&first, id));
        QCOMPARE(store()->pruneOrphans(&second), 0);
        // Even for its own document the counter is not an orphan while the removal can still be
        // undone.
        QCOMPARE(store()->pruneOrphans(&first), 0);
        QVERIFY(QFile::exists(a->filePath));
        QVERIFY(QFile::exists(b->filePath));

        // A fresh document that reuses the id owns neither counter.
        MarkDocument reopened;
        reopened.setFilePath(QStringLiteral("/jobs/other.nuv"));
        addText(reopened, numbered());
        QVERIFY(!store()->byObject(id, &reopened));
        QCOMPARE(store()->pruneOrphans(&reopened), 0);

        // Saved without the object, which no undo can bring back any more:
        // only its own counter goes.
        const QString aPath = a->filePath;
        const QString aId = a->id;
        store()->saveAll(&first);
        QVERIFY(QFile::exists(aPath));
        // With the history gone the object cannot return, so the second saveAll removes the
        // counter. The first one, a moment earlier, had to keep it.
        first.executor()->clearHistory();
        store()->saveAll(&first);
        QVERIFY(!QFile::exists(aPath));
        QVERIFY(!store()->byId(aId));
        QVERIFY(!pool()->getSource(aId));
        QCOMPARE(store()->sources(), QList<VtsSource*>{b});
        QVERIFY(QFile::exists(b->filePath));
    }

    void deleteThenUndoMarksOnWithoutAGap()
    {
        MarkDocument doc;
        doc.setFilePath(QStringLiteral("/jobs/a.nuv"));
        const quint64 id = doc.executor()->addObject(std::make_unique<MarkText>(), QString());
        NumberingConfig c = numbered();
        text(doc, id)->setNumberingConfig(c);
        VtsSource* source = bindOwnCounter(doc, id);
        const QString counterId = source->id;
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        // Marks 1, so the text shows 2 as the coming number.
        controller.advance(&doc, {}, 1, 1);
        QCOMPARE(text(doc, id)->text(), QStringLiteral("2"));

        QCOMPARE(doc.executor()->removeObject(id), 1);
        QVERIFY(store()->deleteForObject(&doc, id));
        // The pool still has to know the counter, as the object restored by undo goes on counting
        // through it.
        QVERIFY(pool()->getSource(counterId));
        QVERIFY(QFile::exists(source->filePath));
        QCOMPARE(store()->pruneOrphans(&doc), 0);
        doc.executor()->undoStack()->undo();
        QVERIFY(doc.findById(id));
        // The object is back in the document, so this save must not clear its counter away.
        store()->saveAll(&doc);
        QCOMPARE(store()->byId(counterId), source);
        controller.advance(&doc, {}, 2, 2);
        // Had the counter been lost or made anew, the text would show something other than 3 here.
        QCOMPARE(text(doc, id)->text(), QStringLiteral("3"));
        QCOMPARE(readJson(source->filePath).value("next").toInteger(), qint64(3));
    }

    void deleteForObject_data()
    {
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<bool>("secondNames");
        QTest::addColumn<bool>("secondEnabled");
        QTest::addColumn<bool>("letGo");
        QTest::addColumn<bool>("goneAtOnce");
        // Another object still names the counter, so it is not let go. A disabled object counts
        // too, since it can be enabled again.
        QTest::newRow("named by another") << true << true << true << false << false;
        QTest::newRow("named by a disabled one") << true << true << false << false << false;
        // Let go, but not gone at once: the document's undo history may still need it.
        QTest::newRow("alone") << true << false << false << true << false;
        // Without a document there is no way to look for other users or an undo history, so the
        // counter and its file are removed immediately, although a second object names it.
        QTest::newRow("no document") << false << true << true << true << true;
    }
    void deleteForObject()
    {
        QFETCH(bool, withDocument);
        QFETCH(bool, secondNames);
        QFETCH(bool, secondEnabled);
        MarkDocument doc;
        const quint64 a = addText(doc, numbered());
        VtsSource* source = bindOwnCounter(doc, a);
        const QString id = source->id;
        const QString path = source->filePath;
        NumberingConfig other = numbered(secondNames ? id : QStringLiteral("local"));
        other.enabled = secondEnabled;
        addText(doc, other);
        QTEST(store()->deleteForObject(withDocument ? &doc : nullptr, a), "letGo");
        QFETCH(bool, goneAtOnce);
        QCOMPARE(!store()->byId(id), goneAtOnce);
        QCOMPARE(!pool()->getSource(id), goneAtOnce);
        QCOMPARE(!QFile::exists(path), goneAtOnce);
        QVERIFY(!store()->deleteForObject(&doc, 99));
    }

    void pruneOrphans()
    {
        MarkDocument doc;
        doc.setFilePath(QStringLiteral("/jobs/a.nuv"));
        const quint64 kept = addText(doc, numbered());
        VtsSource* owned = bindOwnCounter(doc, kept);
        // Saves each counter before registering it, so that the checks below can tell from the
        // file whether it was removed. QVERIFY returns from the lambda only, not from the test.
        auto add = [&](const QString& id, quint64 owner, const QString& ownerDoc) {
            auto s = std::make_shared<VtsSource>(id, id, inFolder(id + ".vts"), 1, owner, ownerDoc);
            QVERIFY(s->save());
            store()->registerSource(s);
        };
        // Of these five only orphan meets all conditions: its owner, object 51, is missing, it
        // belongs to this document, and no object names it. The others fail one each: no owner,
        // still named, another document, no document recorded.
        add(QStringLiteral("no-owner"), 0, QStringLiteral("/jobs/a.nuv"));
        add(QStringLiteral("named"), 50, QStringLiteral("/jobs/a.nuv"));
        add(QStringLiteral("orphan"), 51, QStringLiteral("/jobs/a.nuv"));
        add(QStringLiteral("elsewhere"), 52, QStringLiteral("/jobs/b.nuv"));
        add(QStringLiteral("older-file"), 53, QString());
        // The one user of the counter named is disabled, which is enough to keep it.
        addText(doc, [] {
            NumberingConfig c = numbered(QStringLiteral("named"));
            c.enabled = false;
            return c;
        }());
        QCOMPARE(store()->pruneOrphans(&doc), 1);
        QVERIFY(!store()->byId(QStringLiteral("orphan")));
        QVERIFY(!QFile::exists(inFolder(QStringLiteral("orphan.vts"))));
        QVERIFY(!pool()->getSource(QStringLiteral("orphan")));
        for (const QString& id : {"no-owner", "named", "elsewhere", "older-file"})
            QVERIFY2(store()->byId(id) && QFile::exists(inFolder(id + ".vts")), qPrintable(id));
        QVERIFY(store()->byId(owned->id));
        // Without a document nothing can be judged an orphan.
        QCOMPARE(store()->pruneOrphans(nullptr), 0);
    }

    // Counters of an unsaved document take its file when it is saved, so
    // that its later opening knows them; a discarded one's counters go.
    void savingStampsTheOwnerDocument()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        VtsSource* source = bindOwnCounter(doc, id);
        QCOMPARE(source->ownerDoc, QString());
        doc.setFilePath(QStringLiteral("/jobs/new.nuv"));
        // Saving writes the new path into the counter and its file. Left empty, the path would not
        // tie the counter to this document when it is opened later.
        store()->saveAll(&doc);
        QCOMPARE(source->ownerDoc, QStringLiteral("/jobs/new.nuv"));
        QCOMPARE(readJson(source->filePath).value("meta").toObject().value("ownerDoc").toString(),
                 QStringLiteral("/jobs/new.nuv"));

        MarkDocument scratch;
        const quint64 other = addText(scratch, numbered());
        VtsSource* discarded = bindOwnCounter(scratch, other);
        const QString path = discarded->filePath;
        MarkDocument fresh; // the new document after the unsaved one was discarded
        // Neither the discarded document nor the new one has a path, and the new one lacks the
        // owning object, so the counter goes. The counter stamped with a path above is not
        // affected.
        QCOMPARE(store()->pruneOrphans(&fresh), 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(source->filePath));
    }

    void migrateLocal()
    {
        // A local counter under another id. Migration goes by the kind of source, not by the id
        // local.
        auto owning = std::make_shared<LocalCounterSource>(QStringLiteral("plainLocal"));
        QVERIFY(pool()->addRuntimeSource(NumberingTest::sourceConfig("plainLocal", "local"), owning, nullptr));
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig(QStringLiteral("ext"), QStringLiteral("fake")), nullptr));
        QVERIFY(NamedSourceStore::instance()->create(QStringLiteral("Line"), false, nullptr));
        // Takes the name Lot, so the objects called Lot and lot below have to get numbered names.
        store()->registerSource(std::make_shared<VtsSource>("taken", "Lot", inFolder("Lot.vts"), 1, 0, QString()));

        MarkDocument doc;
        NumberingConfig hundred = numbered(QStringLiteral("local"), 100);
        const quint64 fromLocal = addText(doc, hundred, QStringLiteral("Lot"));
        // An empty source id is treated like the local counter.
        NumberingConfig moved = numbered(QString(), 1);
        moved.currentValue = 40;
        moved.currentValueSet = true;
        const quint64 fromEmpty = addText(doc, moved, QStringLiteral("lot"));
        const quint64 fromPlain = addText(doc, numbered(QStringLiteral("plainLocal")));
        // Left alone: an external source, a named counter, an existing .vts counter and a missing
        // source, which is the business of rebuildMissing. A disabled object joins them below.
        QList<quint64> passed{addText(doc, numbered(QStringLiteral("ext"))), addText(doc, numbered("Line")),
                              addText(doc, numbered("taken")), addText(doc, numbered("missing"))};
        NumberingConfig off = numbered();
        off.enabled = false;
        passed << addText(doc, off);
        QList<NumberingConfig> before;
        for (quint64 id : passed)
            before << configOf(doc, id);
        auto barcode = std::make_unique<MarkBarcode>();
        barcode->setNumberingConfig(numbered());
        const quint64 code = doc.addObject(std::move(barcode));

        QUndoStack* undo = doc.executor()->undoStack();
        const int steps = undo->count();
        QList<QString> errors;
        // Three text objects and the barcode are moved.
        QCOMPARE(store()->migrateLocal(&doc, &errors), 4);
        QVERIFY(errors.isEmpty());
        // All four changes make one undo step, so a single undo takes back the whole migration.
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->text(undo->count() - 1), QStringLiteral("迁移跳号到 vts 源"));
        const VtsSource* a = store()->byId(configOf(doc, fromLocal).sourceLogicalId);
        const VtsSource* b = store()->byId(configOf(doc, fromEmpty).sourceLogicalId);
        const VtsSource* c = store()->byId(configOf(doc, fromPlain).sourceLogicalId);
        QVERIFY(a && b && c);
        QCOMPARE(a->name, QStringLiteral("Lot (2)"));
        QCOMPARE(a->next, qint64(100));
        // Lot and the Lot (2) just created both count as taken, as case is ignored.
        QCOMPARE(b->name, QStringLiteral("lot (3)"));
        QCOMPARE(b->next, qint64(39)); // what the object marks next, one step behind its counter
        // The object has no name, so the counter is called after the source it replaces.
        QCOMPARE(c->name, QStringLiteral("plainLocal"));
        QVERIFY(store()->byId(dynamic_cast<MarkBarcode*>(doc.findById(code))->numberingConfig().sourceLogicalId));
        for (int i = 0; i < passed.size(); ++i)
            QCOMPARE(configOf(doc, passed.at(i)), before.at(i));

        undo->undo();
        // Undo restores the configurations but leaves the new counters in the store, so a redo
        // would find them again.
        QCOMPARE(configOf(doc, fromLocal).sourceLogicalId, QStringLiteral("local"));
        QVERIFY(store()->byId(a->id));
    }

    void migrateAndRebuildReportFailures()
    {
        MarkDocument doc;
        addText(doc, numbered());
        const quint64 missing = addText(doc, numbered(QStringLiteral("gone")));
        QList<QString> errors;
        {
            TestLimits::LimitScope noFiles(RLIMIT_NOFILE, 0);
            // The same list goes through both calls, and each adds its message: first the object
            // with the missing source, then the one on the local counter.
            QCOMPARE(store()->rebuildMissing(&doc, &errors), 0);
            QCOMPARE(store()->migrateLocal(&doc, &errors), 0);
        }
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors.at(0).startsWith(QStringLiteral("对象 %1: ").arg(missing)));
        // There has to be a reason after the object number, not just the prefix.
        QVERIFY(errors.at(0).size() > QStringLiteral("对象 %1: ").arg(missing).size());
        QCOMPARE(store()->migrateLocal(nullptr, &errors), 0);
    }

    void rebuildMissing()
    {
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig(QStringLiteral("ext"), QStringLiteral("fake")), nullptr));
        MarkDocument doc;
        NumberingConfig lost = numbered(QStringLiteral("0b7c-gone"), 7);
        const quint64 id = addText(doc, lost);
        const quint64 local = addText(doc, numbered());
        const quint64 ext = addText(doc, numbered(QStringLiteral("ext")));
        QList<QString> errors;
        QCOMPARE(store()->rebuildMissing(&doc, &errors), 1);
        QUndoStack* undo = doc.executor()->undoStack();
        QCOMPARE(undo->text(undo->count() - 1), QStringLiteral("重建跳号源"));
        const VtsSource* rebuilt = store()->byId(configOf(doc, id).sourceLogicalId);
        QVERIFY(rebuilt);
        // The lost id serves as the name, which lets a user recognise the old counter. The count
        // begins at the configuration's start value, 7, as the old position is gone with the file.
        QCOMPARE(rebuilt->name, QStringLiteral("0b7c-gone"));
        QCOMPARE(rebuilt->next, qint64(7));
        QCOMPARE(configOf(doc, local).sourceLogicalId, QStringLiteral("local"));
        QCOMPARE(configOf(doc, ext).sourceLogicalId, QStringLiteral("ext"));
        // The object now names an existing counter, so a second run finds nothing to rebuild.
        QCOMPARE(store()->rebuildMissing(&doc, &errors), 0);
    }

    void copiedObjectGetsItsOwnCounter()
    {
        MarkDocument doc;
        const quint64 original = addText(doc, numbered());
        VtsSource* source = bindOwnCounter(doc, original);
        source->next = 57;
        // The original owns the counter it names, so it is not a copy and nothing is made.
        QVERIFY(!store()->adoptCopiedObject(&doc, original));
        // The copy carries the original's source id. Left like that, both objects would draw from
        // one counter and each would skip numbers.
        const quint64 copy = addText(doc, configOf(doc, original));
        const int steps = doc.executor()->undoStack()->count();
        VtsSource* own = store()->adoptCopiedObject(&doc, copy);
        QVERIFY(own && own != source);
        // The new counter goes on from the original's current position, 57, and not from the start
        // value 1.
        QCOMPARE(own->next, qint64(57));
        QCOMPARE(own->name, QStringLiteral("SN (2)"));
        QCOMPARE(own->objectId, copy);
        QCOMPARE(readJson(own->filePath).value("next").toInteger(), qint64(57));
        QCOMPARE(configOf(doc, copy).sourceLogicalId, own->id);
        // Adopting adds no undo step of its own, so the user does not have to undo a copy twice.
        QCOMPARE(doc.executor()->undoStack()->count(), steps);
        QVERIFY(!store()->adoptCopiedObject(&doc, copy));
        // An object on the local counter shares nothing and needs no counter of its own.
        QVERIFY(!store()->adoptCopiedObject(&doc, addText(doc, numbered())));
    }

    // An aborted job's numbers are marked by the next job, and the file
    // knows it at once.
    void abortedJobIsMarkedAgain()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        VtsSource* source = bindOwnCounter(doc, id);
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        QCOMPARE(text(doc, id)->text(), QStringLiteral("1"));
        controller.advance(&doc, {}, 1, 1);
        controller.advance(&doc, {}, 2, 2);
        // Two rounds have marked 1 and 2, and each advance has written the file.
        QCOMPARE(readJson(source->filePath).value("next").toInteger(), qint64(3));
        // Rolling back to 1 keeps the first round and returns the number of the second: the
        // position goes from 3 to 2. Text and file follow at once, so a crash right after the
        // abort would not leave out number 2.
        QVERIFY(controller.rollbackTo(&doc, 1));
        QCOMPARE(source->next, qint64(2));
        QVERIFY(!source->dirty);
        QCOMPARE(readJson(source->filePath).value("next").toInteger(), qint64(2));
        QCOMPARE(text(doc, id)->text(), QStringLiteral("2"));
        controller.advance(&doc, {}, 2, 2);
        QCOMPARE(text(doc, id)->text(), QStringLiteral("3"));
        QCOMPARE(readJson(source->filePath).value("next").toInteger(), qint64(3));
    }

    void stepBackRefusesWhenLaterRoundsTookValues()
    {
        VtsSource source(QStringLiteral("u"), QStringLiteral("SN"), QString(), 10, 1, QString());
        const NumberingRequest r = request({numbered()});
        const NumberingResult first = source.nextValue(r);
        source.nextValue(r);
        // The first round took 10 and left 11, but the counter stands at 12. Going back to 10
        // would hand out 11 a second time, so the call refuses and changes nothing.
        QVERIFY(!source.stepBack(r, first));
        QCOMPARE(source.next, qint64(12));
    }
};

// Written out in place of a Qt Test macro because the mode has to be checked before any test runs:
// a child process does its one job and returns, and without the variable the tests run as usual.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QByteArray mode = qgetenv(kChildVariable);
    if (mode == "save-loop")
        return runSaveLoop();
    if (mode == "mark")
        return runMarkingChild();
    TestVtsStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vtsstore.moc"
