// Import figures; nothing is asserted.
//
// dxf:   every DXF sheet below read several times (as many for both readers,
//        more for small sheets), best time, beside the time Debian's
//        python3-ezdxf takes to read the same sheet and flatten its entities
//        (block references expanded) in the same run, and the ratio.
// dxflines: an R12 drawing of 454,000 one-segment LINEs (about 36 MB), made
//        here, imported in a child process as one object and as one object
//        per line, the import task's way: the time and the growth of the
//        peak resident size, also as a multiple of the file's size.
// svg:   the largest SVG samples, entities and megabytes per second.
// plt:   a 15 MB HPGL file of 400,000 strokes, made here, imported one object
//        per stroke the way the import task does it (read and converted off the
//        GUI thread, added in one step, the canvas attached); in a child
//        process: the longest stall of the event loop while it runs, the time
//        and the growth of the peak resident size.
// window: the same file imported through the main window's own action
//        ("导入 CAD 文件", the options dialog answered with one object per
//        element), its docks and canvas shown: the longest stall of the
//        window's event loop until the canvas has every item and has painted.
// clear: documents of 40,000 and 400,000 shapes with the canvas attached,
//        each cleared as the window clears it; the time and the ratio.
// cancel: the same PLT read by the import task and given up on 300 ms into
//        the read, as Cancel does: how long the reader runs on after the
//        cancel, and the growth of the peak resident size (in a child); the
//        same for files whose time goes into one element: the Gerber layer of
//        100,000 clear flashes below (given up on 1 s in, inside the cutting),
//        a DXF reference to a board of 600,000 pads and a DXF array
//        reference of 1000 × 1000 pads.
// quit:  the Gerber layer imported by an RPC client of a main window that is
//        closed 1 s into the import: how long until the client has its
//        answer, and until the reader's thread has ended, which the
//        application's exit waits for (in a child).
// gerber: Gerber layers of 10,000 and 100,000 clear flashes over a dark grid
//        of square pours crossed by tracks (clearances on and across the
//        pours' edges), read whole: the time per clear flash and the ratio.
//
// With no argument every part runs; name parts to run only those.
// "--repeat FILE N" reads one DXF file N times, "--clear N" clears one
// document of N shapes, "--write-plt FILE" writes the HPGL file,
// "--write-dxf-lines FILE" the scattered-lines drawing, and
// "--child-import FILE" imports it, "--child-window FILE" through the
// window, "--child-cancel FILE [MS]" cancels its read, "--child-quit FILE"
// quits the window during its RPC import: for a profiler.

#include "benchmemory.h"
#include "import/largereaderfiles.h"
#include "app/backendcadimport.h"
#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "import/dxfparser.h"
#include "import/gerberparser.h"
#include "import/importtask.h"
#include "import/svgparser.h"
#include "objects/markshape.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 5;
// A DXF sheet is read as often by both readers: at least five times, and a
// small sheet more often, so that one slow read of a busy machine does not
// stand for the sheet's time.
int dxfRounds(qint64 bytes)
{
    constexpr qint64 kBytesPerExtraRound = 25000;
    return int(std::clamp<qint64>(1000000 / std::max<qint64>(bytes, 1), 5, 1000000 / kBytesPerExtraRound));
}
// Turns the two readers take on each sheet, each turn all its rounds.
constexpr int kDxfTurns = 3;
constexpr int kStrokes = 400000;
constexpr int kDxfLines = 454000;

const char* const kSheetFolder = "/usr/share/librecad/library/sheets/";
const char* const kSheets[] = {
    "A0H.dxf",       "A0V.dxf",       "A1H.dxf",       "A4H.dxf",    "A1_1_draw.dxf",
    "A1_2_draw.dxf", "A2_1_draw.dxf", "A3_1_draw.dxf", "A4_1_text.dxf", "A4_2_text.dxf",
};

const char* const kSvgFiles[] = {
    "/usr/share/inkscape/tutorials/tutorial-tracing-pixelart.svg",
    "/usr/share/openclipart/svg/people/clothing/hats/jacob_leisler_mo_01.svg",
    "/usr/share/openclipart/svg/plants/bamboo_01.svg",
};

// The yardstick: read, then every entity of the model space (references
// expanded) made a path and flattened. Best of the rounds, in ms.
const char* const kEzdxfScript = R"(
import sys, time
import ezdxf
from ezdxf import path as ezpath
from ezdxf.disassemble import recursive_decompose
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    doc = ezdxf.readfile(sys.argv[1])
    n = 0
    for e in recursive_decompose(doc.modelspace()):
        try:
            p = ezpath.make_path(e)
        except (TypeError, ValueError):
            continue
        for _v in p.flattening(0.01):
            n += 1
    ms = (time.perf_counter() - t) * 1000
    best = ms if best is None else min(best, ms)
print("%.3f %d" % (best, n))
)";

double ezdxfMs(const QString& path, int rounds)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kEzdxfScript), path, QString::number(rounds)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    return QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toDouble();
}

void benchDxf(QTextStream& out)
{
    out << "## DXF against ezdxf (readfile + flattening)\n";
    out << "sheet | KB | elements | ms per read | ezdxf ms | ratio\n";
    for (const char* name : kSheets) {
        const QString path = QString::fromLatin1(kSheetFolder) + QString::fromLatin1(name);
        if (!QFileInfo(path).isFile()) {
            out << path << ": missing (run scripts/packages.sh)\n";
            continue;
        }
        double best = std::numeric_limits<double>::max();
        double reference = std::numeric_limits<double>::max();
        qsizetype elements = 0;
        const int rounds = dxfRounds(QFileInfo(path).size());
        // The two readers take turns, each turn its rounds: a busy spell of
        // the machine then slows one turn of each, not one reader's only one.
        for (int turn = 0; turn < kDxfTurns; ++turn) {
            for (int i = 0; i < rounds; ++i) {
                QElapsedTimer t;
                t.start();
                const ReaderResult r = DxfParser::parseFile(path);
                best = std::min(best, t.nsecsElapsed() / 1e6);
                elements = r.geometry.elements.size();
            }
            const double ms = ezdxfMs(path, rounds);
            reference = ms < 0 ? -1 : std::min(reference, ms);
            if (reference < 0)
                break;
        }
        out << name << " | " << QFileInfo(path).size() / 1024 << " | " << elements << " | "
            << QString::number(best, 'f', 2) << " | ";
        if (reference < 0)
            out << "n/a (apt-get install python3-ezdxf) | n/a\n";
        else
            out << QString::number(reference, 'f', 1) << " | " << QString::number(reference / best, 'f', 1) << "x\n";
        out.flush();
    }
}

// Counted apart from the timed reads: the reader merges them into layers.
qint64 svgEntities(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader xml(&f);
    qint64 n = 0;
    static const QStringList shapes = {QStringLiteral("path"),    QStringLiteral("line"),     QStringLiteral("rect"),
                                       QStringLiteral("circle"),  QStringLiteral("ellipse"),  QStringLiteral("polygon"),
                                       QStringLiteral("polyline"), QStringLiteral("text")};
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && shapes.contains(xml.name()))
            ++n;
    }
    return n;
}

void benchSvg(QTextStream& out)
{
    out << "## SVG\nfile | MB | entities | ms per read | entities/s | MB/s\n";
    for (const char* name : kSvgFiles) {
        const QString path = QString::fromLatin1(name);
        const QFileInfo info(path);
        if (!info.isFile()) {
            out << path << ": missing (run scripts/packages.sh)\n";
            continue;
        }
        const qint64 entities = svgEntities(path);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRounds; ++i) {
            const ReaderResult r = SvgParser::parseFile(path);
            if (!r.ok) {
                out << path << ": " << r.error << "\n";
                break;
            }
        }
        const double seconds = qMax(timer.nsecsElapsed(), qint64(1)) / 1e9;
        const double mb = info.size() / 1e6;
        out << info.fileName() << " | " << QString::number(mb, 'f', 2) << " | " << entities << " | "
            << QString::number(seconds * 1000 / kRounds, 'f', 1) << " | "
            << QString::number(entities * kRounds / seconds, 'f', 0) << " | "
            << QString::number(mb * kRounds / seconds, 'f', 1) << "\n";
    }
}

// Strokes of three points scattered over a 500 mm field (0.025 mm a unit).
void writePlt(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QRandomGenerator random(75);
    QByteArray text = "IN;SP1;\n";
    text.reserve(16 * 1024 * 1024);
    for (int i = 0; i < kStrokes; ++i) {
        const int x = 10000 + int(random.bounded(10000));
        const int y = 10000 + int(random.bounded(10000));
        text += "PU" + QByteArray::number(x) + ',' + QByteArray::number(y) + ";PD" + QByteArray::number(x + 17) + ','
                + QByteArray::number(y + 9) + ',' + QByteArray::number(x + 30) + ',' + QByteArray::number(y - 4)
                + ";\n";
    }
    f.write(text);
}

// Watches the event loop: the longest gap between two ticks of a 10 ms timer.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The child: one import the window's way (one object per element, or the
// dialog's default of one object for the whole drawing), its figures on one
// line.
int childImport(const QString& path, ImportOptions::Mode mode = ImportOptions::PerElement)
{
    MarkDocument doc;
    MarkScene scene;
    QGraphicsView view(&scene);
    scene.setDocument(&doc);
    const qint64 rssBefore = BenchMemory::statusKb("VmRSS");
    QElapsedTimer wall;
    wall.start();
    ImportOptions options;
    options.mode = mode;
    options.preservePosition = true;
    ImportTask::Waiter waiter;
    qint64 stall = 0;
    GeometryImporter::Result result;
    qint64 parsedMb = 0;
    {
        StallMeter meter;
        GeometryImporter::ParseResult parsed;
        ImportTask::parseInBackground([path] { return GeometryImporter::parseFile(path); }, waiter, &parsed);
        parsedMb = (BenchMemory::statusKb("VmHWM") - rssBefore) / 1024;
        bool cancelled = false;
        result = ImportTask::importInBackground(&doc, parsed.geometry, options, waiter, &cancelled);
        ImportTask::releaseAside(std::move(parsed)); // as the window does
        scene.refreshAfterImport();
        // The canvas makes a large import's items in slices: until the last.
        while (scene.pendingItemCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        stall = meter.longestMs();
    }
    const qint64 ms = wall.elapsed();
    QTextStream(stdout) << result.objectCount << ' ' << ms << ' ' << stall << ' '
                        << (BenchMemory::statusKb("VmHWM") - rssBefore) / 1024 << ' ' << parsedMb << '\n';
    return result.ok ? 0 : 1;
}

// The file question answered with the bench's file, every notice taken.
class FilePrompts : public Prompts
{
public:
    explicit FilePrompts(const QString& path)
        : m_path(path)
    {
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return m_path; }
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }

private:
    QString m_path;
};

// The window's own reader and importer; the options dialog answered with one
// object per element, as an operator would.
class PerElementImport : public BackendCadImportServices
{
public:
    DialogChoice runImportDialog(const QString&, const QString&, const ImportGeometry&, QWidget*) override
    {
        DialogChoice choice;
        choice.accepted = true;
        choice.mode = int(ImportOptions::PerElement);
        return choice;
    }
};

// Gives up on the read after a while, as the progress dialog's Cancel does.
class CancelAfter : public ImportTask::Waiter
{
public:
    explicit CancelAfter(int ms)
        : m_ms(ms)
    {
    }
    bool wait(ImportTask::Job& job, const QString&) override
    {
        QElapsedTimer timer;
        timer.start();
        while (!job.isFinished() && timer.elapsed() < m_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (job.isFinished())
            return true;
        job.progress().cancelled = true;
        cancelledAt = QDateTime::currentMSecsSinceEpoch();
        return false;
    }
    qint64 cancelledAt = 0;

private:
    int m_ms;
};

// Prints how long the reader ran on after the cancel, and the memory.
int childCancel(const QString& path, int cancelAfterMs)
{
    const qint64 rssBefore = BenchMemory::statusKb("VmRSS");
    auto endedAt = std::make_shared<std::atomic<qint64>>(0);
    CancelAfter waiter(cancelAfterMs);
    GeometryImporter::ParseResult parsed;
    const bool read = ImportTask::parseInBackground(
        [path, endedAt] {
            GeometryImporter::ParseResult r = GeometryImporter::parseFile(path);
            endedAt->store(QDateTime::currentMSecsSinceEpoch());
            return r;
        },
        waiter, &parsed);
    if (read) {
        QTextStream(stdout) << "read before the cancel\n";
        return 1;
    }
    QElapsedTimer limit;
    limit.start();
    while (endedAt->load() == 0 && limit.elapsed() < 60000)
        QThread::msleep(5);
    QTextStream(stdout) << (endedAt->load() - waiter.cancelledAt) << ' '
                        << (BenchMemory::statusKb("VmHWM") - rssBefore) / 1024 << '\n';
    return 0;
}

int childWindow(const QString& path)
{
    FilePrompts prompts(path);
    Prompts::install(&prompts);
    PerElementImport services;
    qint64 stall = 0;
    qint64 ms = 0;
    qint64 grown = 0;
    qint64 repaintMs = -1;
    std::size_t objects = 0;
    {
        MarkDocument doc;
        MainWindow window(&doc, nullptr);
        window.setCadImportServices(&services);
        window.resize(1366, 768);
        window.show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QAction* action = nullptr;
        for (QAction* a : window.findChildren<QAction*>()) {
            if (a->text() == QStringLiteral("导入 CAD 文件(&C)..."))
                action = a;
        }
        if (!action) {
            Prompts::install(nullptr);
            return 1;
        }
        const qint64 rssBefore = BenchMemory::statusKb("VmRSS");
        QElapsedTimer wall;
        wall.start();
        {
            StallMeter meter;
            action->trigger(); // returns once the objects are in the document
            while (window.scene()->pendingItemCount() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // and the window repaints with them
            QElapsedTimer after;
            after.start();
            while (after.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            stall = meter.longestMs();
        }
        ms = wall.elapsed();
        grown = (BenchMemory::statusKb("VmHWM") - rssBefore) / 1024;
        objects = doc.objects().size();
        // One whole repaint of the canvas with every stroke in view, best of three.
        QWidget* viewport = window.view()->viewport();
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer paint;
            paint.start();
            viewport->repaint();
            repaintMs = repaintMs < 0 ? paint.elapsed() : std::min(repaintMs, paint.elapsed());
        }
    }
    Prompts::install(nullptr);
    QTextStream(stdout) << objects << ' ' << ms << ' ' << stall << ' ' << grown << ' ' << repaintMs << '\n';
    return objects > 0 ? 0 : 1;
}

// The strokes file imported in a child process in the given way, its
// figures on one line: objects, time, longest stall, memory (and for the
// import task the memory after reading).
void benchStrokesChild(QTextStream& out, const QString& program, const QString& how, const QString& title)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strokes.plt"));
    writePlt(path);
    out << title.arg(QFileInfo(path).size() / 1e6) << "\n";
    out.flush();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVEX_DATA_DIR"), dir.filePath(QStringLiteral("data")));
    child.setProcessEnvironment(env);
    child.start(program, {how, path});
    if (!child.waitForFinished(1800000)) {
        out << "child did not finish\n";
        return;
    }
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (f.size() < 4) {
        out << "child failed: " << child.readAllStandardError() << "\n";
        return;
    }
    out << "objects " << f.at(0) << " | total ms " << f.at(1) << " | longest event-loop stall ms " << f.at(2)
        << " | peak memory growth MB " << f.at(3);
    if (f.size() > 4 && how == QLatin1String("--child-window"))
        out << " | whole canvas repaint ms " << f.at(4);
    else if (f.size() > 4)
        out << " (after reading " << f.at(4) << ")";
    out << "\n";
}

// A file's read cancelled in a child process.
void benchCancelChild(QTextStream& out, const QString& program, const QString& name,
                      const std::function<void(const QString&)>& write, int cancelAfterMs, const QString& title)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    write(path);
    out << title << "\n";
    out.flush();
    QProcess child;
    child.start(program, {QStringLiteral("--child-cancel"), path, QString::number(cancelAfterMs)});
    if (!child.waitForFinished(120000)) {
        out << "child did not finish\n";
        return;
    }
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (f.size() < 2) {
        out << "child failed: " << f.join(' ') << "\n";
        return;
    }
    out << "reader ran on after the cancel ms " << f.at(0) << " | peak memory growth MB " << f.at(1) << "\n";
}

std::vector<std::unique_ptr<MarkObject>> shapes(int count)
{
    std::vector<std::unique_ptr<MarkObject>> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto shape = std::make_unique<MarkShape>();
        const double x = (i % 1000) * 0.1;
        const double y = (i / 1000) * 0.1;
        shape->setPolyline({QPointF(0, 0), QPointF(0.4, 0.2), QPointF(0.7, -0.1)});
        shape->setPosition(QPointF(x, y));
        out.push_back(std::move(shape));
    }
    return out;
}

// The time to clear a document of that many shapes, canvas attached, ms.
qint64 clearMs(int count)
{
    MarkDocument doc;
    MarkScene scene;
    QGraphicsView view(&scene);
    scene.setDocument(&doc);
    doc.executor()->importObjectsBatch(shapes(count));
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    doc.reset();
    QCoreApplication::processEvents();
    return t.elapsed();
}

void benchClear(QTextStream& out)
{
    out << "## Clearing a document, canvas attached\n";
    const qint64 small = clearMs(40000);
    out << "40000 objects: " << small << " ms\n";
    out.flush();
    const qint64 large = clearMs(400000);
    out << "400000 objects: " << large << " ms\n";
    out << "ratio 400000/40000: " << QString::number(double(large) / std::max<qint64>(small, 1), 'f', 1) << "\n";
}

using namespace LargeReaderFiles;

void benchGerberClear(QTextStream& out)
{
    out << "## Gerber clear polarity: flashes over a dark grid\nclear flashes | dark shapes | MB | ms | µs per clear "
           "flash\n";
    double perClear[2] = {0, 0};
    const int counts[2] = {10000, 100000};
    for (int i = 0; i < 2; ++i) {
        const ClearLayer layer = gerberClearedPour(counts[i], true);
        double best = std::numeric_limits<double>::max();
        qsizetype elements = 0;
        for (int round = 0; round < (i == 0 ? 3 : 2); ++round) {
            QElapsedTimer timer;
            timer.start();
            const ReaderResult r = GerberParser::parseContent(layer.text, QStringLiteral("pour.gbr"));
            const double ms = timer.nsecsElapsed() / 1e6;
            if (!r.ok) {
                out << counts[i] << ": " << r.error << "\n";
                return;
            }
            elements = r.geometry.elements.size();
            best = std::min(best, ms);
        }
        perClear[i] = best * 1000 / counts[i];
        out << counts[i] << " | " << layer.darkShapes << " | " << QString::number(layer.text.size() / 1e6, 'f', 1) << " | "
            << QString::number(best, 'f', 0) << " | " << QString::number(perClear[i], 'f', 1) << " (" << elements
            << " elements)\n";
        out.flush();
    }
    out << "ratio per clear flash 100000/10000: " << QString::number(perClear[1] / std::max(perClear[0], 1e-9), 'f', 2)
        << "\n";
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void benchCancelReads(QTextStream& out, const QString& program)
{
    benchCancelChild(out, program, QStringLiteral("strokes.plt"), writePlt, 300,
                     QStringLiteral("## The same PLT, its read cancelled 300 ms in"));
    benchCancelChild(
        out, program, QStringLiteral("pour.gbr"),
        [](const QString& path) { writeBytes(path, gerberClearedPour(100000, true).text); }, 1000,
        QStringLiteral("## The Gerber layer of 100000 clear flashes, its read cancelled 1 s in (inside the cutting)"));
    benchCancelChild(
        out, program, QStringLiteral("board.dxf"), [](const QString& path) { writeBytes(path, dxfNestedPads(600, 1000)); }, 300,
        QStringLiteral("## A DXF reference to a board of 600000 pads, its read cancelled 300 ms in"));
    benchCancelChild(
        out, program, QStringLiteral("array.dxf"),
        [](const QString& path) {
            writeBytes(path, dxfDrawing(dxfSquareBlock("PAD"), dxfInsert("PAD", 0, 0, 1000, 1000)));
        },
        200, QStringLiteral("## A DXF array reference of 1000 x 1000 pads, its read cancelled 200 ms in"));
}

// The window closed during an RPC client's import of the file: ms from the
// close to the client's answer, and to the end of the pool's work (what the
// application's exit waits for), on one line with the answer's error.
int childQuit(const QString& path)
{
    AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
    AppSettings::instance()->setRpcListenPort(0);
    MarkDocument doc;
    auto window = std::make_unique<MainWindow>(&doc, nullptr);
    window->show();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, window->rpcServer()->serverPort());
    if (!client.waitForConnected(5000))
        return 1;
    client.write(QJsonDocument(QJsonObject{{QStringLiteral("id"), 1},
                                           {QStringLiteral("method"), QStringLiteral("importCad")},
                                           {QStringLiteral("params"), QJsonObject{{QStringLiteral("path"), path}}}})
                     .toJson(QJsonDocument::Compact)
                 + "\n");
    client.flush();
    QElapsedTimer sinceClose;
    qint64 answeredMs = -1;
    QByteArray answer;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        while (client.canReadLine()) {
            const QByteArray line = client.readLine().trimmed();
            if (line.contains("\"id\":1") && answeredMs < 0) {
                answeredMs = sinceClose.isValid() ? sinceClose.elapsed() : -2;
                answer = line;
            }
        }
    });
    QTimer::singleShot(1000, window.get(), [&] {
        sinceClose.start();
        window->close();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(60000);
    QApplication::exec();
    while (answeredMs == -1 && sinceClose.isValid() && sinceClose.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    const qint64 poolMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    const QJsonObject reply = QJsonDocument::fromJson(answer).object();
    QTextStream(stdout) << answeredMs << ' ' << poolMs << ' '
                        << reply.value(QStringLiteral("error")).toString().replace(QLatin1Char(' '), QLatin1Char('_'))
                        << '\n';
    return 0;
}

void benchQuitChild(QTextStream& out, const QString& program)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pour.gbr"));
    writeBytes(path, gerberClearedPour(100000, true).text);
    out << "## The Gerber layer of 100000 clear flashes imported over RPC, the window closed 1 s in\n";
    out.flush();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVEX_DATA_DIR"), dir.filePath(QStringLiteral("data")));
    child.setProcessEnvironment(env);
    child.start(program, {QStringLiteral("--child-quit"), path});
    if (!child.waitForFinished(120000)) {
        out << "child did not finish\n";
        return;
    }
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (f.size() < 3) {
        out << "child failed: " << f.join(' ') << "\n";
        return;
    }
    out << "close to the client's answer ms " << f.at(0) << " (" << f.at(2) << ") | close to the reader's end ms "
        << f.at(1) << "\n";
}

// The scattered-lines drawing imported in a child process, as one object (the
// dialog's default) and one object per line: time and the growth of the
// peak resident size, beside the file's size.
void benchDxfLines(QTextStream& out, const QString& program)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.dxf"));
    const QByteArray drawing = LargeReaderFiles::dxfScatteredLines(kDxfLines);
    writeBytes(path, drawing);
    if (QFileInfo(path).size() != drawing.size()) {
        out << "## R12 DXF of " << kDxfLines << " LINEs: could not be written in full (disk full?)\n";
        return;
    }
    const double fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);
    out << "## R12 DXF of " << kDxfLines << " LINEs (" << QString::number(fileMb, 'f', 1) << " MB), imported\n";
    out.flush();
    for (const char* mode : {"whole", "per-element"}) {
        QProcess child;
        child.start(program, {QStringLiteral("--child-import"), path, QString::fromLatin1(mode)});
        if (!child.waitForFinished(600000)) {
            out << mode << ": child did not finish\n";
            continue;
        }
        const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (f.size() < 5) {
            out << mode << ": child failed: " << child.readAllStandardError() << "\n";
            continue;
        }
        const double peakMb = f.at(3).toDouble();
        out << (qstrcmp(mode, "whole") == 0 ? "one object" : "one object per line") << ": objects " << f.at(0)
            << " | total ms " << f.at(1) << " | peak memory growth MB " << f.at(3) << " (after reading " << f.at(4)
            << ") | peak / file size " << QString::number(peakMb / fileMb, 'f', 1) << "\n";
        out.flush();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Text outlines need the font machinery of a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child-import"))
        return childImport(args.value(1), args.value(2) == QLatin1String("whole") ? ImportOptions::OneObject
                                                                                  : ImportOptions::PerElement);
    if (args.value(0) == QLatin1String("--child-window"))
        return childWindow(args.value(1));
    if (args.value(0) == QLatin1String("--child-cancel"))
        return childCancel(args.value(1), args.size() > 2 ? args.value(2).toInt() : 300);
    if (args.value(0) == QLatin1String("--child-quit"))
        return childQuit(args.value(1));
    // For a profiler: one file read over and over.
    if (args.value(0) == QLatin1String("--write-plt")) {
        writePlt(args.value(1));
        return 0;
    }
    if (args.value(0) == QLatin1String("--write-dxf-lines")) {
        writeBytes(args.value(1), LargeReaderFiles::dxfScatteredLines(kDxfLines));
        return 0;
    }
    if (args.value(0) == QLatin1String("--clear")) {
        QTextStream(stdout) << clearMs(args.value(1).toInt()) << " ms\n";
        return 0;
    }
    if (args.value(0) == QLatin1String("--repeat")) {
        for (int i = 0; i < args.value(2).toInt(); ++i)
            DxfParser::parseFile(args.value(1));
        return 0;
    }
    const auto wanted = [&](const char* part) { return args.isEmpty() || args.contains(QLatin1String(part)); };
    QTextStream out(stdout);
    if (wanted("dxf"))
        benchDxf(out);
    if (wanted("dxflines"))
        benchDxfLines(out, app.applicationFilePath());
    if (wanted("svg"))
        benchSvg(out);
    if (wanted("plt"))
        benchStrokesChild(out, app.applicationFilePath(), QStringLiteral("--child-import"),
                          QStringLiteral("## PLT of %1 strokes, one object each (%2 MB)").arg(kStrokes));
    if (wanted("window"))
        benchStrokesChild(out, app.applicationFilePath(), QStringLiteral("--child-window"),
                          QStringLiteral("## The same PLT through the main window's import (%1 MB)"));
    if (wanted("cancel"))
        benchCancelReads(out, app.applicationFilePath());
    if (wanted("quit"))
        benchQuitChild(out, app.applicationFilePath());
    if (wanted("clear"))
        benchClear(out);
    if (wanted("gerber"))
        benchGerberClear(out);
    return 0;
}
