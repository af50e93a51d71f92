#include "import/dstparser.h"
#include "import/dxfparser.h"
#include "import/gerberparser.h"
#include "import/pltparser.h"
#include "import/readerfile.h"
#include "import/svgparser.h"

#include "common/filetesthelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>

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

    // A reading given up on (Cancel, a quit) stops at the next element with
    // the reader's own refusal, instead of reading the file to its end; the
    // same file reads whole while nobody gives up.
    void givenUpReadingStops_data()
    {
        QTest::addColumn<ParseFn>("parse");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("content");
        constexpr int kElements = 2000;
        QByteArray plt = "IN;";
        QByteArray dxf = "0\nSECTION\n2\nENTITIES\n";
        QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"a\">";
        QByteArray gerber = "%FSLAX33Y33*%%MOMM*%\n";
        QByteArray dst(512, ' ');
        for (int i = 0; i < kElements; ++i) {
            const QByteArray n = QByteArray::number(i);
            plt += "PU0," + n + ";PD100," + n + ";";
            dxf += "0\nLINE\n8\n0\n10\n0\n20\n" + n + "\n11\n30\n21\n" + n + "\n";
            svg += "<path d=\"M0 " + n + " L10 " + n + "\"/>";
            gerber += "X0Y" + n + "000D02*\nX1000Y" + n + "500D01*\n";
            dst += i % 2 ? QByteArray("\x01\x00\x03", 3) : QByteArray("\x80\x00\x03", 3);
        }
        dxf += "0\nENDSEC\n0\nEOF\n";
        svg += "</g></svg>";
        dst += QByteArray("\x00\x00\xF3", 3);
        QTest::newRow("plt") << ParseFn(&PltParser::parseFile) << QStringLiteral("plt") << plt;
        QTest::newRow("dxf") << ParseFn(&DxfParser::parseFile) << QStringLiteral("dxf") << dxf;
        QTest::newRow("svg") << ParseFn(&SvgParser::parseFile) << QStringLiteral("svg") << svg;
        QTest::newRow("gbr") << ParseFn(&GerberParser::parseFile) << QStringLiteral("gbr") << gerber;
        QTest::newRow("dst") << ParseFn(&DstParser::parseFile) << QStringLiteral("dst") << dst;
    }
    void givenUpReadingStops()
    {
        QFETCH(ParseFn, parse);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.") + suffix);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        std::atomic<bool> cancelled{false};
        {
            const ReaderFile::CancelScope scope(&cancelled);
            const ReaderResult whole = parse(path);
            QVERIFY2(whole.ok, qPrintable(whole.error));
            QVERIFY(!whole.geometry.elements.isEmpty() || !whole.geometry.combinedPath.isEmpty());
            cancelled = true;
            const ReaderResult stopped = parse(path);
            QVERIFY(!stopped.ok);
            QCOMPARE(stopped.error, ReaderFile::cancelledText());
            QVERIFY(stopped.geometry.elements.isEmpty());
        }
        // The flag belongs to the scope: outside it the reader reads on.
        QVERIFY(!ReaderFile::cancelled());
        QVERIFY(parse(path).ok);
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
