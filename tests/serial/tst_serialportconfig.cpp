#include "serial/serialportconfig.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

SerialPortConfig make(const QString& port, int baud, int data, int parity, int stop, int flow)
{
    SerialPortConfig cfg;
    cfg.portName = port;
    cfg.baudRate = baud;
    cfg.dataBits = data;
    cfg.parity = parity;
    cfg.stopBits = stop;
    cfg.flowControl = flow;
    return cfg;
}

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

Q_DECLARE_METATYPE(SerialPortConfig)

class TestSerialPortConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const SerialPortConfig cfg;
        QCOMPARE(cfg, make(QString(), 115200, 8, 0, 1, 0));
    }

    void fromJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<SerialPortConfig>("expected");
        QTest::newRow("empty object") << QJsonObject() << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("all members")
            << parse(R"({"portName":"COM3","baudRate":9600,"dataBits":7,"parity":2,"stopBits":2,"flowControl":1})")
            << make("COM3", 9600, 7, 2, 2, 1);
        QTest::newRow("upper bounds")
            << parse(R"({"dataBits":8,"parity":4,"stopBits":3,"flowControl":2})")
            << make(QString(), 115200, 8, 4, 3, 2);
        QTest::newRow("lower bounds")
            << parse(R"({"baudRate":1,"dataBits":5,"parity":0,"stopBits":1,"flowControl":0})")
            << make(QString(), 1, 5, 0, 1, 0);
        QTest::newRow("baud rate truncated") << parse(R"({"baudRate":19200.7})")
                                             << make(QString(), 19200, 8, 0, 1, 0);
        QTest::newRow("baud rate 0") << parse(R"({"baudRate":0})") << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("baud rate negative") << parse(R"({"baudRate":-9600})")
                                            << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("baud rate beyond int") << parse(R"({"baudRate":1e300})")
                                              << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("baud rate as text") << parse(R"({"baudRate":"9600"})")
                                           << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("out of range corrected")
            << parse(R"({"dataBits":9,"parity":5,"stopBits":0,"flowControl":3})")
            << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("below range corrected")
            << parse(R"({"dataBits":4,"parity":-1,"stopBits":4,"flowControl":-1})")
            << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("port name not text") << parse(R"({"portName":5})")
                                            << make(QString(), 115200, 8, 0, 1, 0);
    }

    void fromJson()
    {
        QFETCH(QJsonObject, json);
        QFETCH(SerialPortConfig, expected);
        const SerialPortConfig cfg = SerialPortConfig::fromJson(json);
        QCOMPARE(cfg.portName, expected.portName);
        QCOMPARE(cfg.baudRate, expected.baudRate);
        QCOMPARE(cfg.dataBits, expected.dataBits);
        QCOMPARE(cfg.parity, expected.parity);
        QCOMPARE(cfg.stopBits, expected.stopBits);
        QCOMPARE(cfg.flowControl, expected.flowControl);
    }

    void jsonRoundTrip()
    {
        const SerialPortConfig cfg = make("/dev/ttyUSB0", 57600, 7, 1, 2, 2);
        const QJsonObject json = cfg.toJson();
        QCOMPARE(json.keys(), (QStringList{"baudRate", "dataBits", "flowControl", "parity",
                                           "portName", "stopBits"}));
        QCOMPARE(json.value("portName").toString(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(SerialPortConfig::fromJson(json), cfg);
    }

    void equalityComparesEveryMember_data()
    {
        QTest::addColumn<SerialPortConfig>("other");
        QTest::newRow("port name case") << make("com1", 9600, 8, 0, 1, 0);
        QTest::newRow("baud") << make("COM1", 19200, 8, 0, 1, 0);
        QTest::newRow("data bits") << make("COM1", 9600, 7, 0, 1, 0);
        QTest::newRow("parity") << make("COM1", 9600, 8, 2, 1, 0);
        QTest::newRow("stop bits") << make("COM1", 9600, 8, 0, 2, 0);
        QTest::newRow("flow control") << make("COM1", 9600, 8, 0, 1, 1);
    }

    void equalityComparesEveryMember()
    {
        QFETCH(SerialPortConfig, other);
        const SerialPortConfig base = make("COM1", 9600, 8, 0, 1, 0);
        QVERIFY(base == make("COM1", 9600, 8, 0, 1, 0));
        QVERIFY(!(base == other));
        QVERIFY(base != other);
    }
};

QTEST_GUILESS_MAIN(TestSerialPortConfig)
#include "tst_serialportconfig.moc"
