#include "import/dstparser.h"
#include "import/gerberparser.h"
#include "import/pltparser.h"
#include "import/readerfile.h"

#include "common/filetesthelpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using ParseFn = ReaderResult (*)(const QString&);
Q_DECLARE_METATYPE(ParseFn)

class TestReaderFile : public QObject
{
    Q_OBJECT
private slots:
    void readers_data()
    {
        QTest::addColumn<ParseFn>("parse");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plt") << ParseFn(&PltParser::parseFile) << QStringLiteral("plt");
        QTest::newRow("dst") << ParseFn(&DstParser::parseFile) << QStringLiteral("dst");
        QTest::newRow("gbr") << ParseFn(&GerberParser::parseFile) << QStringLiteral("gbr");
    }

    void missingFileCannotBeOpened_data() { readers_data(); }
    void missingFileCannotBeOpened()
    {
        QFETCH(ParseFn, parse);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("none.") + suffix);
        const ReaderResult r = parse(path);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("无法打开文件：%1").arg(path));
        QVERIFY(r.geometry.filePath.isEmpty());
    }

    // A FIFO would block the reading thread for ever; a folder is no file.
    void nonRegularFilesAreRefusedWithoutBlocking_data() { readers_data(); }
    void nonRegularFilesAreRefusedWithoutBlocking()
    {
        QFETCH(ParseFn, parse);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("x.") + suffix);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(parse(fifo).error, QStringLiteral("无法打开文件：%1").arg(fifo));
        const QString folder = dir.filePath(QStringLiteral("d.") + suffix);
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(parse(folder).error, QStringLiteral("无法打开文件：%1").arg(folder));
    }

    void fileAboveCapIsRefusedBeforeReading_data() { readers_data(); }
    void fileAboveCapIsRefusedBeforeReading()
    {
        QFETCH(ParseFn, parse);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.") + suffix);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(ReaderFile::kMaxFileBytes + 1)); // sparse: no disk used
        f.close();
        const ReaderResult r = parse(path);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral("文件过大")), qPrintable(r.error));
        QVERIFY(r.error.contains(path));
    }

    void fileAtCapIsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cap.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(ReaderFile::kMaxFileBytes));
        f.close();
        QByteArray bytes;
        QString error;
        QVERIFY(ReaderFile::readAll(path, &bytes, &error));
        QCOMPARE(bytes.size(), ReaderFile::kMaxFileBytes);
    }

    // The buffer follows the file's size, not the cap: a reader of a small
    // file must not hold the cap's worth of memory.
    void smallFileTakesMemoryForItsOwnSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("small.plt"));
        const QByteArray content = QByteArray("IN;PU0,0;PD400,0,400,400;\n").repeated(200);
        TestFiles::writeFile(path, content);
        QByteArray bytes;
        QString error;
        QVERIFY(ReaderFile::readAll(path, &bytes, &error));
        QCOMPARE(bytes, content);
        QVERIFY2(bytes.capacity() <= 2 * content.size() + 64, qPrintable(QString::number(bytes.capacity())));
    }

    void pltRecordsPathOnlyThroughParseFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.plt"));
        TestFiles::writeFile(path, "IN;PU0,0;PD400,0,400,400;");
        const ReaderResult r = PltParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.filePath, path);
        QVERIFY(PltParser::parseContent(QStringLiteral("IN;PU0,0;PD400,0,400,400;")).geometry.filePath.isEmpty());
        TestFiles::writeFile(path, "PU0,0;");
        const ReaderResult empty = PltParser::parseFile(path);
        QVERIFY(!empty.ok);
        QCOMPARE(empty.geometry.filePath, path);
    }
};

QTEST_GUILESS_MAIN(TestReaderFile)
#include "tst_readerfile.moc"
