// The memory that the undo steps of numbering resets hold on a file source:
// 100 resets of a 200,000-line CSV file, each an undo step that can put the
// source back on its row, with the file left as it is and with the file
// changed before every reset.
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/csvnumbersource.h"
#include "numbering/numbersourcepool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kLines = 200000;
constexpr int kResets = 100;

// Reads the VmRSS line of /proc/self/status, so it works on Linux only. Gives -1 when the file
// does not open or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmRSS:    5120 kB", mid(6) drops the label, trimming leaves "5120 kB", and the part
        // before the first space gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The salt goes into the second column only, so the first column runs from 100000000 to 100199999
// in every version of the file.
bool writeRows(const QString& path, int salt)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (int i = 0; i < kLines; ++i)
        bytes += QByteArray::number(100000000 + i) + ",B" + QByteArray::number(salt) + "\n";
    return f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the factory is registered and the pool first asked for.
    qputenv("TARVEX_DATA_DIR", dir.path().toLocal8Bit());
    CsvNumberSource::registerFactory();
    NumberingSourcePool* pool = NumberingSourcePool::instance();

    for (const bool changed : {false, true}) {
        const QString id = changed ? QStringLiteral("changed") : QStringLiteral("same");
        const QString path = dir.filePath(id + QStringLiteral(".csv"));
        if (!writeRows(path, 0))
            return 1;
        SourceConfig config;
        config.logicalId = id;
        config.type = QStringLiteral("csv");
        config.params = {{"filePath", path}, {"valueColumn", 0}};
        QString error;
        if (!pool->addSource(config, &error)) {
            std::fprintf(stderr, "start failed: %s\n", qPrintable(error));
            return 1;
        }
        MarkDocument doc;
        // Taken once the source is added and the document exists, so the figure leaves out the
        // first load and counts only the growth over the resets.
        const qint64 before = residentKiB();
        QElapsedTimer clock;
        clock.start();
        for (int reset = 0; reset < kResets; ++reset) {
            // The salts run from 1 to 100 after the initial 0, so each write differs from the one
            // before. The rewriting falls inside the timed loop and is part of the changed file's
            // time per reset.
            if (changed && !writeRows(path, reset + 1))
                return 1;
            doc.executor()->beginMacro(QStringLiteral("reset"));
            doc.executor()->restartLineSource(id);
            doc.executor()->endMacro();
        }
        const qint64 ns = clock.nsecsElapsed();
        // The memory is read while doc is still alive, so whatever its undo steps hold is counted.
        std::printf("%d resets, file %s: %.1f ms each, resident memory +%lld KiB\n", kResets,
                    changed ? "changed every time" : "unchanged", ns / 1e6 / kResets,
                    static_cast<long long>(residentKiB() - before));
        pool->removeSource(id, nullptr);
    }
    return 0;
}
