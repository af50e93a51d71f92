// Saves and loads a document of 10,000 shapes, texts and barcodes, every one
// hatched, and prints each time beside the time to copy the same file's bytes
// on the same disk in the same run, and the ratio of the two. Best of a few
// runs each. Figures only: nothing is asserted.
//
// A save ends with the commit of its QSaveFile, which waits until the disk
// holds the bytes; a plain copy does not. The same copy made through a
// QSaveFile shows how much of the save that wait is.
//
// The peak memory of a load is measured in a child process of this program
// that only loads the file: there the growth of the peak resident size over
// the resident size before the load is the load's own.

#include "benchmemory.h"
#include "document/fillparams.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointF>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr int kObjects = 10000;
constexpr int kRuns = 3;

FillParams hatch(int i)
{
    FillParams fill;
    fill.type = FillParams::Parallel + i % 3;
    fill.spacing = 0.1;
    fill.angle = i % 90;
    return fill;
}

std::unique_ptr<MarkObject> makeObject(int i)
{
    const QPointF at((i % 100) * 3.0 - 150.0, (i / 100) * 3.0 - 150.0);
    std::unique_ptr<MarkObject> object;
    switch (i % 4) {
    case 0: {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 2.5, 2.5));
        object = std::move(shape);
        break;
    }
    case 1: {
        auto shape = std::make_unique<MarkShape>();
        QList<QPointF> points;
        for (int k = 0; k < 260; ++k)
            points << QPointF(k * 0.01, (k % 2) * 0.5);
        points << points.first();
        shape->setPolyline(points);
        object = std::move(shape);
        break;
    }
    case 2: {
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("SN-%1 标刻").arg(i, 6, 10, QLatin1Char('0')));
        object = std::move(text);
        break;
    }
    default: {
        auto barcode = std::make_unique<MarkBarcode>();
        barcode->setSymbology(20); // Code 128
        barcode->setText(QStringLiteral("ABC-%1").arg(i, 6, 10, QLatin1Char('0')));
        object = std::move(barcode);
        break;
    }
    }
    object->setPosition(at);
    object->setFillParams(0, hatch(i));
    return object;
}

// The bytes read in large steps and written on.
bool pump(QIODevice& in, QIODevice& out)
{
    QByteArray buffer(1 << 17, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (out.write(buffer.constData(), got) != got)
            return false;
    }
}

// What cp does: the bytes read in large steps and written to a new file.
bool copyBytes(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate) && pump(in, out);
}

// The same copy written the way a save writes: a QSaveFile and its commit.
bool safeCopyBytes(const QString& from, const QString& to)
{
    QFile in(from);
    QSaveFile out(to);
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && pump(in, out) && out.commit();
}

template<typename F>
double bestMs(F&& f)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!f())
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The child's part: load once and print the growth of the peak resident size.
int loadOnly(const QString& path)
{
    const qint64 before = BenchMemory::statusKb("VmRSS") * 1024;
    MarkDocument doc;
    QString error;
    if (!doc.loadFromFile(path, &error)) {
        QTextStream(stderr) << "failed: " << error << "\n";
        return 1;
    }
    const qint64 peak = BenchMemory::statusKb("VmHWM") * 1024;
    QTextStream(stdout) << (before < 0 || peak < 0 ? -1 : peak - before) << "\n";
    return 0;
}

// The peak memory one load of the file adds, measured in a child; -1 if unknown.
qint64 loadPeakBytes(const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load-only"), path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const qint64 bytes = child.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? bytes : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Text outlines are built on a GUI thread only.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--load-only")
        return loadOnly(QString::fromLocal8Bit(argv[2]));
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.nuv"));
    const QString copy = dir.filePath(QStringLiteral("copy.nuv"));

    MarkDocument doc;
    doc.setGeometryDebounceMs(0);
    {
        MarkDocument::BatchGuard batch(&doc);
        for (int i = 0; i < kObjects; ++i)
            doc.addObject(makeObject(i));
    }

    QString error;
    const double saveMs = bestMs([&] { return doc.saveToFile(path, &error); });
    const qint64 bytes = QFileInfo(path).size();
    const double copyMs = bestMs([&] { return copyBytes(path, copy); });
    const double safeCopyMs = bestMs([&] { return safeCopyBytes(path, copy); });
    MarkDocument loaded;
    const double loadMs = bestMs([&] { return loaded.loadFromFile(path, &error); });
    if (saveMs < 0 || loadMs < 0 || copyMs < 0 || safeCopyMs < 0) {
        out << "failed: " << error << "\n";
        return 1;
    }

    out << "objects " << kObjects << ", file " << QString::number(bytes / 1e6, 'f', 1) << " MB\n";
    const auto line = [&](const char* what, double ms) {
        out << qSetFieldWidth(8) << Qt::left << what << qSetFieldWidth(0) << QString::number(ms, 'f', 1)
            << " ms";
        if (ms != copyMs)
            out << "  " << QString::number(ms / copyMs, 'f', 1) << "x copy";
        out << "\n";
    };
    line("copy", copyMs);
    line("save", saveMs);
    out << qSetFieldWidth(8) << Qt::left << "" << qSetFieldWidth(0) << "beside a copy through QSaveFile ("
        << QString::number(safeCopyMs, 'f', 1) << " ms, its commit waiting for the disk): "
        << QString::number(saveMs / safeCopyMs, 'f', 1) << "x\n";
    line("load", loadMs);
    const qint64 peak = loadPeakBytes(path);
    out << qSetFieldWidth(8) << Qt::left << "memory" << qSetFieldWidth(0);
    if (peak < 0)
        out << "unknown\n";
    else
        out << QString::number(peak / 1e6, 'f', 1) << " MB at load peak  "
            << QString::number(double(peak) / bytes, 'f', 1) << "x file\n";
    return 0;
}
