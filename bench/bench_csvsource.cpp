// Loads a 100,000-line CSV file into a CSV number source and reads it
// through rounds of ten objects, as a production line would.
#include "numbering/csvnumbersource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kLines = 100000;
    constexpr int kRoundItems = 10;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("serials.csv"));
    {
        // The inner block closes the file on leaving it, which flushes the buffered rows to disk
        // before the source reads them.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        f.write("serial,batch\n");
        for (int i = 0; i < kLines; ++i)
            f.write(QByteArray::number(100000000 + i) + ",B7\n");
    }

    SourceConfig config;
    config.logicalId = QStringLiteral("bench");
    config.type = QStringLiteral("csv");
    config.params = {{"filePath", path}, {"hasHeader", true}, {"valueColumn", 0}};

    QElapsedTimer clock;
    // Started after the file is written, so the load time covers only the creation of the source.
    clock.start();
    QString error;
    const std::shared_ptr<INumberSource> source = CsvNumberSource::create(config, &error);
    if (!source) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 loadNs = clock.nsecsElapsed();

    NumberingRequest request;
    for (int i = 0; i < kRoundItems; ++i)
        request.items.append(NumberingItem{quint64(i + 1), NumberingConfig()});
    int lines = 0;
    clock.restart();
    // Runs until a call is not ok, whatever the reason, so the printed line count shows whether
    // the whole file was read. Ten values a round would make 10,000 good rounds, and the last,
    // failing call is timed too.
    for (;;) {
        const NumberingResult r = source->nextValue(request);
        if (!r.ok)
            break;
        // Counts the values really returned rather than assuming ten a round.
        lines += int(r.values.size());
    }
    const qint64 readNs = clock.nsecsElapsed();

    std::printf("load %d lines: %.1f ms\n", kLines, loadNs / 1e6);
    // 100,000 lines in 50 ms come out as 2,000,000 lines/s; a reading of zero nanoseconds prints 0
    // instead of dividing by it.
    std::printf("read %d lines in rounds of %d: %.1f ms, %.0f lines/s\n", lines, kRoundItems, readNs / 1e6,
                readNs > 0 ? lines * 1e9 / double(readNs) : 0.0);
    return 0;
}
