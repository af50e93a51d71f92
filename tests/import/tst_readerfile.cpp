/*
 * Runs drawing readers on real files in temporary folders and checks how they open, refuse, finish
 * or abandon a reading. A table row carries a parse function as a pointer, so one test body serves
 * several readers that return the same ReaderResult. Giving up travels through an atomic flag that
 * a ReaderFile::CancelScope makes known to the reading code for as long as the scope lives. One
 * test sets the flag between two parses in its own thread, another sets it from outside while a
 * reader thread is deep in one element. The rest covers files that cannot be opened, the size cap
 * and its edge, buffer size, and when a result records its path.
 */
#include "import/dstparser.h"
#include "import/dxfparser.h"
#include "import/gerberparser.h"
#include "import/pltparser.h"
#include "import/readerfile.h"
#include "import/svgparser.h"

#include "common/filetesthelpers.h"
#include "import/ezd/ezdtestwriter.h"
#include "import/largereaderfiles.h"
#include "import/importgeometry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <memory>

using ParseFn = ReaderResult (*)(const QString&);
// Test columns pass through Qt's meta-type system, so the pointer type is declared to it before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(ParseFn)

namespace {

using namespace LargeReaderFiles;

// One top-level group of many small closed curves.
QByteArray ezdOneBigGroup(int curves)
{
    QList<QByteArray> children;
    children.reserve(curves);
    for (int i = 0; i < curves; ++i) {
        // Four hundred to a row on a pitch of 1: curve 801 lands at (1, 2). The outlines are half
        // a unit wide, so neighbours never touch.
        const QPointF at(i % 400, i / 400);
        // The first point comes again as the last, which makes each outline a closed right
        // triangle with legs of 0.5.
        children << EzdTest::curve({EzdTest::polySegment({at, at + QPointF(0.5, 0), at + QPointF(0.5, 0.5), at})},
                                   true);
    }
    EzdTest::File file;
    file.stream = EzdTest::group(children);
    return file.build();
}

// CPU time the thread has used, ms.
double threadCpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    // Seconds and nanoseconds both become milliseconds: 1 s and 500,000,000 ns give 1500.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

// QtTest runs each private slot as a test and first calls the slot of the same name ending in
// _data, if there is one, to fill its table.
class TestReaderFile : public QObject
{
    Q_OBJECT
private slots:
    // No test is called readers. This is a shared table that the _data slots of three tests below
    // call, so a row added here reaches all three.
    void readers_data()
    {
        QTest::addColumn<ParseFn>("parse");
        QTest::addColumn<QString>("suffix");
        // The cast gives the value exactly the type of its column, which QtTest checks when values
        // are streamed into a row.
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
            // For i = 5 the Gerber words are X0Y5000D02 and X1000Y5500D01: with three decimals, a
            // move to (0, 5) and a draw to (1, 5.5).
            plt += "PU0," + n + ";PD100," + n + ";";
            dxf += "0\nLINE\n8\n0\n10\n0\n20\n" + n + "\n11\n30\n21\n" + n + "\n";
            svg += "<path d=\"M0 " + n + " L10 " + n + "\"/>";
            gerber += "X0Y" + n + "000D02*\nX1000Y" + n + "500D01*\n";
            // The lengths are spelled out because the records hold zero bytes, at which a plain C
            // string would end. The closing record below even starts with one and would come out
            // empty.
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
        // Closing writes out what QFile still buffers. The reader opens the path for itself and
        // could otherwise find a short file.
        file.close();
        std::atomic<bool> cancelled{false};
        {
            const ReaderFile::CancelScope scope(&cancelled);
            // Reading the file whole first proves that the refusal below comes from the flag and
            // not from the content.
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
        // The flag is still true here, so success shows that the end of the scope, not a cleared
        // flag, lets the reader go on.
        QVERIFY(parse(path).ok);
    }

    // The flag is set while one element of the file is being worked out (a
    // clear-polarity cut, one reference expanded to a whole board, one group
    // holding the drawing): the reader ends cancelled, never with what it had
    // made so far as if it were the file. The flag comes once the reading
    // thread has used `cpuMs` of processor time: past the file's words, deep
    // in the element, however busy the machine.
    void givenUpInsideOneElementStops_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("cpuMs");
        QTest::newRow("gerber clear flashes") << QStringLiteral("pour.gbr") << gerberClearedPour(100000).text << 600.0;
        QTest::newRow("dxf nested insert") << QStringLiteral("board.dxf") << dxfNestedPads(600, 1000) << 100.0;
        QTest::newRow("dxf array insert") << QStringLiteral("array.dxf")
                                          << dxfDrawing(dxfSquareBlock("PAD"), dxfInsert("PAD", 0, 0, 1000, 1000))
                                          << 60.0;
        QTest::newRow("ezd one group") << QStringLiteral("group.ezd") << ezdOneBigGroup(190000) << 600.0;
    }
    void givenUpInsideOneElementStops()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(double, cpuMs);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        std::atomic<bool> cancelled{false};
        std::atomic<clockid_t> clock{0};
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        // The reader thread fills this result. It is looked at only after wait() has returned, so
        // the two threads never use it at once.
        auto read = std::make_shared<GeometryImporter::ParseResult>();
        std::unique_ptr<QThread> reader(QThread::create([&] {
            const ReaderFile::CancelScope scope(&cancelled);
            clockid_t own = 0;
            pthread_getcpuclockid(pthread_self(), &own);
            clock = own;
            // Set after the clock id, because the test thread reads the id as soon as it sees
            // this. An id still at 0 would name the wall clock on Linux, whose reading is far
            // above any threshold here.
            started = true;
            *read = GeometryImporter::parseFile(path);
            ended = true;
        }));
        reader->start();
        QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 10000));
        // The end of the reading is tested first, so that the clock is not asked once the thread
        // is known to be done.
        QVERIFY(QTest::qWaitFor([&] { return ended.load() || threadCpuMs(clock.load()) >= cpuMs; }, 120000));
        // Taken before the flag is set. Afterwards the reader also ends because it was given up
        // on, and the two endings could not be told apart.
        const bool endedFirst = ended.load();
        cancelled = true;
        QVERIFY(reader->wait(120000));
        QVERIFY2(!endedFirst, "the reading ended before it was given up on: the file is too small to show it");
        QVERIFY2(!read->ok, "a reading given up on came back as the whole file");
        QCOMPARE(read->error, ReaderFile::cancelledText());
        QVERIFY(read->geometry.elements.isEmpty());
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
        // A file that never opened leaves no path in the result, unlike one that opened and held
        // nothing to draw, as the last test shows.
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
        // Nobody opens the FIFO for writing, so an ordinary open for reading would not return.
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
        // One byte past the cap is refused here, while fileAtCapIsRead accepts a file of exactly
        // the cap: the limit is inclusive.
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
        // Goes to readAll directly, since a file of zero bytes is no drawing that a parser could
        // accept.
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
        // The text is 26 bytes taken 200 times, 5200 in all, so a buffer of up to 10464 bytes
        // passes. That leaves room for growth by doubling.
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
        // A pen-up move alone draws nothing, so the reading fails after the file was opened, and
        // the path is recorded all the same.
        TestFiles::writeFile(path, "PU0,0;");
        const ReaderResult empty = PltParser::parseFile(path);
        QVERIFY(!empty.ok);
        QCOMPARE(empty.geometry.filePath, path);
    }
};

// Makes a QCoreApplication without a GUI, so tests added here cannot rely on fonts. The include
// after it brings in the moc output that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestReaderFile)
#include "tst_readerfile.moc"
