/*
 * Checks how layer parameter files are written, read back, refused, listed and set up as start-up
 * defaults. Every test works inside one temporary folder: initTestCase() points the application's
 * data folder there, and init() removes the layer folder again before each test or data row. Most
 * tests put a recognisable pattern or a hand-built byte string in place, call a static
 * LayerFileManager method, then compare raw block bytes, error texts and signal counts. For
 * refused input they also check that the document is the same afterwards, so a failed load may not
 * leave half of its blocks behind.
 */
#include "common/documenttesthelpers.h"
#include "common/fifotesthelpers.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"
#include "platform/apppaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace DocumentTest;

namespace {

// Byte length of the parameter data behind the 12-byte header. The hand-built files below need
// exactly this much to count as complete.
constexpr qint64 kRun = MarkParams::kRunSize;

// Gives the blocks contents that differ from the defaults and from their neighbours, so a swapped,
// shifted or skipped block shows up in a byte comparison.
void fillPattern(MarkDocument& doc)
{
    // Byte 0 is 5 in slot 0 and 42 in slot 1. In slot 7 the sum is 264, which the mask cuts to 8.
    // As 37 is odd, two slots less than 256 apart differ in every byte.
    for (int slot = 0; slot < MarkParams::kSlotCount; ++slot) {
        MarkParams block;
        // Writes the raw bytes of the block, so fields may hold values that mean nothing as
        // settings. That suits tests which compare bytes.
        auto* bytes = reinterpret_cast<unsigned char*>(&block);
        for (int k = 0; k < MarkParams::kSize; ++k)
            bytes[k] = static_cast<unsigned char>((slot * 37 + k * 11 + 5) & 0xFF);
        doc.setParams(slot, block);
    }
}

} // namespace

class TestLayerFileManager : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_data; // the data folder of every test in this file

    QString path(const QString& name) const { return m_data.filePath(name); }

private slots:
    // Layer files go through the document file's opening: a FIFO or a
    // folder is refused unopened and the layers stay as they were.
    void loadRefusesWhatIsNoRegularFile_data() { NonRegularPath::addRows(); }
    // Slot 3 gets a power of its own first, so a load that reset or replaced the layers before
    // refusing would be noticed.
    void loadRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        NonRegularPath target(kind, QStringLiteral(".sly"));
        QVERIFY(target.isValid());
        MarkDocument doc;
        MarkParams changed = doc.params(3);
        changed.laser.power = 12.5;
        doc.setParams(3, changed);
        QString text;
        QVERIFY(!LayerFileManager::loadIntoDocument(target.path(), &doc, &text));
        QCOMPARE(text, QStringLiteral("不是普通文件"));
        QVERIFY(!target.wasOpened());
        QCOMPARE(doc.params(3).laser.power, 12.5);
    }

    // Must run before anything asks for layerDir(), since init() deletes that folder with all its
    // contents. Qt Test calls it once, ahead of the first init().
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv(AppPaths::kDataDirVariable, m_data.path().toUtf8());
    }

    // Runs before each data row too, so no test finds a default file left by an earlier one. Tests
    // that need the folder create it themselves.
    void init()
    {
        QDir(LayerFileManager::layerDir()).removeRecursively();
    }

    void locations()
    {
        QCOMPARE(LayerFileManager::layerDir(), AppPaths::dataPath("nuvlayer"));
        QCOMPARE(LayerFileManager::defaultFilePath(), AppPaths::dataPath("nuvlayer/default.sly"));
    }

    // Pins the format byte by byte: 8 bytes of magic, a 4-byte big-endian version and 16777216
    // bytes of blocks, 16777228 in all.
    void fileLayout()
    {
        MarkDocument doc;
        fillPattern(doc);
        // Filling the document changed it, so the flag is cleared before the spy is attached.
        // After that, a count of 0 proves that saving doesn't touch the modified state.
        doc.setModified(false);
        QSignalSpy anything(&doc, &MarkDocument::modifiedChanged);
        QVERIFY(LayerFileManager::saveFromDocument(path("layout.sly"), &doc));
        const QByteArray bytes = readFile(path("layout.sly"));
        QCOMPARE(bytes.size(), qsizetype(16777228));
        QCOMPARE(bytes.left(8), QByteArray("NUVLAYER"));
        QCOMPARE(bytes.mid(8, 4).toHex(' '), QByteArray("00 00 00 01"));
        QVERIFY(bytes.mid(12) == blocksOf(doc));
        QVERIFY(!doc.isModified());
        QCOMPARE(anything.count(), 0);
    }

    // A load reports all blocks with a single paramsReloaded and marks the document modified, as
    // it replaces what the user had.
    void roundTripReproducesEveryBlock()
    {
        MarkDocument source;
        fillPattern(source);
        QVERIFY(LayerFileManager::saveFromDocument(path("round.sly"), &source));
        MarkDocument target;
        target.setModified(false);
        QSignalSpy reloaded(&target, &MarkDocument::paramsReloaded);
        QSignalSpy modified(&target, &MarkDocument::modifiedChanged);
        QString error;
        QVERIFY2(LayerFileManager::loadIntoDocument(path("round.sly"), &target, &error),
                 qPrintable(error));
        QVERIFY(blocksOf(target) == blocksOf(source));
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(modified.count(), 1);
        QVERIFY(target.isModified());
    }

    // Each row pairs a damaged file with the exact message it must give. The rows separate a wrong
    // magic, a version that is too new and data that ends early.
    void loadRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray blocks(kRun, '\x11');
        const QString notLayer = "不是有效的 NUVLAYER 文件";
        QTest::newRow("empty file") << QByteArray() << notLayer;
        QTest::newRow("magic cut short") << QByteArray("NUVLAY") << notLayer;
        // The explicit length of 8 keeps the two zero bytes. Without it the constructor would stop
        // at the first zero and the header would be two bytes short.
        QTest::newRow("document file")
            << (QByteArray("TARVEX\0\0", 8) + be32(1) + blocks) << notLayer;
        QTest::newRow("version 2") << (QByteArray("NUVLAYER") + be32(2) + blocks)
                                   << "文件版本（2）高于当前支持版本（1）";
        // The version is read as unsigned: FF FF FF FF must appear as 4294967295 and be too new,
        // not pass as -1.
        QTest::newRow("version FF FF FF FF") << (QByteArray("NUVLAYER") + be32(0xFFFFFFFFu) + blocks)
                                             << "文件版本（4294967295）高于当前支持版本（1）";
        QTest::newRow("one byte short")
            << (QByteArray("NUVLAYER") + be32(1) + blocks.left(kRun - 1)) << "参数数据读取不完整";
        // With the magic intact but no version behind it, the file counts as incomplete rather
        // than as foreign.
        QTest::newRow("ends after the magic") << QByteArray("NUVLAYER") << "参数数据读取不完整";
    }
    // The pattern stands for the user's work: after the refusal all blocks must be the same bytes
    // and neither signal may have been sent.
    void loadRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        writeFile(path("refused.sly"), bytes);
        MarkDocument doc;
        fillPattern(doc);
        doc.setModified(false);
        const QByteArray before = blocksOf(doc);
        QSignalSpy reloaded(&doc, &MarkDocument::paramsReloaded);
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        QString text;
        QVERIFY(!LayerFileManager::loadIntoDocument(path("refused.sly"), &doc, &text));
        QCOMPARE(text, error);
        QVERIFY(blocksOf(doc) == before);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(modified.count(), 0);
        // The error text is optional, so the refusal has to work without a string to write to.
        QVERIFY(!LayerFileManager::loadIntoDocument(path("refused.sly"), &doc));
    }

    void acceptedVersions_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::newRow("0") << 0u;
        QTest::newRow("1") << 1u;
    }
    // Version 0 loads like version 1, and the four bytes of "tail" after the last block are
    // ignored: a file may be too long but not too short.
    void acceptedVersions()
    {
        QFETCH(quint32, version);
        const QByteArray blocks(kRun, '\x22');
        writeFile(path("accepted.sly"), QByteArray("NUVLAYER") + be32(version) + blocks + "tail");
        MarkDocument doc;
        QVERIFY(LayerFileManager::loadIntoDocument(path("accepted.sly"), &doc));
        QVERIFY(blocksOf(doc) == blocks);
    }

    void missingDocumentOrFile()
    {
        QString error;
        QVERIFY(!LayerFileManager::loadIntoDocument(path("x.sly"), nullptr, &error));
        QCOMPARE(error, QString("文档为空"));
        error.clear();
        QVERIFY(!LayerFileManager::saveFromDocument(path("x.sly"), nullptr, &error));
        QCOMPARE(error, QString("文档为空"));
        // The null document has to be noticed before the target is opened, or an empty file would
        // be left here.
        QVERIFY(!QFile::exists(path("x.sly")));

        MarkDocument doc;
        // Opening the same missing path directly yields the system's own error text, so the test
        // doesn't depend on its wording or language.
        QFile probe(path("absent.sly"));
        QVERIFY(!probe.open(QIODevice::ReadOnly));
        QVERIFY(!LayerFileManager::loadIntoDocument(path("absent.sly"), &doc, &error));
        QCOMPARE(error, probe.errorString());
        error.clear();
        // Saving doesn't create missing parent folders. The test asks just for some text here.
        QVERIFY(!LayerFileManager::saveFromDocument(path("no/folder/x.sly"), &doc, &error));
        QVERIFY(!error.isEmpty());
    }

    // A save that breaks off midway must leave the earlier file complete and no partial file
    // beside it.
    void failedSaveKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir dir;
        const QString target = dir.filePath("shop.sly");
        MarkDocument doc;
        QVERIFY(LayerFileManager::saveFromDocument(target, &doc));
        const QByteArray before = readFile(target);
        // Makes the new content differ from what is on disk, otherwise an overwritten file would
        // compare equal to the old one.
        fillPattern(doc);

        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit capped = saved;
        // The cap is 1048576 bytes, about a sixteenth of a layer file, so the write fails partway.
        // The hard limit stays as it was, which lets the soft one be raised again.
        capped.rlim_cur = 1 << 20;
        std::signal(SIGXFSZ, SIG_IGN); // a write past the cap fails instead of killing
        QVERIFY(setrlimit(RLIMIT_FSIZE, &capped) == 0);
        QString error;
        const bool ok = LayerFileManager::saveFromDocument(target, &doc, &error);
        // Restored before the checks: a failing QVERIFY leaves the function at once, and the cap
        // would then stay on for the whole process.
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
        QVERIFY(readFile(target) == before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"shop.sly"});
#else
        QSKIP("needs a file-size limit");
#endif
    }

    // The names come back sorted although "b.sly" is written first. The folder named "folder.sly",
    // the other suffix and the longer suffix ".SLYX" are left out.
    void listFiles()
    {
        QVERIFY(LayerFileManager::listFiles().isEmpty()); // no folder yet
        QDir dir;
        QVERIFY(dir.mkpath(LayerFileManager::layerDir() + "/folder.sly"));
        for (const char* name : {"b.sly", "a.sly", "notes.txt", "c.SLYX"})
            writeFile(LayerFileManager::layerDir() + "/" + name, "x");
        QStringList names;
        for (const QFileInfo& info : LayerFileManager::listFiles()) {
            QVERIFY(info.isFile());
            names << info.fileName();
        }
        QCOMPARE(names, (QStringList{"a.sly", "b.sly"}));
    }

    // Without a default file, or without a document, applyDefaults() returns false and changes
    // nothing, so the caller keeps the built-in values.
    void applyDefaultsWithoutTheFile()
    {
        MarkDocument doc;
        doc.setModified(false);
        const QByteArray before = blocksOf(doc);
        QSignalSpy reloaded(&doc, &MarkDocument::paramsReloaded);
        QVERIFY(!LayerFileManager::applyDefaults(&doc));
        QVERIFY(!LayerFileManager::applyDefaults(nullptr));
        QVERIFY(!doc.isModified());
        QVERIFY(blocksOf(doc) == before);
        QCOMPARE(reloaded.count(), 0);
    }

    void ensureInitializedOnACleanInstallation()
    {
        QVERIFY(!QFileInfo::exists(LayerFileManager::layerDir()));
        LayerFileManager::ensureInitialized();
        QVERIFY(QFileInfo(LayerFileManager::defaultFilePath()).isFile());
        QCOMPARE(QFileInfo(LayerFileManager::defaultFilePath()).size(), qint64(16777228));

        MarkDocument doc;
        // Overwrites the built-in values first, so that the checks below can hold only if
        // applyDefaults() really loaded the file.
        fillPattern(doc);
        QVERIFY(LayerFileManager::applyDefaults(&doc));
        for (int slot = 0; slot < MarkParams::kSlotCount; ++slot) {
            const MarkParams& block = doc.params(slot);
            QCOMPARE(block.marker, quint64(0));
            QCOMPARE(block.color, MarkDocument::defaultLayerColor(slot).rgba());
            const LaserParams defaults;
            QCOMPARE(readLaserParams(block).power, defaults.power);
        }
        // The loop compares against defaultLayerColor() itself and would follow a change there.
        // This pins one high slot to a fixed colour.
        QCOMPARE(doc.params(200).color, MarkParams::kBlack);
    }

    // The pattern differs from the factory values, so a default file written anew by
    // ensureInitialized() would be noticed.
    void ensureInitializedKeepsAnExistingDefault()
    {
        // The folder has to exist first, as saving into a missing one fails.
        QVERIFY(QDir().mkpath(LayerFileManager::layerDir()));
        MarkDocument custom;
        fillPattern(custom);
        QVERIFY(LayerFileManager::saveFromDocument(LayerFileManager::defaultFilePath(), &custom));
        const QByteArray before = readFile(LayerFileManager::defaultFilePath());
        LayerFileManager::ensureInitialized();
        QVERIFY(readFile(LayerFileManager::defaultFilePath()) == before);
    }

    void ensureInitializedWhenTheFolderCannotBeMade()
    {
        // A file where the folder should be: start-up goes on without one.
        writeFile(LayerFileManager::layerDir(), "in the way");
        // Besides hiding the warning, this demands it: the test fails if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("无法创建图层参数目录"));
        LayerFileManager::ensureInitialized();
        QVERIFY(!QFileInfo::exists(LayerFileManager::defaultFilePath()));
        MarkDocument doc;
        QVERIFY(!LayerFileManager::applyDefaults(&doc));
        // init() removes a folder, not a plain file of that name, so this test clears its own
        // obstacle.
        QFile::remove(LayerFileManager::layerDir());
    }
};

QTEST_GUILESS_MAIN(TestLayerFileManager)
#include "tst_layerfilemanager.moc"
