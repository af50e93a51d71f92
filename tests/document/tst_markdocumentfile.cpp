#include "commands/commandexecutor.h"
#include "common/documenttesthelpers.h"
#include "common/fifotesthelpers.h"
#include "common/limitscope.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "objects/markshape.h"
#include "recordedobject.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QUndoStack>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <limits>

#ifdef Q_OS_LINUX
#include <csignal>
#endif

using namespace DocumentTest;
#ifdef Q_OS_LINUX
using namespace TestLimits;
#endif

namespace {

constexpr quint32 kRun = MarkParams::kRunSize;

QByteArray json(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Where the JSON parser stops in text that does not parse (-1 when it does).
int parseOffset(const QByteArray& text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError ? -1 : error.offset;
}

QJsonObject recordOf(const MarkObject& o)
{
    QJsonObject r;
    o.serialize(r);
    return r;
}

QJsonObject shapeRecord(quint64 id, quint64 parent, const QRectF& r, int markOrder = 0)
{
    RecordedShape s;
    s.setId(id);
    s.setParentGroupId(parent);
    s.setMarkOrder(markOrder);
    s.setPath(TestObject::rect(r.x(), r.y(), r.width(), r.height()));
    return recordOf(s);
}

QJsonObject groupRecord(quint64 id, const QList<quint64>& children)
{
    MarkGroup g;
    g.setId(id);
    for (quint64 c : children)
        g.addChild(c);
    QList<MarkGroup::ChildSnapshot> snapshots;
    for (quint64 c : children) {
        MarkGroup::ChildSnapshot s;
        s.id = c;
        s.px = double(c);
        snapshots << s;
    }
    g.setChildSnapshots(snapshots);
    QJsonObject r = recordOf(g);
    // addChild refuses duplicates; a damaged file may still list one twice.
    QJsonArray list;
    for (quint64 c : children)
        list.append(QString::number(c));
    r[QLatin1String("children")] = list;
    return r;
}


// A document in the middle of work: objects, changed blocks, modified,
// not editable, locked, on layer 3, with undo history and a selection.
void makeBusy(MarkDocument& doc, QString* pathOut = nullptr)
{
    doc.setGeometryDebounceMs(500);
    auto group = std::make_unique<MarkGroup>();
    MarkGroup* g = group.get();
    doc.addObject(std::move(group));
    auto shape = std::make_unique<RecordedShape>();
    RecordedShape* s = shape.get();
    doc.addObject(std::move(shape));
    s->setParentGroupId(g->id());
    g->addChild(s->id());
    s->setPath(TestObject::rect(1, 2, 3, 4)); // queues a deferred rebuild
    MarkParams block = doc.params(4);
    block.marker = MarkParams::kMarkerSet;
    block.laser.power = 12.5;
    doc.setParams(4, block);
    doc.setDocumentParams(DocumentMarkParams{77.0});
    doc.setCurrentLayer(3);
    doc.setFilePath(QStringLiteral("before.nuv"));
    doc.executor()->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    doc.executor()->setSelection({s->id()});
    doc.setEditable(false);
    QVERIFY(doc.tryLock());
    QVERIFY(doc.tryLock());
    QVERIFY(doc.isModified());
    if (pathOut)
        *pathOut = doc.filePath();
}

// Everything observable about a document, as comparable lines; the saved
// file stands for its objects, blocks and metadata.
QStringList fingerprint(const MarkDocument& doc, const QString& scratch)
{
    if (!doc.saveToFile(scratch))
        return {QStringLiteral("save failed")};
    const QByteArray saved = readFile(scratch);
    QStringList ids;
    for (const auto& o : doc.objects())
        ids << QString::number(o->id());
    return {
        QStringLiteral("file=%1").arg(QString::fromLatin1(saved.toHex().left(4000))),
        QStringLiteral("fileSize=%1 hash=%2").arg(saved.size()).arg(qHash(saved)),
        QStringLiteral("ids=%1").arg(ids.join(',')),
        QStringLiteral("modified=%1").arg(doc.isModified()),
        QStringLiteral("editable=%1").arg(doc.isEditable()),
        QStringLiteral("locked=%1").arg(doc.isLocked()),
        QStringLiteral("layer=%1").arg(doc.currentLayer()),
        QStringLiteral("path=%1").arg(doc.filePath()),
        QStringLiteral("version=%1 app=%2").arg(doc.formatVersion()).arg(doc.appVersion()),
        QStringLiteral("idCounter=%1 tasks=%2").arg(doc.idCounter()).arg(doc.taskCount()),
        QStringLiteral("pendingRebuilds=%1").arg(doc.hasPendingGeometryRebuilds()),
        QStringLiteral("undo=%1").arg(doc.executor()->undoStack()->count()),
        QStringLiteral("selection=%1").arg(doc.executor()->selection().size()),
    };
}


} // namespace

class TestMarkDocumentFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    TestCreatorScope m_creators;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // ---- writing ------------------------------------------------------------------

    void emptyDocumentFileLayout()
    {
        MarkDocument doc;
        QVERIFY(doc.saveToFile(path("empty.nuv")));
        const QByteArray bytes = readFile(path("empty.nuv"));
        QCOMPARE(bytes.left(12).toHex(' '), QByteArray("54 41 52 56 45 58 00 00 00 00 00 01"));
        const QByteArray meta(R"({"appVersion":"","endTcUs":0,"idCounter":"0","objectCount":0})");
        const QByteArray expected = bytes.left(12) + be32(quint32(meta.size())) + meta + be32(2)
            + "[]" + QByteArray::fromHex("01000000") + blocksOf(doc);
        QCOMPARE(bytes.size(), expected.size());
        QCOMPARE(bytes.size(), qsizetype(12 + 4 + meta.size() + 4 + 2 + 4 + kRun));
        QVERIFY(bytes == expected);
    }

    void metadataDescribesTheDocument()
    {
        MarkDocument doc;
        doc.addObject(std::make_unique<RecordedShape>());
        doc.addObject(std::make_unique<RecordedShape>());
        doc.setDocumentParams(DocumentMarkParams{12.5});
        QVERIFY(doc.saveToFile(path("meta.nuv")));
        const QByteArray bytes = readFile(path("meta.nuv"));
        const quint32 m = qFromBigEndian<quint32>(bytes.constData() + 12);
        const QJsonObject meta = QJsonDocument::fromJson(bytes.mid(16, m)).object();
        QCOMPARE(meta.value("appVersion").toString("missing"), QString());
        QCOMPARE(meta.value("endTcUs").toDouble(), 12.5);
        QCOMPARE(meta.value("idCounter").toString(), QString("2"));
        QCOMPARE(meta.value("objectCount").toInt(), 2);
        const quint32 n = qFromBigEndian<quint32>(bytes.constData() + 16 + m);
        const QJsonArray records = QJsonDocument::fromJson(bytes.mid(20 + m, n)).array();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].toObject().value("id").toString(), QString("2"));
        QCOMPARE(records[1].toObject().value("type").toInt(), int(MarkObjectType::Shape));
    }

    void savingChangesNothing()
    {
        MarkDocument doc;
        doc.addObject(std::make_unique<RecordedShape>());
        doc.setFilePath(path("elsewhere.nuv"));
        SignalLog log(doc, SignalLog::WithSelection);
        QVERIFY(doc.saveToFile(path("unchanged.nuv")));
        QVERIFY(doc.isModified());
        QCOMPARE(doc.filePath(), path("elsewhere.nuv"));
        QCOMPARE(log.lines, QStringList());
    }

    void roundTripIsByteIdentical()
    {
        MarkDocument doc;
        doc.setGeometryDebounceMs(0);
        auto outer = std::make_unique<MarkGroup>();
        MarkGroup* g = outer.get();
        doc.addObject(std::move(outer));
        auto inner = std::make_unique<MarkGroup>();
        MarkGroup* h = inner.get();
        doc.addObject(std::move(inner));
        h->setParentGroupId(g->id());
        g->addChild(h->id());
        const QRectF rects[] = {{0, 0, 10, 5}, {3, 4, 2, 7}, {-8, 1, 4, 4}};
        for (int i = 0; i < 3; ++i) {
            auto s = std::make_unique<RecordedShape>();
            RecordedShape* raw = s.get();
            doc.addObject(std::move(s));
            raw->setPath(TestObject::rect(rects[i].x(), rects[i].y(), rects[i].width(),
                                          rects[i].height()));
            raw->setName(QStringLiteral("对象 %1").arg(i));
            raw->setRotation(17.25 * (i + 1));
            raw->setKeepAspect(false);
            raw->setScale(QPointF(i == 1 ? -1.5 : 0.75, 1.0 / 3.0));
            raw->setLayerId(quint64(i + 2));
            FillParams f;
            f.type = FillParams::Parallel + i;
            f.spacing = 0.1 + 0.05 * i;
            f.angle = 33.3;
            f.fillLayer = 7;
            raw->setFillParams(i, f);
            MarkGroup* parent = i == 0 ? g : h;
            if (i < 2) {
                raw->setParentGroupId(parent->id());
                parent->addChild(raw->id());
            }
        }
        g->setPosition(QPointF(5.5, -2.25));
        g->setRotation(90);
        MarkGroup::ChildSnapshot snap;
        snap.id = h->id();
        snap.px = 1.0 / 7.0;
        g->setChildSnapshots({snap});
        for (int slot = 0; slot < MarkParams::kSlotCount; ++slot) {
            MarkParams block;
            auto* bytes = reinterpret_cast<unsigned char*>(&block);
            for (int k = 0; k < MarkParams::kSize; ++k)
                bytes[k] = static_cast<unsigned char>((slot * 131 + k * 7) & 0xFF);
            doc.setParams(slot, block);
        }
        doc.setDocumentParams(DocumentMarkParams{1234.5});

        QVERIFY(doc.saveToFile(path("first.nuv")));
        MarkDocument loaded;
        QString error;
        QVERIFY2(loaded.loadFromFile(path("first.nuv"), &error), qPrintable(error));
        QVERIFY(loaded.saveToFile(path("second.nuv")));
        const QByteArray first = readFile(path("first.nuv"));
        QVERIFY(first.size() > qsizetype(kRun));
        QVERIFY(first == readFile(path("second.nuv")));

        QCOMPARE(loaded.objects().size(), doc.objects().size());
        for (std::size_t i = 0; i < doc.objects().size(); ++i) {
            QCOMPARE(loaded.objects()[i]->id(), doc.objects()[i]->id());
            QCOMPARE(loaded.objects()[i]->type(), doc.objects()[i]->type());
            QCOMPARE(loaded.objects()[i]->worldBounds(), doc.objects()[i]->worldBounds());
        }
        QCOMPARE(static_cast<MarkGroup*>(loaded.findById(g->id()))->children(), g->children());
        QVERIFY(blocksOf(loaded) == blocksOf(doc));
        QCOMPARE(loaded.documentParams().endTcUs, 1234.5);
        QCOMPARE(loaded.idCounter(), doc.idCounter());
        QCOMPARE(loaded.filePath(), path("first.nuv"));
        QVERIFY(!loaded.isModified());
    }

    // ---- refusing files ------------------------------------------------------------

    void loadRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray blocks(kRun, '\0');
        const QString notTarvex = "不是有效的 TARVEX 文件";
        QTest::newRow("empty file") << QByteArray() << notTarvex;
        QTest::newRow("magic cut short") << QByteArray("TARVE") << notTarvex;
        QTest::newRow("wrong magic") << container("{}", "[]").replace(7, 1, "\x01", 1) << notTarvex;
        QTest::newRow("layer-parameter file")
            << (QByteArray("NUVLAYER") + be32(1) + blocks) << notTarvex;
        QTest::newRow("version FF FF FF FF")
            << container("{}", "[]", 0xFFFFFFFFu)
            << "文件格式版本 (4294967295) 高于当前软件支持的版本 (1)，请升级软件。";
        QTest::newRow("version 2") << container("{}", "[]", 2)
                                   << "文件格式版本 (2) 高于当前软件支持的版本 (1)，请升级软件。";
        QTest::newRow("metadata length 4194305")
            << (magicAndVersion(1) + be32(4194305) + QByteArray(4194305, ' ')) << "元数据段大小异常";
        QTest::newRow("metadata length negative")
            << (magicAndVersion(1) + be32(0x80000000u)) << "元数据段大小异常";
        QTest::newRow("metadata cut short")
            << (magicAndVersion(1) + be32(100) + QByteArray("{}        ")) << "元数据读取失败";
        QTest::newRow("object length above 1 GiB")
            << (magicAndVersion(1) + be32(2) + "{}" + be32(1073741825)) << "对象段大小异常";
        QTest::newRow("object length 1 GiB, file short")
            << (magicAndVersion(1) + be32(2) + "{}" + be32(1073741824) + "[]") << "对象数据读取失败";
        QTest::newRow("object data cut short")
            << (magicAndVersion(1) + be32(2) + "{}" + be32(50) + "[]") << "对象数据读取失败";
        QTest::newRow("file ends after the magic")
            << QByteArray("TARVEX\0\0", 8) << "参数段大小不匹配";
        QTest::newRow("file ends after the version") << magicAndVersion(1) << "参数段大小不匹配";
        QTest::newRow("parameter length 16777215")
            << container("{}", "[]", 1, kRun - 1, QByteArray(kRun - 1, '\0')) << "参数段大小不匹配";
        QTest::newRow("parameter length 16777217")
            << container("{}", "[]", 1, kRun + 1, QByteArray(kRun + 1, '\0')) << "参数段大小不匹配";
        QTest::newRow("parameter data one byte short")
            << container("{}", "[]", 1, kRun, QByteArray(kRun - 1, '\0')) << "参数数据读取失败";
        QTest::newRow("parameter length only")
            << container("{}", "[]", 1, kRun, QByteArray()) << "参数数据读取失败";

        // Sections that do not parse: loading them empty would let the next
        // save overwrite the file with nothing.
        const QByteArray deep = QByteArray(2000, '[') + QByteArray(2000, ']');
        const QList<std::pair<const char*, QByteArray>> damaged{
            {"nesting too deep", deep},
            {"1e999", R"({"endTcUs":1e999})"},
            {"NaN", R"({"endTcUs":NaN})"},
            {"cut", R"({"appVersion":"1.0",)"},
            {"blank", "   "},
        };
        for (const auto& [name, bytes] : damaged) {
            QTest::addRow("metadata %s", name)
                << container(bytes, "[]")
                << QStringLiteral("元数据解析失败 (偏移 %1)").arg(parseOffset(bytes));
            QByteArray records = bytes;
            if (records.startsWith('{'))
                records = '[' + records + ']';
            QTest::addRow("objects %s", name)
                << container("{}", records)
                << QStringLiteral("对象数据解析失败 (偏移 %1)").arg(parseOffset(records));
        }
    }
    void loadRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        writeFile(path("refused.nuv"), bytes);
        MarkDocument doc;
        makeBusy(doc);
        const QStringList before = fingerprint(doc, path("scratch.nuv"));
        SignalLog log(doc, SignalLog::WithSelection);
        QString text = "untouched";
        QVERIFY(!doc.loadFromFile(path("refused.nuv"), &text));
        QCOMPARE(text, error);
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(fingerprint(doc, path("scratch.nuv")), before);
        QVERIFY(!doc.loadFromFile(path("refused.nuv"))); // no error pointer: no crash
    }

    void missingFileGivesTheDeviceText()
    {
        const QString missing = path("no such file.nuv");
        QFile probe(missing);
        QVERIFY(!probe.open(QIODevice::ReadOnly));
        MarkDocument doc;
        SignalLog log(doc, SignalLog::WithSelection);
        QString text;
        QVERIFY(!doc.loadFromFile(missing, &text));
        QCOMPARE(text, probe.errorString());
        QVERIFY(!text.isEmpty());
        QCOMPARE(log.lines, QStringList());
    }

    // A FIFO would hold the load until something wrote to it; what is no
    // regular file is refused before it is opened, and the document stays.
    void loadRefusesWhatIsNoRegularFile_data() { NonRegularPath::addRows(); }
    void loadRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        NonRegularPath target(kind, QStringLiteral(".nuv"));
        QVERIFY(target.isValid());
        MarkDocument doc;
        doc.addObject(std::make_unique<MarkShape>());
        SignalLog log(doc, SignalLog::WithSelection);
        QString text;
        QVERIFY(!doc.loadFromFile(target.path(), &text));
        QCOMPARE(text, QStringLiteral("不是普通文件"));
        QVERIFY(!target.wasOpened());
        QCOMPARE(doc.objects().size(), std::size_t(1));
        QCOMPARE(log.lines, QStringList());
    }

    // Length fields up to 1 GiB must not be taken on trust: under an address
    // space cap far below them the refusals still arrive as texts.
    void hostileLengthsCostNoMemory()
    {
#ifdef Q_OS_LINUX
        writeFile(path("huge-objects.nuv"), magicAndVersion(1) + be32(2) + "{}" + be32(1073741824));
        writeFile(path("huge-meta.nuv"), magicAndVersion(1) + be32(4194304) + "{}");
        MarkDocument doc;
        QString objectsText;
        QString metaText;
        bool objectsLoaded = true;
        bool metaLoaded = true;
        {
            const rlim_t now = currentAddressSpace();
            QVERIFY(now > 0);
            LimitScope cap(RLIMIT_AS, now + (rlim_t(256) << 20));
            QVERIFY(cap.ok());
            objectsLoaded = doc.loadFromFile(path("huge-objects.nuv"), &objectsText);
            metaLoaded = doc.loadFromFile(path("huge-meta.nuv"), &metaText);
        }
        QVERIFY(!objectsLoaded);
        QCOMPARE(objectsText, QString("对象数据读取失败"));
        QVERIFY(!metaLoaded);
        QCOMPARE(metaText, QString("元数据读取失败"));
#else
        QSKIP("needs an address-space limit");
#endif
    }

    // ---- accepting files -------------------------------------------------------------

    void acceptedVersions_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::newRow("0") << 0u;
        QTest::newRow("1") << 1u;
    }
    void acceptedVersions()
    {
        QFETCH(quint32, version);
        writeFile(path("version.nuv"), container("{}", "[]", version));
        MarkDocument doc;
        QVERIFY(doc.loadFromFile(path("version.nuv")));
        QCOMPARE(doc.formatVersion(), qint32(version));
    }

    void metadataOfExactly4MiBIsAccepted()
    {
        QByteArray meta = R"({"appVersion":"9.9")";
        meta += QByteArray(4194304 - meta.size() - 1, ' ');
        meta += '}';
        QCOMPARE(meta.size(), 4194304);
        writeFile(path("meta4.nuv"), container(meta, "[]"));
        MarkDocument doc;
        QString error;
        QVERIFY2(doc.loadFromFile(path("meta4.nuv"), &error), qPrintable(error));
        QCOMPARE(doc.appVersion(), QString("9.9"));
    }

    void metadataValues_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<double>("endTcUs");
        QTest::addColumn<quint64>("idCounter");
        QTest::newRow("empty object") << QByteArray("{}") << "" << 0.0 << quint64(0);
        QTest::newRow("empty section") << QByteArray() << "" << 0.0 << quint64(0);
        QTest::newRow("an array") << QByteArray(R"(["1.0"])") << "" << 0.0 << quint64(0);
        QTest::newRow("app version") << QByteArray(R"({"appVersion":"2.1.0"})") << "2.1.0" << 0.0
                                     << quint64(0);
        QTest::newRow("app version as a number")
            << QByteArray(R"({"appVersion":5})") << "" << 0.0 << quint64(0);
        QTest::newRow("endTcUs 250.5") << QByteArray(R"({"endTcUs":250.5})") << "" << 250.5
                                       << quint64(0);
        QTest::newRow("endTcUs 5000000 clamps")
            << QByteArray(R"({"endTcUs":5000000})") << "" << 1000000.0 << quint64(0);
        QTest::newRow("endTcUs negative") << QByteArray(R"({"endTcUs":-5})") << "" << 0.0
                                          << quint64(0);
        QTest::newRow("endTcUs as a string")
            << QByteArray(R"({"endTcUs":"300"})") << "" << 0.0 << quint64(0);
        QTest::newRow("idCounter 100") << QByteArray(R"({"idCounter":"100"})") << "" << 0.0
                                       << quint64(100);
        QTest::newRow("idCounter as a number")
            << QByteArray(R"({"idCounter":100})") << "" << 0.0 << quint64(0);
        QTest::newRow("idCounter unparsable")
            << QByteArray(R"({"idCounter":"12ab"})") << "" << 0.0 << quint64(0);
        QTest::newRow("idCounter all 64 bits")
            << QByteArray(R"({"idCounter":"18446744073709551615"})") << "" << 0.0
            << std::numeric_limits<quint64>::max();
    }
    void metadataValues()
    {
        QFETCH(QByteArray, meta);
        QFETCH(QString, appVersion);
        QFETCH(double, endTcUs);
        QFETCH(quint64, idCounter);
        writeFile(path("values.nuv"), container(meta, "[]"));
        MarkDocument doc;
        doc.setDocumentParams(DocumentMarkParams{42.0});
        QVERIFY(doc.loadFromFile(path("values.nuv")));
        QCOMPARE(doc.appVersion(), appVersion);
        QCOMPARE(doc.documentParams().endTcUs, endTcUs);
        QCOMPARE(doc.idCounter(), idCounter);
    }

    void loadedCounterCoversEveryId()
    {
        const QJsonArray records{shapeRecord(40, 0, {0, 0, 1, 1}), shapeRecord(7, 0, {0, 0, 1, 1})};
        writeFile(path("counter.nuv"), container(R"({"idCounter":"12"})", json(records)));
        MarkDocument doc;
        QVERIFY(doc.loadFromFile(path("counter.nuv")));
        QCOMPARE(doc.idCounter(), quint64(40));
        QCOMPARE(doc.allocateId(), quint64(41));
    }

    // A load over many objects frees the old ones aside, in list order, and
    // every one of them; the document holds only the loaded ones at once.
    void loadOverManyObjectsFreesEveryOldOne()
    {
        MarkDocument source;
        source.addObject(std::make_unique<MarkShape>());
        const QString path = m_dir.filePath(QStringLiteral("over-many.nuv"));
        QVERIFY(source.saveToFile(path));

        struct Counted : TestObject
        {
            Counted(std::vector<int>* freed, std::atomic<std::size_t>* count, int n)
                : m_freed(freed)
                , m_count(count)
                , m_n(n)
            {
            }
            ~Counted() override
            {
                m_freed->push_back(m_n);
                m_count->fetch_add(1, std::memory_order_release);
            }
            std::vector<int>* m_freed;
            std::atomic<std::size_t>* m_count;
            int m_n;
        };
        std::vector<int> freed; // by one thread; read once the count is whole
        std::atomic<std::size_t> count{0};
        constexpr int kOld = 2500;
        {
            MarkDocument doc;
            for (int i = 0; i < kOld; ++i)
                doc.addObject(std::make_unique<Counted>(&freed, &count, i));
            QVERIFY(doc.loadFromFile(path));
            QCOMPARE(doc.objects().size(), std::size_t(1));
            QCOMPARE(doc.objects().front()->type(), MarkObjectType::Shape);
            QTRY_COMPARE(count.load(std::memory_order_acquire), std::size_t(kOld));
        }
        for (int i = 0; i < kOld; ++i)
            QCOMPARE(freed[std::size_t(i)], i);
    }

    void emptyObjectSectionGivesAnEmptyDocument()
    {
        writeFile(path("empty-objects.nuv"), container("{}", QByteArray()));
        MarkDocument doc;
        makeBusy(doc);
        QString error = "untouched";
        QVERIFY(doc.loadFromFile(path("empty-objects.nuv"), &error));
        QCOMPARE(error, QString("untouched"));
        QVERIFY(doc.objects().empty());
    }

    // Finite but huge factors are no NaN/Inf and passed the record reader,
    // yet put the outline at infinity in the world. Only the keys at fault
    // go back to their defaults; a large factor that still fits stays.
    void overflowingTransformIsRepaired_data()
    {
        QTest::addColumn<QJsonObject>("keys");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<bool>("identityExtra");
        QTest::addColumn<QStringList>("warnings");
        const QString scaleWarning = "^\\[deserialize\\] scale 使世界坐标溢出，置 1。id= 7 ";
        const QString extraWarning = "^\\[deserialize\\] extraTransform 使世界坐标溢出，置单位。id= 7$";
        const QJsonArray hugeExtra{1e308, 0, 0, 0, 1, 0, 0, 0, 1};
        QTest::newRow("sx 1e308") << QJsonObject{{"sx", 1e308}} << false << QPointF(1, 1) << true
                                  << QStringList{scaleWarning};
        QTest::newRow("sy -1e308") << QJsonObject{{"sy", -1e308}} << false << QPointF(1, 1) << true
                                   << QStringList{scaleWarning};
        QTest::newRow("extra transform 1e308")
            << QJsonObject{{"extraTransform", hugeExtra}} << false << QPointF(1, 1) << true
            << QStringList{extraWarning};
        QTest::newRow("both") << QJsonObject{{"sx", 1e308}, {"extraTransform", hugeExtra}} << false
                              << QPointF(1, 1) << true << QStringList{scaleWarning, extraWarning};
        QTest::newRow("each fits, together too large")
            << QJsonObject{{"sx", 1e200}, {"extraTransform", QJsonArray{1e200, 0, 0, 0, 1, 0, 0, 0, 1}}}
            << false << QPointF(1e200, 1) << true << QStringList{extraWarning};
        QTest::newRow("1e300 still fits")
            << QJsonObject{{"sx", 1e300}} << false << QPointF(1e300, 1) << true << QStringList();
        QTest::newRow("group sx 1e308") << QJsonObject{{"sx", 1e308}} << true << QPointF(1, 1) << true
                                        << QStringList{scaleWarning};
    }
    void overflowingTransformIsRepaired()
    {
        QFETCH(QJsonObject, keys);
        QFETCH(bool, grouped);
        QFETCH(QPointF, scale);
        QFETCH(bool, identityExtra);
        QFETCH(QStringList, warnings);
        QJsonObject damaged = grouped ? groupRecord(7, {8}) : shapeRecord(7, 0, {0, 0, 10, 10});
        for (auto it = keys.begin(); it != keys.end(); ++it)
            damaged[it.key()] = it.value();
        QJsonArray records{damaged};
        if (grouped)
            records.append(shapeRecord(8, 7, {0, 0, 10, 10}));
        writeFile(path("huge.nuv"), container("{}", json(records)));
        for (const QString& warning : warnings)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        MarkDocument doc;
        QString error;
        QVERIFY2(doc.loadFromFile(path("huge.nuv"), &error), qPrintable(error));
        const MarkObject* object = doc.findById(7);
        QVERIFY(object);
        QCOMPARE(object->scale(), scale);
        QCOMPARE(object->extraTransform().isIdentity(), identityExtra);
        for (const auto& loaded : doc.objects()) {
            for (const QList<QPointF>& line : loaded->worldPoints()) {
                for (const QPointF& p : line)
                    QVERIFY2(std::isfinite(p.x()) && std::isfinite(p.y()), qPrintable(QString::number(loaded->id())));
            }
        }
    }

    void recordsWithoutAClassAreSkipped()
    {
        QJsonArray records;
        records << QJsonObject{{"type", 0}, {"id", "1"}} << QJsonObject{{"type", 5}, {"id", "2"}}
                << QJsonObject{{"type", 99}, {"id", "3"}} << QJsonObject{{"id", "4"}}
                << QJsonObject{{"type", "2"}, {"id", "5"}} << QJsonObject{{"type", 2.5}, {"id", "6"}}
                << shapeRecord(7, 0, {0, 0, 2, 2}) << groupRecord(8, {7}) << QJsonValue(42);
        writeFile(path("types.nuv"), container("{}", json(records)));
        MarkDocument doc;
        SignalLog log(doc, SignalLog::WithSelection);
        QVERIFY(doc.loadFromFile(path("types.nuv")));
        QCOMPARE(doc.objects().size(), std::size_t(2));
        QCOMPARE(doc.objects()[0]->id(), quint64(7));
        QCOMPARE(doc.objects()[0]->type(), MarkObjectType::Shape);
        QCOMPARE(doc.objects()[1]->id(), quint64(8));
        QCOMPARE(doc.objects()[1]->type(), MarkObjectType::Group);
        QCOMPARE(doc.objects()[0]->document(), &doc);
        QCOMPARE(doc.objects()[0]->localPath().boundingRect(), QRectF(0, 0, 2, 2));
        QCOMPARE(doc.idCounter(), quint64(8));
        QVERIFY(!log.lines.contains("objectAdded(7)"));
    }

    void markOrders_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QList<int>>("loaded");
        QTest::newRow("all zero: numbered in file order") << QList<int>{0, 0, 0} << QList<int>{0, 1, 2};
        QTest::newRow("one non-zero: all kept") << QList<int>{0, 0, 3} << QList<int>{0, 0, 3};
        QTest::newRow("negative kept") << QList<int>{-2, 0, 0} << QList<int>{-2, 0, 0};
    }
    void markOrders()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, loaded);
        QJsonArray records;
        for (int i = 0; i < stored.size(); ++i)
            records << shapeRecord(quint64(i + 1), 0, {0, 0, 1, 1}, stored[i]);
        writeFile(path("orders.nuv"), container("{}", json(records)));
        MarkDocument doc;
        QVERIFY(doc.loadFromFile(path("orders.nuv")));
        QList<int> got;
        for (const auto& o : doc.objects())
            got << o->markOrder();
        QCOMPARE(got, loaded);
    }

    // ---- what a load does to the document --------------------------------------------

    void loadSignalsInOrder_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("fresh document")
            << false
            << QStringList{"documentAboutToReset", "taskCountChanged(0)", "currentLayerChanged(0)",
                           "documentReset", "documentParamsChanged"};
        QTest::newRow("modified, locked-down document with a selection")
            << true
            << QStringList{"documentAboutToReset",  "taskCountChanged(0)",   "modifiedChanged(false)",
                           "currentLayerChanged(0)", "editableChanged(true)", "documentReset",
                           "documentParamsChanged",  "selectionChanged"};
    }
    void loadSignalsInOrder()
    {
        QFETCH(bool, busy);
        QFETCH(QStringList, expected);
        const QJsonArray records{groupRecord(1, {2}), shapeRecord(2, 1, {0, 0, 1, 1})};
        writeFile(path("signals.nuv"), container("{}", json(records)));
        MarkDocument doc;
        if (busy)
            makeBusy(doc);
        SignalLog log(doc, SignalLog::WithSelection);
        QVERIFY(doc.loadFromFile(path("signals.nuv")));
        QCOMPARE(log.lines, expected);
    }

    void successfulLoadLeavesAFreshState()
    {
        MarkDocument source;
        source.addObject(std::make_unique<RecordedShape>());
        MarkParams block;
        block.marker = MarkParams::kMarkerSet;
        block.color = 0xFF123456;
        source.setParams(200, block);
        source.setDocumentParams(DocumentMarkParams{5.0});
        QVERIFY(source.saveToFile(path("state.nuv")));

        MarkDocument doc;
        makeBusy(doc);
        QVERIFY(doc.hasPendingGeometryRebuilds());
        QVERIFY(doc.loadFromFile(path("state.nuv")));
        QVERIFY(!doc.isModified());
        QVERIFY(doc.isEditable());
        QVERIFY(!doc.isLocked());
        QCOMPARE(doc.currentLayer(), 0);
        QCOMPARE(doc.filePath(), path("state.nuv"));
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
        QVERIFY(doc.executor()->selection().isEmpty());
        QVERIFY(!doc.hasPendingGeometryRebuilds());
        QCOMPARE(doc.objects().size(), std::size_t(1));
        QVERIFY(blocksOf(doc) == blocksOf(source));
        QCOMPARE(doc.documentParams().endTcUs, 5.0);
        QVERIFY(doc.tryLock()); // from another point of view: nobody holds it
        doc.unlock();
    }

    // Ids 0 and duplicates get fresh ids, and the references that meant
    // those objects move with them.
    void renumberedObjectsKeepTheirRelations()
    {
        // G(10) lists 5, 6 and an unnumbered child; A(5) and Z(0) claim G;
        // C(5) comes later and keeps 5. H(20) lists D(21), and E(20) comes
        // later and keeps 20.
        QJsonObject g = groupRecord(10, {5, 6, 0});
        const QJsonArray records{g,
                                 shapeRecord(5, 10, {0, 0, 2, 2}),
                                 shapeRecord(6, 10, {2, 0, 2, 2}),
                                 shapeRecord(5, 0, {50, 50, 1, 1}),
                                 groupRecord(20, {21}),
                                 shapeRecord(21, 20, {0, 10, 3, 3}),
                                 shapeRecord(20, 0, {70, 70, 1, 1}),
                                 shapeRecord(0, 10, {0, 4, 1, 1})};
        writeFile(path("duplicates.nuv"), container("{}", json(records)));
        MarkDocument doc;
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 为 0 或重复"));
        QVERIFY(doc.loadFromFile(path("duplicates.nuv")));
        QCOMPARE(doc.objects().size(), std::size_t(8));

        QSet<quint64> seen;
        for (const auto& o : doc.objects()) {
            QVERIFY(o->id() != 0);
            QVERIFY(!seen.contains(o->id()));
            seen.insert(o->id());
            QCOMPARE(doc.findById(o->id()), o.get());
        }
        const auto at = [&](int i) { return doc.objects()[std::size_t(i)].get(); };
        auto* group10 = static_cast<MarkGroup*>(at(0));
        auto* group20 = static_cast<MarkGroup*>(at(4));
        const quint64 a = at(1)->id();
        const quint64 z = at(7)->id();
        QVERIFY(a > 21 && z > 21 && group20->id() > 21);
        QCOMPARE(doc.findById(5), at(3));  // the later record keeps its id
        QCOMPARE(doc.findById(20), at(6));
        QCOMPARE(group10->children(), (QList<quint64>{a, 6, z}));
        QCOMPARE(group10->childSnapshots().value(0).id, a);
        QCOMPARE(group10->childSnapshots().value(1).id, quint64(6));
        QCOMPARE(at(1)->parentGroupId(), quint64(10));
        QCOMPARE(at(7)->parentGroupId(), quint64(10));
        QCOMPARE(at(5)->parentGroupId(), group20->id());
        QCOMPARE(group20->children(), QList<quint64>{21});
        // The groups' outlines are made of their own children again.
        QCOMPARE(group10->localPath().boundingRect(), QRectF(0, 0, 4, 5));
        QCOMPARE(group20->localPath().boundingRect(), QRectF(0, 10, 3, 3));
        QCOMPARE(at(5)->worldBounds(), QRectF(0, 10, 3, 3));

        // Every object is reached by the deferred rebuild.
        doc.setGeometryDebounceMs(0);
        for (const auto& o : doc.objects()) {
            doc.scheduleGeometryRebuild(o->id(), false);
            QVERIFY(o->isGeometryCacheValid());
        }
    }

    // Without evidence that an entry meant the renumbered object, it keeps
    // naming the object that kept the id, and no relation is added.
    void ambiguousEntryStaysWithTheKeeper()
    {
        const QJsonArray records{groupRecord(10, {5}), shapeRecord(5, 10, {0, 0, 1, 1}),
                                 shapeRecord(5, 10, {3, 3, 1, 1}), shapeRecord(9, 30, {0, 0, 1, 1})};
        writeFile(path("ambiguous.nuv"), container("{}", json(records)));
        MarkDocument doc;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 为 0 或重复"));
        QVERIFY(doc.loadFromFile(path("ambiguous.nuv")));
        auto* group = static_cast<MarkGroup*>(doc.objects()[0].get());
        QCOMPARE(group->children(), QList<quint64>{5});
        QCOMPARE(doc.findById(5), doc.objects()[2].get());
        QCOMPARE(doc.objects()[1]->parentGroupId(), quint64(10));
        QCOMPARE(doc.objects()[3]->parentGroupId(), quint64(30)); // dangling stays dangling
    }

    // ---- failed saves ---------------------------------------------------------------

    void failedSaveKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir dir;
        const QString target = dir.filePath("design.nuv");
        MarkDocument doc;
        doc.addObject(std::make_unique<RecordedShape>());
        QVERIFY(doc.saveToFile(target));
        const QByteArray before = readFile(target);
        doc.addObject(std::make_unique<RecordedShape>());

        bool saved = true;
        QString error;
        {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the cap fails instead of killing
            LimitScope cap(RLIMIT_FSIZE, 1 << 20);
            QVERIFY(cap.ok());
            saved = doc.saveToFile(target, &error);
        }
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QVERIFY(readFile(target) == before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"design.nuv"});
        MarkDocument reloaded;
        QVERIFY(reloaded.loadFromFile(target));
        QCOMPARE(reloaded.objects().size(), std::size_t(1));
#else
        QSKIP("needs a file-size limit");
#endif
    }

    void saveIntoAMissingFolderGivesTheDeviceText()
    {
        MarkDocument doc;
        QString error;
        QVERIFY(!doc.saveToFile(path("missing/folder/x.nuv"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(path("missing/folder/x.nuv")));
    }
};

QTEST_GUILESS_MAIN(TestMarkDocumentFile)
#include "tst_markdocumentfile.moc"
