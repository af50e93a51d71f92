#include "cardpeer.h"
#include "controller/cardauth.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace CardPeerTest;

// The tarvex-cardsim program as a user starts it.
class TestCardSimProgram : public QObject
{
    Q_OBJECT

private slots:
    void marksAJobAndWritesItsPicture();
    void faultFlagsReachTheCard();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();

private:
    // Starts the program on a free port; returns the port, 0 on failure.
    static quint16 startProgram(QProcess& process, const QStringList& args)
    {
        process.start(QStringLiteral(CARDSIM_PROGRAM), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + args);
        if (!process.waitForStarted(5000))
            return 0;
        QDeadlineTimer deadline(5000);
        QByteArray out;
        const QRegularExpression line(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (!deadline.hasExpired()) {
            if (!process.canReadLine() && !process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            out += process.readLine();
            const QRegularExpressionMatch m = line.match(QString::fromUtf8(out));
            if (m.hasMatch())
                return quint16(m.captured(1).toUInt());
        }
        return 0;
    }

    static void stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

void TestCardSimProgram::marksAJobAndWritesItsPicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    const quint16 port = startProgram(process, {QStringLiteral("--rate"), QStringLiteral("0"),
                                                QStringLiteral("--record"), dir.path()});
    QVERIFY(port != 0);

    CardPeer peer;
    QVERIFY(peer.connectTo(port));
    // A 2 mm square, one step per side.
    peer.send({packet(C_MARK_START), batchHead(11), vector(0, 0, 32768, 32768, false),
               vector(2, 0, 34079, 32768, true), vector(2, 2, 34079, 34079, true),
               vector(0, 2, 32768, 34079, true), vector(0, 0, 32768, 32768, true),
               endPacket(C_MARK_END, true, 32768, 32768, 8.856f)});
    StaPack_t s;
    QVERIFY(peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_MARK_END; }, &s));
    QVERIFY(CardAuth::blockIsValid(s.authBlock));

    const QString svg = dir.filePath(QStringLiteral("job-000001-task-11.svg"));
    QTRY_VERIFY(QFile::exists(svg));
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains("id=\"marks\""));
    // The scene's frame: y downwards, as SVG's is.
    QVERIFY(text.contains("L2.00000 2.00000"));
    QVERIFY(!text.contains("-2.00000"));
    stop(process);
}

void TestCardSimProgram::faultFlagsReachTheCard()
{
    QProcess process;
    const quint16 port = startProgram(process, {QStringLiteral("--bad-auth"), QStringLiteral("--inputs"),
                                                QStringLiteral("0:0x7"), QStringLiteral("--garbage"),
                                                QStringLiteral("3")});
    QVERIFY(port != 0);
    CardPeer peer;
    QVERIFY(peer.connectTo(port));
    peer.send(packet(C_GET_STATUS));
    QByteArray raw;
    QVERIFY(peer.readExactly(3 + int(sizeof(StaPack_t)), &raw));
    StaPack_t s;
    std::memcpy(&s, raw.constData() + 3, sizeof s);
    QCOMPARE(s.head, StaPack_t::kHead);
    QVERIFY(!CardAuth::blockIsValid(s.authBlock));
    QVERIFY(peer.waitStatus([](const StaPack_t& r) { return r.inputPorts == 0x7; }));
    stop(process);
}

void TestCardSimProgram::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("negative rate") << QStringList{QStringLiteral("--rate"), QStringLiteral("-1")};
    QTest::newRow("empty buffer") << QStringList{QStringLiteral("--buffer"), QStringLiteral("0")};
    QTest::newRow("inputs without time") << QStringList{QStringLiteral("--inputs"), QStringLiteral("5")};
    QTest::newRow("not an address") << QStringList{QStringLiteral("--listen"), QStringLiteral("card")};
}

void TestCardSimProgram::badArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    QProcess process;
    process.start(QStringLiteral(CARDSIM_PROGRAM), args);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("tarvex-cardsim: "));
}

QTEST_GUILESS_MAIN(TestCardSimProgram)
#include "tst_cardsimprogram.moc"
