// A TCP peer for the network number source: answers each "NEXT\n" with the
// next number. Run by hand against a configured source, or with the switches
// to see how the source copes with a misbehaving peer.
#include "numberpeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Hands out numbers to \"NEXT\\n\" requests."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Loopback address to listen on."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 takes a free one."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("First number."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption twoLines(QStringLiteral("two-lines"), QStringLiteral("Answer two numbers per request."));
    const QCommandLineOption closeAfter(QStringLiteral("close-after-answer"),
                                        QStringLiteral("Close the connection after each answer."));
    const QCommandLineOption delay(QStringLiteral("delay-ms"), QStringLiteral("Answer this many ms late."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer."));
    const QCommandLineOption overlong(QStringLiteral("overlong"),
                                      QStringLiteral("Answer a line of %1 bytes.").arg(NumberPeer::kOverlongBytes));
    parser.addOptions({host, port, start, twoLines, closeAfter, delay, silent, overlong});
    parser.process(app);

    QTextStream err(stderr);
    bool okPort = false, okStart = false, okDelay = false;
    const uint portValue = parser.value(port).toUInt(&okPort);
    NumberPeerOptions options;
    options.start = parser.value(start).toLongLong(&okStart);
    options.delayMs = parser.value(delay).toInt(&okDelay);
    options.twoLines = parser.isSet(twoLines);
    options.closeAfterAnswer = parser.isSet(closeAfter);
    options.silent = parser.isSet(silent);
    options.overlong = parser.isSet(overlong);
    if (!okPort || portValue > 65535 || !okStart || !okDelay || options.delayMs < 0) {
        err << "tarvex-numberpeer: bad --port, --start or --delay-ms\n";
        return 2;
    }
    NumberPeer peer(options);
    QString error;
    if (!peer.listen(parser.value(host), quint16(portValue), &error)) {
        err << "tarvex-numberpeer: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << peer.port() << Qt::endl;
    return app.exec();
}
