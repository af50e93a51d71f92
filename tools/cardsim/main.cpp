// tarvex-cardsim: a marking card on a TCP port, for running the application
// (or a test) without hardware.

#include "cardsimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <limits>

namespace {

bool parseCount(const QString& text, qint64 min, qint64 max, qint64* value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

int fail(const QString& message)
{
    QTextStream(stderr) << "tarvex-cardsim: " << message << Qt::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvex-cardsim"));

    const CardSimConfig defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated marking card for Tarvex."));
    parser.addHelpOption();
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                       QStringLiteral("address"), defaults.address.toString());
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("TCP port; 0 picks a free one and prints it."),
                                     QStringLiteral("port"), QString::number(defaults.port));
    const QCommandLineOption bufferOpt(QStringLiteral("buffer"), QStringLiteral("Command buffer size in packets."),
                                       QStringLiteral("nodes"), QString::number(defaults.bufferNodes));
    const QCommandLineOption rateOpt(QStringLiteral("rate"),
                                     QStringLiteral("Buffered packets run per second; 0 = as fast as possible."),
                                     QStringLiteral("packets"), QString::number(defaults.packetsPerSecond));
    const QCommandLineOption recordOpt(QStringLiteral("record"),
                                       QStringLiteral("Folder for a JSON-lines record and an SVG of every job."),
                                       QStringLiteral("folder"));
    const QCommandLineOption noAnswerOpt(QStringLiteral("no-answer"), QStringLiteral("Fault: answer no status request."));
    const QCommandLineOption garbageOpt(QStringLiteral("garbage"),
                                        QStringLiteral("Fault: bytes of garbage before the first status record of each connection."),
                                        QStringLiteral("bytes"));
    const QCommandLineOption badAuthOpt(QStringLiteral("bad-auth"),
                                        QStringLiteral("Fault: status records carry a failing authenticity block."));
    const QCommandLineOption noReadOpt(QStringLiteral("no-read"), QStringLiteral("Fault: read nothing from the host."));
    const QCommandLineOption dropOpt(QStringLiteral("drop-after"),
                                     QStringLiteral("Fault: drop each connection after that many command packets."),
                                     QStringLiteral("packets"));
    const QCommandLineOption stopWordOpt(QStringLiteral("report-stop"),
                                         QStringLiteral("Report the stop command after every stop, a job's end run "
                                                        "before it included."));
    const QCommandLineOption inputsOpt(QStringLiteral("inputs"),
                                       QStringLiteral("Set the input lines to BITS at MS milliseconds after start (repeatable)."),
                                       QStringLiteral("ms:bits"));
    parser.addOptions({listenOpt, portOpt, bufferOpt, rateOpt, recordOpt, noAnswerOpt, garbageOpt, badAuthOpt,
                       noReadOpt, dropOpt, stopWordOpt, inputsOpt});
    parser.process(app);

    CardSimConfig config;
    if (!config.address.setAddress(parser.value(listenOpt)))
        return fail(QStringLiteral("not an address: %1").arg(parser.value(listenOpt)));
    qint64 v = 0;
    if (!parseCount(parser.value(portOpt), 0, 65535, &v))
        return fail(QStringLiteral("not a port: %1").arg(parser.value(portOpt)));
    config.port = quint16(v);
    if (!parseCount(parser.value(bufferOpt), 1, 100000000, &v))
        return fail(QStringLiteral("buffer size out of range: %1").arg(parser.value(bufferOpt)));
    config.bufferNodes = int(v);
    if (!parseCount(parser.value(rateOpt), 0, std::numeric_limits<int>::max(), &v))
        return fail(QStringLiteral("rate out of range: %1").arg(parser.value(rateOpt)));
    config.packetsPerSecond = int(v);
    config.recordDir = parser.value(recordOpt);

    CardSimulator sim(config);
    if (parser.isSet(noAnswerOpt))
        sim.setAnswering(false);
    if (parser.isSet(garbageOpt)) {
        if (!parseCount(parser.value(garbageOpt), 0, 1 << 20, &v))
            return fail(QStringLiteral("garbage size out of range: %1").arg(parser.value(garbageOpt)));
        sim.setGarbageOnConnect(int(v));
    }
    if (parser.isSet(badAuthOpt))
        sim.setBadAuthentication(true);
    if (parser.isSet(noReadOpt))
        sim.setReading(false);
    if (parser.isSet(stopWordOpt))
        sim.setStopReportedAfterEveryStop(true);
    if (parser.isSet(dropOpt)) {
        if (!parseCount(parser.value(dropOpt), 1, std::numeric_limits<qint64>::max(), &v))
            return fail(QStringLiteral("packet count out of range: %1").arg(parser.value(dropOpt)));
        sim.setDropAfter(v);
    }
    for (const QString& entry : parser.values(inputsOpt)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        qint64 ms = 0;
        bool ok = false;
        const uint bits = parts.size() == 2 ? parts[1].toUInt(&ok, 0) : 0;
        if (!ok || !parseCount(parts[0], 0, std::numeric_limits<int>::max(), &ms))
            return fail(QStringLiteral("expected MS:BITS, got %1").arg(entry));
        sim.setInputPorts(bits, int(ms));
    }

    QString error;
    if (!sim.listen(&error))
        return fail(error);
    QTextStream(stdout) << "listening on " << config.address.toString() << ':' << sim.port() << Qt::endl;
    return app.exec();
}
