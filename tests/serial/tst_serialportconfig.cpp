/*
 * Checks the serial port settings value type: its defaults, reading from and writing to JSON,
 * equality, validity, the time one character takes on the wire, the display text and the port
 * lookup. Most tests are tables whose rows build a configuration with make() and compare it with
 * the result. The integer codes for parity, stop bits and flow control run through these tables,
 * so changing their meaning touches several of them. The lookup test puts its own enumerator in
 * place of the installed one and resets it at the end.
 */
#include "serial/serialportconfig.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Sets the members without checking them, so rows can also build configurations that are out of
// range.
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

// Malformed text gives an empty object, not an error. A typing slip in a row would thus read as
// "no members" and produce the defaults.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// Lets the type be used as a test data column. The macro has to stand outside any namespace and
// before the first such use.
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

    // A missing, mistyped or out-of-range member falls back to its own default, and the others
    // keep their values. Values are replaced, not clamped: parity 5 becomes 0 and not 4, and stop
    // bits 4 becomes 1 and not 3.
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
        // The fraction is dropped, not rounded: 19200.7 gives 19200.
        QTest::newRow("baud rate truncated") << parse(R"({"baudRate":19200.7})")
                                             << make(QString(), 19200, 8, 0, 1, 0);
        QTest::newRow("baud rate 0") << parse(R"({"baudRate":0})") << make(QString(), 115200, 8, 0, 1, 0);
        QTest::newRow("baud rate negative") << parse(R"({"baudRate":-9600})")
                                            << make(QString(), 115200, 8, 0, 1, 0);
        // The range has to be checked while the value is still a double, because converting one
        // beyond int's range is undefined in C++.
        QTest::newRow("baud rate beyond int") << parse(R"({"baudRate":1e300})")
                                              << make(QString(), 115200, 8, 0, 1, 0);
        // Text is not parsed as a number, even when it holds one.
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
        // Comparing member by member makes a failure point at the member that is wrong.
        QCOMPARE(cfg.portName, expected.portName);
        QCOMPARE(cfg.baudRate, expected.baudRate);
        QCOMPARE(cfg.dataBits, expected.dataBits);
        QCOMPARE(cfg.parity, expected.parity);
        QCOMPARE(cfg.stopBits, expected.stopBits);
        QCOMPARE(cfg.flowControl, expected.flowControl);
    }

    void jsonRoundTrip()
    {
        // No member has its default value here. One lost on the way would come back as the default
        // and break the comparison at the end.
        const SerialPortConfig cfg = make("/dev/ttyUSB0", 57600, 7, 1, 2, 2);
        const QJsonObject json = cfg.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. It is also
        // complete: an added member must be listed here.
        QCOMPARE(json.keys(), (QStringList{"baudRate", "dataBits", "flowControl", "parity",
                                           "portName", "stopBits"}));
        QCOMPARE(json.value("portName").toString(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(SerialPortConfig::fromJson(json), cfg);
    }

    // Each row differs from the base in exactly one member, so an operator that forgets that
    // member fails its row. Port names are compared with case.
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
    void isValid_data()
    {
        QTest::addColumn<SerialPortConfig>("cfg");
        QTest::addColumn<bool>("valid");
        // The two valid rows cover plain settings and the outermost codes; each later row breaks a
        // single rule.
        QTest::newRow("complete") << make("COM3", 9600, 8, 0, 1, 0) << true;
        QTest::newRow("upper codes") << make("COM3", 1, 5, 4, 3, 2) << true;
        QTest::newRow("no port") << make(QString(), 9600, 8, 0, 1, 0) << false;
        QTest::newRow("baud 0") << make("COM3", 0, 8, 0, 1, 0) << false;
        QTest::newRow("data bits 9") << make("COM3", 9600, 9, 0, 1, 0) << false;
        QTest::newRow("parity 5") << make("COM3", 9600, 8, 5, 1, 0) << false;
        QTest::newRow("stop bits 0") << make("COM3", 9600, 8, 0, 0, 0) << false;
        QTest::newRow("flow -1") << make("COM3", 9600, 8, 0, 1, -1) << false;
    }
    void isValid()
    {
        QFETCH(SerialPortConfig, cfg);
        QFETCH(bool, valid);
        QCOMPARE(cfg.isValid(), valid);
    }

    // A character is one start bit, the data bits, a parity bit unless parity is 0, and the stop
    // bits. 8N1 makes 1+8+1 = 10 bits, 7O2 makes 1+7+1+2 = 11. Stop code 3 means one and a half
    // bits, hence 10.5.
    void charTime_data()
    {
        QTest::addColumn<SerialPortConfig>("cfg");
        QTest::addColumn<double>("ms");
        QTest::newRow("9600 8N1") << make("p", 9600, 8, 0, 1, 0) << 10 * 1000.0 / 9600;
        QTest::newRow("9600 8E1") << make("p", 9600, 8, 1, 1, 0) << 11 * 1000.0 / 9600;
        QTest::newRow("9600 8N1.5") << make("p", 9600, 8, 0, 3, 0) << 10.5 * 1000.0 / 9600;
        QTest::newRow("9600 7O2") << make("p", 9600, 7, 2, 2, 0) << 11 * 1000.0 / 9600;
        // A rate of 0 gives 0 instead of a division by zero.
        QTest::newRow("baud 0") << make("p", 0, 8, 0, 1, 0) << 0.0;
    }
    void charTime()
    {
        QFETCH(SerialPortConfig, cfg);
        QFETCH(double, ms);
        // QCOMPARE allows doubles a tiny relative difference, but an expected 0.0 is matched only
        // by exactly zero.
        QCOMPARE(cfg.charTimeMs(), ms);
    }
    void charTimeRounded()
    {
        // 10000 / 9600 is 1.04166..., shown as 1.042; the parity bit makes it 11000 / 9600, shown
        // as 1.146.
        QCOMPARE(QString::number(make("p", 9600, 8, 0, 1, 0).charTimeMs(), 'f', 3), QStringLiteral("1.042"));
        QCOMPARE(QString::number(make("p", 9600, 8, 1, 1, 0).charTimeMs(), 'f', 3), QStringLiteral("1.146"));
    }

    // Parity codes 0 to 4 print as N, E, O, S and M, and stop code 3 as 1.5. Unknown codes print
    // as N and 1, so a display text does not prove that the configuration is valid.
    void displayString_data()
    {
        QTest::addColumn<SerialPortConfig>("cfg");
        QTest::addColumn<QString>("text");
        QTest::newRow("8N1") << make("COM3", 115200, 8, 0, 1, 0) << "COM3 @ 115200 8N1";
        QTest::newRow("odd 1.5") << make("COM3", 9600, 7, 2, 3, 0) << "COM3 @ 9600 7O1.5";
        QTest::newRow("even 2") << make("/dev/pts/4", 19200, 8, 1, 2, 0) << "/dev/pts/4 @ 19200 8E2";
        QTest::newRow("space, mark") << make("A", 1, 5, 3, 1, 0) << "A @ 1 5S1";
        QTest::newRow("mark") << make("A", 1, 6, 4, 1, 0) << "A @ 1 6M1";
        QTest::newRow("unknown codes") << make("A", 1, 8, 9, 7, 0) << "A @ 1 8N1";
    }
    void displayString()
    {
        QFETCH(SerialPortConfig, cfg);
        QFETCH(QString, text);
        QCOMPARE(cfg.displayString(), text);
    }

    void portAvailability()
    {
        int calls = 0;
        SerialPortEnumerator::install([&calls] {
            ++calls;
            return QList<SerialPortEntry>{{"ttyUSB0", {}, {}, {}}, {"COM3", {}, {}, {}}};
        });
        QVERIFY(!SerialPortConfig::isPortAvailable(QString()));
        // An empty name is answered without listing the ports.
        QCOMPARE(calls, 0);
        QVERIFY(SerialPortConfig::isPortAvailable("COM3"));
        QVERIFY(!SerialPortConfig::isPortAvailable("com3"));
        QVERIFY(!SerialPortConfig::isPortAvailable("COM4"));
        // Each of the three named lookups lists the ports anew; nothing is cached. The match is
        // case-sensitive, so "com3" does not find COM3.
        QCOMPARE(calls, 3);
        // The installed function refers to the local counter, so it must be replaced before this
        // method returns.
        SerialPortEnumerator::install({});
    }
};

// No widgets are used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestSerialPortConfig)
#include "tst_serialportconfig.moc"
