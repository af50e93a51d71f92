/*
 * Checks AppSettings, a single instance per process, against an INI file in a fresh temporary
 * folder for each case. keyTable ties stored keys to a getter and a default, and the table-driven
 * tests for defaults, loading and setters build on it. init points TARVEX_DATA_DIR at the folder
 * and then calls resetForTest, which makes the instance load the file again; tests use the same
 * call to stand in for a restart. SignalRecorder watches all signals of the class, so an
 * unexpected emission fails a test just as a missing one does. Recent files and number sources
 * live in the file alone, and the grey array reaches it through flushGreyArray.
 */
#include "settings/appsettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using Getter = std::function<QVariant(const AppSettings&)>;
using Action = std::function<void(AppSettings&)>;
// QTest columns hold their values in a QVariant, so both function types must be known as metatypes
// before addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(Action)

namespace {

// Wraps an expression on s in a Getter. The expression is evaluated anew on each call, so a getter
// fetched before a change or a reset reads the value that holds afterwards.
#define GET(expr) Getter([](const AppSettings& s) { return QVariant(expr); })

// A serial config is compared as compact JSON text. QJsonObject keeps its keys sorted, so equal
// configs give equal text that can be matched against a literal.
QString serialJson(const SerialPortConfig& cfg)
{
    return QString::fromUtf8(QJsonDocument(cfg.toJson()).toJson(QJsonDocument::Compact));
}

// The keys stand in alphabetical order because that is how QJsonObject writes them. A further
// field in the JSON of SerialPortConfig would change this text and the similar literals in the
// load and setter tables.
const QString kDefaultSerialJson = QStringLiteral(
    "{\"baudRate\":115200,\"dataBits\":8,\"flowControl\":0,\"parity\":0,\"portName\":\"\",\"stopBits\":1}");

// One row of the table: the key in group/name form, the way to read its value from AppSettings,
// and the value expected when the file does not hold the key. Keys must be unique, since getterFor
// returns the first match.
struct KeySpec
{
    QString key;
    Getter get;
    QVariant defaultValue;
};

// Every key held in memory, its getter and its default.
const std::vector<KeySpec>& keyTable()
{
    // Built on first use and then shared by reference. Each key listed here must also appear in
    // the file after the first save, as firstChangeWritesEveryScalarKey checks. That is why recent
    // files, number sources and the grey array have no row: a plain save does not write them.
    static const std::vector<KeySpec> table = {
        {"ui/language", GET(s.uiLanguage()), QStringLiteral("auto")},
        {"ui/lockUiDuringMark", GET(s.lockUiDuringMark()), false},
        {"ui/freezeUiDuringMark", GET(s.freezeUiDuringMark()), true},
        {"ui/showDebugPanel", GET(s.showDebugPanel()), false},
        {"ui/keyNudgeStepMM", GET(s.keyNudgeStepMM()), 0.1},
        {"rpc/allowFullTest", GET(s.allowRpcFullTest()), false},
        {"geometry/circleSegments", GET(s.circleSegments()), 128},
        {"geometry/markAreaWidth", GET(s.markAreaWidth()), 100.0},
        {"geometry/markAreaHeight", GET(s.markAreaHeight()), 100.0},
        {"geometry/galvoSwapXY", GET(s.galvoSwapXY()), false},
        {"geometry/galvoRotationDeg", GET(s.galvoRotationDeg()), 0},
        {"path/minSegmentMM", GET(s.pathMinSegmentMM()), 0.01},
        {"path/segmentCutFactor", GET(s.pathSegmentCutFactor()), 2.0},
        {"path/mergeMaxAngleDeg", GET(s.pathMergeMaxAngleDeg()), 15.0},
        {"path/mergeCriterion", GET(s.mergeCriterion()), 0},
        {"path/sagittaToleranceMM", GET(s.sagittaToleranceMM()), 0.01},
        {"path/precisionEnabled", GET(s.pathPrecisionEnabled()), true},
        {"path/minSegmentFromSpeed", GET(s.pathMinSegmentFromSpeed()), false},
        {"path/cornerDelayEnabled", GET(s.cornerDelayEnabled()), true},
        {"path/cornerDelayThresholdDeg", GET(s.cornerDelayThresholdDeg()), 30.0},
        {"path/simpleMarkMode", GET(s.simpleMarkMode()), false},
        {"path/markByObjectOrder", GET(s.markByObjectOrder()), false},
        {"path/geometryCacheDebounceMs", GET(s.geometryCacheDebounceMs()), 200},
        {"path/weldToleranceMM", GET(s.weldToleranceMM()), 0.05},
        {"path/cropIntersectionToleranceMM", GET(s.cropIntersectionToleranceMM()), 0.01},
        {"galvo/cdn", GET(int(s.galvoCdn())), 4},
        {"galvo/syncs", GET(s.galvoSyncs()), 14},
        {"galvo/parkX", GET(s.parkPointX()), 0.0},
        {"galvo/parkY", GET(s.parkPointY()), 0.0},
        {"galvo/parkSpeed", GET(s.parkSpeed()), 2000.0},
        {"galvo/preheatUs", GET(s.preheatUs()), 280},
        {"galvo/preheatRevU8", GET(int(s.preheatRevU8())), 5},
        {"galvo/redPreviewSpeed", GET(s.redPreviewSpeed()), 5000.0},
        {"galvo/redGuideAdjustPosition", GET(s.redGuideAdjustPosition()), false},
        {"galvo/redGuideNudgeStepMM", GET(s.redGuideNudgeStepMM()), 0.1},
        {"network/localBindIp", GET(s.localBindIp()), QString()},
        {"network/controllerIp", GET(s.controllerIp()), QStringLiteral("192.168.0.108")},
        {"network/controllerPort", GET(int(s.controllerPort())), 8888},
        {"network/rpcListenIp", GET(s.rpcListenIp()), QStringLiteral("127.0.0.1")},
        {"network/rpcListenPort", GET(int(s.rpcListenPort())), 19999},
        {"laser/type", GET(s.laserType()), 0},
        {"laser/custom/LASER_TYPE", GET(int(s.laserCustomCfg().LASER_TYPE)), 32768},
        {"laser/custom/auto_latche", GET(int(s.laserCustomCfg().auto_latche)), 1},
        {"laser/custom/da_a_ena", GET(int(s.laserCustomCfg().da_a_ena)), 1},
        {"laser/custom/da_b_ena", GET(int(s.laserCustomCfg().da_b_ena)), 0},
        {"laser/custom/type_d1_ena", GET(int(s.laserCustomCfg().type_d1_ena)), 1},
        {"laser/custom/type_e1_ena", GET(int(s.laserCustomCfg().type_e1_ena)), 0},
        {"laser/custom/com_loop_back", GET(int(s.laserCustomCfg().com_loop_back)), 0},
        {"laser/custom/q_pole", GET(int(s.laserCustomCfg().q_pole)), 0},
        {"laser/custom/laser_sw_by_q_prr", GET(int(s.laserCustomCfg().laser_sw_by_q_prr)), 1},
        {"laser/custom/laser_sw_by_em_pa", GET(int(s.laserCustomCfg().laser_sw_by_em_pa)), 0},
        {"laser/custom/online_delay_us", GET(int(s.laserCustomCfg().online_delay_us)), 1000},
        {"laser/greyCurveFile", GET(s.greyCurveFilePath()), QString()},
        {"laser/greyCurvePointCount", GET(s.greyCurvePointCount()), 16},
        {"io/markStartInputPort", GET(s.markStartInputPort()), -1},
        {"io/markStartInputPolarity", GET(s.markStartInputPolarity()), 0},
        {"io/markStartDebounceMs", GET(s.markStartDebounceMs()), 50},
        {"io/markAbortInputPort", GET(s.markAbortInputPort()), -1},
        {"io/markAbortInputPolarity", GET(s.markAbortInputPolarity()), 0},
        {"io/markAbortDebounceMs", GET(s.markAbortDebounceMs()), 50},
        {"io/flyMarkInputPort", GET(s.flyMarkInputPort()), -1},
        {"io/flyMarkInputPolarity", GET(s.flyMarkInputPolarity()), 0},
        {"serial/laserMonitor", GET(serialJson(s.laserMonitorSerial())), kDefaultSerialJson},
        {"serial/general", GET(serialJson(s.generalSerial())), kDefaultSerialJson},
        {"draw/polygonSides", GET(s.polygonSides()), 6},
        {"draw/bezierLodSegments", GET(s.bezierLodSegments()), 16},
    };
    return table;
}

Getter getterFor(const QString& key)
{
    for (const KeySpec& spec : keyTable()) {
        if (spec.key == key)
            return spec.get;
    }
    // Ends the whole run, so a misspelt key in a data row is noticed and does not lead to a call
    // through an empty function.
    qFatal("no getter for key %s", qPrintable(key));
    return {};
}

// One spy per signal of AppSettings, so a test sees every signal that fired.
class SignalRecorder
{
public:
    // The loop starts at methodOffset(), which leaves out the signals inherited from QObject.
    // Spies are stored by name alone, so signals sharing a name would share one entry and the last
    // one found would stay.
    explicit SignalRecorder(AppSettings* settings)
    {
        const QMetaObject* mo = settings->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies[QString::fromLatin1(method.name())] =
                    std::make_unique<QSignalSpy>(settings, method);
        }
    }

    int signalCount() const { return int(m_spies.size()); }

    // Name and count of every signal that fired.
    QMap<QString, int> fired() const
    {
        // Silent signals are left out, so an empty map means that nothing fired. Comparing the map
        // with an expected one checks missing, extra and repeated signals in a single step.
        QMap<QString, int> result;
        for (const auto& [name, spy] : m_spies) {
            if (spy->count() > 0)
                result.insert(name, int(spy->count()));
        }
        return result;
    }

    // at() throws for a name that is no signal of the class. The setter test therefore compares
    // fired() first and fetches the spy afterwards.
    QSignalSpy& spy(const QString& name) { return *m_spies.at(name); }

    // Resets the counts but keeps the connections, so one recorder can check a first call and then
    // a repeated one.
    void clear()
    {
        for (auto& entry : m_spies)
            entry.second->clear();
    }

private:
    // QSignalSpy cannot be copied or moved, so the map holds pointers. Recording starts with the
    // recorder's construction, which is why tests create it after the calls that prepare their
    // state.
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

// Compares a signal argument by value, across the integer widths signals use.
bool sameArgument(const QVariant& actual, const QVariant& expected)
{
    if (expected.typeId() == QMetaType::QString)
        return actual.toString() == expected.toString();
    if (expected.typeId() == QMetaType::Bool)
        return actual.toBool() == expected.toBool();
    // Numbers are compared as double: a 16-bit 19999 from a signal and an int 19999 from the table
    // both become 19999.0. Integers of up to 32 bits are exact in a double, so no difference is
    // lost.
    return actual.toDouble() == expected.toDouble();
}

} // namespace

// The settings object outlives the single case, so isolation comes from init and cleanup, which Qt
// Test runs around each case and each data row. A test may leave the file and the values in
// whatever state it likes.
class TestAppSettings : public QObject
{
    Q_OBJECT

private:
    AppSettings* settings() { return AppSettings::instance(); }

    // init starts with an empty folder, so the existence of the file tells whether anything has
    // been saved since.
    bool configExists() const { return QFileInfo::exists(AppSettings::configFilePath()); }

    // Writes an INI file by hand, group by group, and loads it.
    void loadIni(const QList<QPair<QString, QString>>& entries)
    {
        // Entries are gathered by group first, so a section header is written once even if keys of
        // different groups are mixed.
        QMap<QString, QStringList> groups;
        for (const auto& [key, value] : entries) {
            // The first slash separates section and name; further ones become backslashes, which
            // is how QSettings stores nested groups. For example laser/custom/LASER_TYPE becomes
            // custom\LASER_TYPE under [laser].
            const int slash = key.indexOf(QLatin1Char('/'));
            QString name = key.mid(slash + 1);
            name.replace(QLatin1Char('/'), QLatin1Char('\\'));
            // The value goes into the file unchanged, so a caller has to supply any quotes and
            // escapes the INI format needs.
            groups[key.left(slash)].append(name + QLatin1Char('=') + value);
        }
        QString text;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            text += QLatin1Char('[') + it.key() + QStringLiteral("]\n") + it.value().join('\n') + '\n';
        QFile file(AppSettings::configFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // The file must be closed, and with that flushed, before the reset loads it.
        settings()->resetForTest();
    }

    // QSettings treats a line starting with a semicolon as a comment and does not carry it over
    // when it rewrites the file. The marker therefore shows whether a save took place, even one
    // that stored the same values.
    bool appendMarker() const
    {
        QFile file(AppSettings::configFilePath());
        if (!file.open(QIODevice::Append))
            return false;
        file.write("\n; untouched\n");
        return true;
    }

    // Gives false for an unreadable file too, so a missing marker means a rewrite just in tests
    // where appendMarker succeeded first.
    bool hasMarker() const
    {
        QFile file(AppSettings::configFilePath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("; untouched");
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The folder has to be set before the reset, because the reset loads the file the current
        // path leads to. In the other order it would not start from the new, empty folder.
        qputenv("TARVEX_DATA_DIR", m_dir->path().toUtf8());
        settings()->resetForTest();
    }

    void cleanup() { m_dir.reset(); }

    void declaresThirtySixSignals()
    {
        SignalRecorder recorder(settings());
        // Counts distinct signal names. Adding or removing a signal in AppSettings means changing
        // this number, and a new signal also needs a row in setters_data to be checked.
        QCOMPARE(recorder.signalCount(), 36);
    }

    void defaultsWithoutFile_data()
    {
        QTest::addColumn<Getter>("get");
        QTest::addColumn<QVariant>("expected");
        for (const KeySpec& spec : keyTable())
            QTest::newRow(qPrintable(spec.key)) << spec.get << spec.defaultValue;
    }

    void defaultsWithoutFile()
    {
        QFETCH(Getter, get);
        QFETCH(QVariant, expected);
        QCOMPARE(get(*settings()), expected);
        // Loading and reading defaults must not create the file.
        QVERIFY(!configExists());
    }

    // Text as someone could write it into the file, and the value the getter must give after
    // loading. Depending on the key, a bad value is wrapped to the width of its field, clamped to
    // the nearest limit, or replaced by a fixed value. The setter for the same key may follow
    // another rule.
    void loadRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char* name, const char* key, const char* stored, const QVariant& v) {
            QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(stored) << v;
        };
        // 70000 is 65536 + 4464, so its low 16 bits are 4464. The value wraps and is not clamped
        // to 65535; a port of 65536 ends up as 0 in the same way.
        row("cdn low 16 bits", "galvo/cdn", "70000", 4464);
        row("controllerPort low 16 bits", "network/controllerPort", "70000", 4464);
        row("rpcListenPort wraps to 0", "network/rpcListenPort", "65536", 0);
        // 300 - 256 = 44.
        row("preheatRevU8 low 8 bits", "galvo/preheatRevU8", "300", 44);
        // The two ends differ on loading: a width below 0.1 falls back to 100, while one above
        // 2000 is clamped to 2000. The setter clamps at both ends and turns the same 0.05 into
        // 0.1.
        row("mark width below 0.1 is 100", "geometry/markAreaWidth", "0.05", 100.0);
        row("mark width above 2000 is 2000", "geometry/markAreaWidth", "5000", 2000.0);
        row("mark width at 0.1 stays", "geometry/markAreaWidth", "0.1", 0.1);
        row("mark width text is 100", "geometry/markAreaWidth", "abc", 100.0);
        row("mark height below 0.1 is 100", "geometry/markAreaHeight", "0.05", 100.0);
        row("rotation 270 stays", "geometry/galvoRotationDeg", "270", 270);
        // Loading does not reduce an angle to one turn, so -90 and 450 both become 0.
        // setGalvoRotationDeg turns the same two numbers into 270 and 90.
        row("rotation -90 is not reduced", "geometry/galvoRotationDeg", "-90", 0);
        row("rotation 450 is 0", "geometry/galvoRotationDeg", "450", 0);
        row("rotation 45 is 0", "geometry/galvoRotationDeg", "45", 0);
        row("syncs 0 is 1", "galvo/syncs", "0", 1);
        // Text that is no number ends at the lower limit of 1, just as 0 does, and not at the
        // default of 14.
        row("syncs text is 1", "galvo/syncs", "abc", 1);
        row("syncs 101 is 100", "galvo/syncs", "101", 100);
        row("syncs 100 stays", "galvo/syncs", "100", 100);
        row("keyNudge low", "ui/keyNudgeStepMM", "0", 0.001);
        row("keyNudge high", "ui/keyNudgeStepMM", "20", 10.0);
        row("circleSegments high", "geometry/circleSegments", "5000", 4096);
        row("circleSegments low", "geometry/circleSegments", "-3", 0);
        row("minSegment high", "path/minSegmentMM", "1", 0.5);
        row("minSegment low", "path/minSegmentMM", "-1", 0.0);
        row("cutFactor low", "path/segmentCutFactor", "0", 1.0);
        row("cutFactor high", "path/segmentCutFactor", "9", 5.0);
        row("mergeAngle high", "path/mergeMaxAngleDeg", "100", 90.0);
        row("mergeCriterion high", "path/mergeCriterion", "2", 1);
        row("mergeCriterion low", "path/mergeCriterion", "-1", 0);
        row("sagitta high", "path/sagittaToleranceMM", "0.6", 0.5);
        row("cornerThreshold high", "path/cornerDelayThresholdDeg", "200", 180.0);
        row("debounce high", "path/geometryCacheDebounceMs", "5000", 1000);
        row("debounce low", "path/geometryCacheDebounceMs", "-1", 0);
        row("weld low", "path/weldToleranceMM", "0", 0.001);
        row("weld high", "path/weldToleranceMM", "2", 1.0);
        row("crop low", "path/cropIntersectionToleranceMM", "0.0001", 0.001);
        row("crop high", "path/cropIntersectionToleranceMM", "1", 0.5);
        row("parkX high", "galvo/parkX", "3000", 2000.0);
        row("parkY low", "galvo/parkY", "-3000", -2000.0);
        row("parkSpeed low", "galvo/parkSpeed", "50", 100.0);
        row("parkSpeed high", "galvo/parkSpeed", "30000", 20000.0);
        row("preheatUs high", "galvo/preheatUs", "2000", 1000);
        row("preheatUs low", "galvo/preheatUs", "-5", 0);
        row("redPreview low", "galvo/redPreviewSpeed", "0", 0.001);
        row("redPreview high", "galvo/redPreviewSpeed", "300000", 200000.0);
        row("redNudge low", "galvo/redGuideNudgeStepMM", "0", 0.001);
        row("redNudge high", "galvo/redGuideNudgeStepMM", "11", 10.0);
        row("greyPoints 1 is 2", "laser/greyCurvePointCount", "1", 2);
        row("greyPoints 40 is 33", "laser/greyCurvePointCount", "40", 33);
        row("greyPoints 33 stays", "laser/greyCurvePointCount", "33", 33);
        // Ports run from 0 to 23 and -1 stands for none. A number outside the range becomes none
        // and not the nearest port, so 24 does not end up listening to input 23.
        row("start port 24 is none", "io/markStartInputPort", "24", -1);
        row("start port -2 is none", "io/markStartInputPort", "-2", -1);
        row("start port 23 stays", "io/markStartInputPort", "23", 23);
        row("abort port 30 is none", "io/markAbortInputPort", "30", -1);
        row("fly port 24 is none", "io/flyMarkInputPort", "24", -1);
        row("fly port 0 stays", "io/flyMarkInputPort", "0", 0);
        // Polarity is 0 or 1, and other numbers load as 0. This is not a clamp: 5 gives 0 and not
        // 1.
        row("start polarity 2 is 0", "io/markStartInputPolarity", "2", 0);
        row("start polarity 1 stays", "io/markStartInputPolarity", "1", 1);
        row("abort polarity -1 is 0", "io/markAbortInputPolarity", "-1", 0);
        row("fly polarity 5 is 0", "io/flyMarkInputPolarity", "5", 0);
        row("start debounce low", "io/markStartDebounceMs", "5", 10);
        row("start debounce high", "io/markStartDebounceMs", "5000", 2000);
        row("abort debounce low", "io/markAbortDebounceMs", "1", 10);
        // A type is kept if bit 15, worth 32768, is set. 5 lacks it and becomes 32768, while 32775
        // is 32768 + 7 and stays. 98311 is 65536 + 32775, so cutting it to 16 bits leaves 32775,
        // which has the bit.
        row("laser type without bit 15", "laser/custom/LASER_TYPE", "5", 32768);
        row("laser type with bit 15", "laser/custom/LASER_TYPE", "32775", 32775);
        row("laser type low 16 bits", "laser/custom/LASER_TYPE", "98311", 32775);
        // This 16-bit field is clamped where the ports above wrap: 70000 gives 65535, not 4464.
        row("online delay high", "laser/custom/online_delay_us", "70000", 65535);
        row("online delay low", "laser/custom/online_delay_us", "-5", 0);
        // The switches of the custom record are written as true or false in the file but are
        // integer fields in memory, hence 0 and 1.
        row("custom switch off", "laser/custom/auto_latche", "false", 0);
        row("custom switch on", "laser/custom/da_b_ena", "true", 1);
        row("polygon sides low", "draw/polygonSides", "2", 3);
        row("polygon sides high", "draw/polygonSides", "2000", 1024);
        row("bezier segments low", "draw/bezierLodSegments", "1", 4);
        row("bezier segments high", "draw/bezierLodSegments", "500", 128);
        row("laser type any int", "laser/type", "-7", -7);
        row("bool text", "geometry/galvoSwapXY", "true", true);
        row("controller ip", "network/controllerIp", "10.0.0.1", QStringLiteral("10.0.0.1"));
        // Text that does not parse as JSON gives the default config as a whole.
        row("serial broken json", "serial/general", "{broken", kDefaultSerialJson);
        // The value is quoted and its inner quotes are escaped, because QSettings would split
        // unquoted text at the commas. Fields are corrected one by one: baud rate 0 becomes 115200
        // and 9 data bits become 8, while the port name is kept.
        row("serial corrected", "serial/laserMonitor",
            "\"{\\\"portName\\\":\\\"ttyS1\\\",\\\"baudRate\\\":0,\\\"dataBits\\\":9}\"",
            QStringLiteral("{\"baudRate\":115200,\"dataBits\":8,\"flowControl\":0,\"parity\":0,"
                           "\"portName\":\"ttyS1\",\"stopBits\":1}"));
    }

    void loadRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        loadIni({{key, stored}});
        QCOMPARE(getterFor(key)(*settings()), expected);
    }

    // A row holds the call, the key to read back, the value expected there, whether the call
    // writes the file, and the signal with its arguments. Writing and signalling are separate: the
    // language and the grey curve file, for instance, are saved without a signal. In rows that
    // change nothing, the given value equals the default once it has been corrected or compared.
    void setters_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QVariantList>("args");
        auto row = [](const char* name, Action action, const char* key, const QVariant& expected,
                      bool changes, const char* signal, const QVariantList& args = {}) {
            QTest::newRow(name) << action << QString::fromLatin1(key) << expected << changes
                                << QString::fromLatin1(signal) << args;
        };
        const char* none = "";

        row("uiLanguage", [](AppSettings& s) { s.setUiLanguage("en_US"); }, "ui/language",
            QStringLiteral("en_US"), true, none);
        // The text is stored as given, blanks included; the setter does not tidy it.
        row("uiLanguage unnormalised", [](AppSettings& s) { s.setUiLanguage(" zh "); },
            "ui/language", QStringLiteral(" zh "), true, none);
        row("lockUi", [](AppSettings& s) { s.setLockUiDuringMark(true); }, "ui/lockUiDuringMark",
            true, true, "lockUiDuringMarkChanged", {true});
        row("freezeUi", [](AppSettings& s) { s.setFreezeUiDuringMark(false); },
            "ui/freezeUiDuringMark", false, true, "freezeUiDuringMarkChanged", {false});
        row("freezeUi unchanged", [](AppSettings& s) { s.setFreezeUiDuringMark(true); },
            "ui/freezeUiDuringMark", true, false, none);
        row("debugPanel", [](AppSettings& s) { s.setShowDebugPanel(true); }, "ui/showDebugPanel",
            true, true, "showDebugPanelChanged", {true});
        row("keyNudge high", [](AppSettings& s) { s.setKeyNudgeStepMM(20); }, "ui/keyNudgeStepMM",
            10.0, true, "keyNudgeStepChanged", {10.0});
        row("keyNudge low", [](AppSettings& s) { s.setKeyNudgeStepMM(0); }, "ui/keyNudgeStepMM",
            0.001, true, "keyNudgeStepChanged", {0.001});
        row("rpcFullTest", [](AppSettings& s) { s.setAllowRpcFullTest(true); },
            "rpc/allowFullTest", true, true, "allowRpcFullTestChanged", {true});
        row("circleSegments high", [](AppSettings& s) { s.setCircleSegments(5000); },
            "geometry/circleSegments", 4096, true, "circleSegmentsChanged", {4096});
        row("circleSegments low", [](AppSettings& s) { s.setCircleSegments(-1); },
            "geometry/circleSegments", 0, true, "circleSegmentsChanged", {0});
        // Width and height share one signal that carries both current values, so a change of the
        // width alone still sends the height of 100.
        row("markAreaWidth low", [](AppSettings& s) { s.setMarkAreaWidth(0.05); },
            "geometry/markAreaWidth", 0.1, true, "markAreaSizeChanged", {0.1, 100.0});
        row("markAreaHeight high", [](AppSettings& s) { s.setMarkAreaHeight(3000); },
            "geometry/markAreaHeight", 2000.0, true, "markAreaSizeChanged", {100.0, 2000.0});
        // The same call has two rows because a row reads back one key: the width of 150 here and,
        // below, the height of 0 raised to 0.1. Both values change in one call, yet a single
        // signal is expected.
        row("markAreaSize width", [](AppSettings& s) { s.setMarkAreaSize(150, 0); },
            "geometry/markAreaWidth", 150.0, true, "markAreaSizeChanged", {150.0, 0.1});
        row("markAreaSize height", [](AppSettings& s) { s.setMarkAreaSize(150, 0); },
            "geometry/markAreaHeight", 0.1, true, "markAreaSizeChanged", {150.0, 0.1});
        // The widths differ by one part in 10 to the 13th. The setter must take them as equal, so
        // it neither writes nor signals; the same holds for the park speed row with 1e-10.
        row("markAreaSize fuzzy equal", [](AppSettings& s) { s.setMarkAreaSize(100 + 1e-11, 100); },
            "geometry/markAreaWidth", 100.0, false, none);
        row("swapXY", [](AppSettings& s) { s.setGalvoSwapXY(true); }, "geometry/galvoSwapXY", true,
            true, "galvoSwapXYChanged", {true});
        // The setter brings whole quarter turns into one turn: -90 + 360 = 270, 450 - 360 = 90,
        // -270 + 360 = 90. An angle of 45 becomes 0, which is the default, so that row counts as
        // no change.
        row("rotation -90", [](AppSettings& s) { s.setGalvoRotationDeg(-90); },
            "geometry/galvoRotationDeg", 270, true, "galvoRotationDegChanged", {270});
        row("rotation 450", [](AppSettings& s) { s.setGalvoRotationDeg(450); },
            "geometry/galvoRotationDeg", 90, true, "galvoRotationDegChanged", {90});
        row("rotation -270", [](AppSettings& s) { s.setGalvoRotationDeg(-270); },
            "geometry/galvoRotationDeg", 90, true, "galvoRotationDegChanged", {90});
        row("rotation 45", [](AppSettings& s) { s.setGalvoRotationDeg(45); },
            "geometry/galvoRotationDeg", 0, false, none);
        // The settings that signal pathPrecisionChanged send no arguments, so a listener has to
        // fetch the new values through the getters.
        row("minSegment", [](AppSettings& s) { s.setPathMinSegmentMM(1); }, "path/minSegmentMM",
            0.5, true, "pathPrecisionChanged");
        row("cutFactor", [](AppSettings& s) { s.setPathSegmentCutFactor(0); },
            "path/segmentCutFactor", 1.0, true, "pathPrecisionChanged");
        row("mergeAngle", [](AppSettings& s) { s.setPathMergeMaxAngleDeg(100); },
            "path/mergeMaxAngleDeg", 90.0, true, "pathPrecisionChanged");
        row("mergeCriterion", [](AppSettings& s) { s.setMergeCriterion(5); },
            "path/mergeCriterion", 1, true, "pathPrecisionChanged");
        row("sagitta", [](AppSettings& s) { s.setSagittaToleranceMM(0.2); },
            "path/sagittaToleranceMM", 0.2, true, "pathPrecisionChanged");
        row("minSegmentFromSpeed", [](AppSettings& s) { s.setPathMinSegmentFromSpeed(true); },
            "path/minSegmentFromSpeed", true, true, "pathPrecisionChanged");
        row("precisionEnabled", [](AppSettings& s) { s.setPathPrecisionEnabled(false); },
            "path/precisionEnabled", false, true, "pathPrecisionEnableChanged");
        row("cornerDelay", [](AppSettings& s) { s.setCornerDelayEnabled(false); },
            "path/cornerDelayEnabled", false, true, "cornerDelayFilterChanged");
        row("cornerThreshold", [](AppSettings& s) { s.setCornerDelayThresholdDeg(270); },
            "path/cornerDelayThresholdDeg", 180.0, true, "cornerDelayFilterChanged");
        row("simpleMark", [](AppSettings& s) { s.setSimpleMarkMode(true); }, "path/simpleMarkMode",
            true, true, "simpleMarkModeChanged", {true});
        row("objectOrder", [](AppSettings& s) { s.setMarkByObjectOrder(true); },
            "path/markByObjectOrder", true, true, "markByObjectOrderChanged", {true});
        // Saved but not signalled, so code that uses this delay has to read it again to notice a
        // change.
        row("geometryDebounce", [](AppSettings& s) { s.setGeometryCacheDebounceMs(5000); },
            "path/geometryCacheDebounceMs", 1000, true, none);
        row("weld", [](AppSettings& s) { s.setWeldToleranceMM(0); }, "path/weldToleranceMM", 0.001,
            true, "weldToleranceChanged", {0.001});
        row("crop", [](AppSettings& s) { s.setCropIntersectionToleranceMM(2); },
            "path/cropIntersectionToleranceMM", 0.5, true, "cropIntersectionToleranceChanged",
            {0.5});
        row("cdn", [](AppSettings& s) { s.setGalvoCdn(70); }, "galvo/cdn", 70, true,
            "galvoCdnChanged", {70});
        row("syncs 0", [](AppSettings& s) { s.setGalvoSyncs(0); }, "galvo/syncs", 1, true,
            "galvoSyncsChanged", {1});
        row("syncs 101", [](AppSettings& s) { s.setGalvoSyncs(101); }, "galvo/syncs", 100, true,
            "galvoSyncsChanged", {100});
        row("parkX clamped", [](AppSettings& s) { s.setParkPointX(3000); }, "galvo/parkX", 2000.0,
            true, "parkPointChanged", {2000.0, 0.0});
        row("parkY", [](AppSettings& s) { s.setParkPointY(-5); }, "galvo/parkY", -5.0, true,
            "parkPointChanged", {0.0, -5.0});
        // Both coordinates change with one signal. The row reads back parkY, and the signal's
        // arguments cover parkX.
        row("parkPoint", [](AppSettings& s) { s.setParkPoint(1, 2); }, "galvo/parkY", 2.0, true,
            "parkPointChanged", {1.0, 2.0});
        row("parkSpeed low", [](AppSettings& s) { s.setParkSpeed(50); }, "galvo/parkSpeed", 100.0,
            true, "parkSpeedChanged", {100.0});
        row("parkSpeed fuzzy equal", [](AppSettings& s) { s.setParkSpeed(2000 + 1e-10); },
            "galvo/parkSpeed", 2000.0, false, none);
        row("preheatUs", [](AppSettings& s) { s.setPreheatUs(2000); }, "galvo/preheatUs", 1000,
            true, "preheatUsChanged", {1000});
        row("preheatRev", [](AppSettings& s) { s.setPreheatRevU8(200); }, "galvo/preheatRevU8", 200,
            true, "preheatRevU8Changed", {200});
        row("redPreview", [](AppSettings& s) { s.setRedPreviewSpeed(0); },
            "galvo/redPreviewSpeed", 0.001, true, "redPreviewSpeedChanged", {0.001});
        row("redAdjust", [](AppSettings& s) { s.setRedGuideAdjustPosition(true); },
            "galvo/redGuideAdjustPosition", true, true, "redGuideAdjustPositionChanged", {true});
        row("redNudge", [](AppSettings& s) { s.setRedGuideNudgeStepMM(11); },
            "galvo/redGuideNudgeStepMM", 10.0, true, "redGuideNudgeStepChanged", {10.0});
        row("localBindIp", [](AppSettings& s) { s.setLocalBindIp("192.168.0.5"); },
            "network/localBindIp", QStringLiteral("192.168.0.5"), true, "networkSettingsChanged");
        // The trailing blank is the sole difference from the default, and it counts as a change:
        // addresses are compared as exact text.
        row("controllerIp trailing blank",
            [](AppSettings& s) { s.setControllerIp("192.168.0.108 "); }, "network/controllerIp",
            QStringLiteral("192.168.0.108 "), true, "networkSettingsChanged");
        row("controllerPort", [](AppSettings& s) { s.setControllerPort(9000); },
            "network/controllerPort", 9000, true, "networkSettingsChanged");
        // The signal carries address and port together, so a change of the address sends the
        // unchanged port of 19999 along.
        row("rpcListenIp", [](AppSettings& s) { s.setRpcListenIp("0.0.0.0"); },
            "network/rpcListenIp", QStringLiteral("0.0.0.0"), true, "rpcSettingsChanged",
            {QStringLiteral("0.0.0.0"), 19999});
        row("rpcListenPort", [](AppSettings& s) { s.setRpcListenPort(20000); },
            "network/rpcListenPort", 20000, true, "rpcSettingsChanged",
            {QStringLiteral("127.0.0.1"), 20000});
        row("laserType any int", [](AppSettings& s) { s.setLaserType(-7); }, "laser/type", -7,
            true, "laserTypeChanged", {-7});
        row("greyCurveFile", [](AppSettings& s) { s.setGreyCurveFilePath("/x/curve.gry"); },
            "laser/greyCurveFile", QStringLiteral("/x/curve.gry"), true, none);
        row("greyPoints 1", [](AppSettings& s) { s.setGreyCurvePointCount(1); },
            "laser/greyCurvePointCount", 2, true, none);
        row("greyPoints 40", [](AppSettings& s) { s.setGreyCurvePointCount(40); },
            "laser/greyCurvePointCount", 33, true, none);
        row("start port 23", [](AppSettings& s) { s.setMarkStartInputPort(23); },
            "io/markStartInputPort", 23, true, "ioTriggerSettingsChanged");
        // 24 is corrected to -1 before the comparison. -1 is already the value, so nothing is
        // written or signalled.
        row("start port 24", [](AppSettings& s) { s.setMarkStartInputPort(24); },
            "io/markStartInputPort", -1, false, none);
        row("start port -2", [](AppSettings& s) { s.setMarkStartInputPort(-2); },
            "io/markStartInputPort", -1, false, none);
        row("start polarity", [](AppSettings& s) { s.setMarkStartInputPolarity(1); },
            "io/markStartInputPolarity", 1, true, "ioTriggerSettingsChanged");
        row("start debounce 5", [](AppSettings& s) { s.setMarkStartDebounceMs(5); },
            "io/markStartDebounceMs", 10, true, "ioTriggerSettingsChanged");
        row("start debounce 5000", [](AppSettings& s) { s.setMarkStartDebounceMs(5000); },
            "io/markStartDebounceMs", 2000, true, "ioTriggerSettingsChanged");
        row("abort port", [](AppSettings& s) { s.setMarkAbortInputPort(5); },
            "io/markAbortInputPort", 5, true, "ioTriggerSettingsChanged");
        // 2 is corrected to 0, the current value, and so changes nothing.
        row("abort polarity 2", [](AppSettings& s) { s.setMarkAbortInputPolarity(2); },
            "io/markAbortInputPolarity", 0, false, none);
        row("abort polarity 1", [](AppSettings& s) { s.setMarkAbortInputPolarity(1); },
            "io/markAbortInputPolarity", 1, true, "ioTriggerSettingsChanged");
        row("abort debounce", [](AppSettings& s) { s.setMarkAbortDebounceMs(100); },
            "io/markAbortDebounceMs", 100, true, "ioTriggerSettingsChanged");
        row("fly port", [](AppSettings& s) { s.setFlyMarkInputPort(3); }, "io/flyMarkInputPort", 3,
            true, "ioTriggerSettingsChanged");
        row("fly polarity", [](AppSettings& s) { s.setFlyMarkInputPolarity(1); },
            "io/flyMarkInputPolarity", 1, true, "ioTriggerSettingsChanged");
        row("laser monitor serial",
            [](AppSettings& s) {
                SerialPortConfig cfg;
                cfg.portName = QStringLiteral("ttyUSB0");
                s.setLaserMonitorSerial(cfg);
            },
            "serial/laserMonitor",
            QStringLiteral("{\"baudRate\":115200,\"dataBits\":8,\"flowControl\":0,\"parity\":0,"
                           "\"portName\":\"ttyUSB0\",\"stopBits\":1}"),
            true, "laserMonitorSerialChanged");
        row("general serial default", [](AppSettings& s) { s.setGeneralSerial(SerialPortConfig()); },
            "serial/general", kDefaultSerialJson, false, none);
        row("general serial baud",
            [](AppSettings& s) {
                SerialPortConfig cfg;
                cfg.baudRate = 9600;
                s.setGeneralSerial(cfg);
            },
            "serial/general",
            QStringLiteral("{\"baudRate\":9600,\"dataBits\":8,\"flowControl\":0,\"parity\":0,"
                           "\"portName\":\"\",\"stopBits\":1}"),
            true, "generalSerialChanged");
        row("polygonSides low", [](AppSettings& s) { s.setPolygonSides(2); }, "draw/polygonSides",
            3, true, "polygonSidesChanged", {3});
        row("polygonSides high", [](AppSettings& s) { s.setPolygonSides(2000); },
            "draw/polygonSides", 1024, true, "polygonSidesChanged", {1024});
        row("bezier low", [](AppSettings& s) { s.setBezierLodSegments(1); },
            "draw/bezierLodSegments", 4, true, "bezierLodSegmentsChanged", {4});
        row("bezier high", [](AppSettings& s) { s.setBezierLodSegments(500); },
            "draw/bezierLodSegments", 128, true, "bezierLodSegmentsChanged", {128});
    }

    // One row per setter case: the stored value, exactly one signal (or none),
    // the value after a restart, and a repeated call that does nothing at all.
    void setters()
    {
        QFETCH(Action, action);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QFETCH(bool, changes);
        QFETCH(QString, signal);
        QFETCH(QVariantList, args);
        const Getter get = getterFor(key);

        SignalRecorder recorder(settings());
        action(*settings());
        QCOMPARE(get(*settings()), expected);

        QMap<QString, int> expectedFired;
        if (!signal.isEmpty())
            expectedFired.insert(signal, 1);
        // The whole map is compared, so a second signal from the same call fails the row, as does
        // one that fires twice.
        QCOMPARE(recorder.fired(), expectedFired);
        if (!signal.isEmpty()) {
            // Index 0 exists, because the comparison above has established exactly one emission.
            const QList<QVariant> actualArgs = recorder.spy(signal).at(0);
            QCOMPARE(actualArgs.size(), args.size());
            for (int i = 0; i < args.size(); ++i)
                QVERIFY2(sameArgument(actualArgs.at(i), args.at(i)),
                         qPrintable(QStringLiteral("argument %1: %2").arg(i).arg(actualArgs.at(i).toString())));
        }
        // There was no file when the row started, so its presence now shows whether this call
        // saved.
        QCOMPARE(configExists(), changes);

        // The reset drops the values in memory and loads the file, as a new start would. Rows that
        // wrote nothing have no file and come back to the default, which is their expected value.
        settings()->resetForTest();
        QCOMPARE(get(*settings()), expected);

        // The same call again neither writes nor signals.
        QFile::remove(AppSettings::configFilePath());
        // Forgets the first call and anything the reset may have emitted, so the counts below
        // belong to the repeated call.
        recorder.clear();
        action(*settings());
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));
        QVERIFY(!configExists());
    }

    // A single setter call saves the whole set held in memory, defaults included. A default
    // changed later in the code therefore has no effect where a file has already been saved.
    void firstChangeWritesEveryScalarKey()
    {
        settings()->setParkSpeed(300);
        QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
        const QStringList keys = s.allKeys();
        for (const KeySpec& spec : keyTable())
            QVERIFY2(keys.contains(spec.key), qPrintable(spec.key));
        // These three keys have writers of their own and must not appear as a by-product of
        // another save.
        QVERIFY(!keys.contains("laser/greyArray"));
        QVERIFY(!keys.contains("numbering/sources"));
        QVERIFY(!keys.contains("ui/recentFiles"));
    }

    // Recent files and number sources are kept in the file and not in memory. The save made by
    // setLaserType must therefore update keys within the existing file; rebuilding the file from
    // memory would lose both.
    void saveKeepsKeysOfOtherWriters()
    {
        settings()->setRecentFiles({QStringLiteral("/a.nuv")});
        settings()->setNumberSourceConfig("A", QJsonObject{{"type", "local"}});
        settings()->setLaserType(2);
        QCOMPARE(settings()->recentFiles(), QStringList{QStringLiteral("/a.nuv")});
        QCOMPARE(settings()->numberSourceConfig("A").value("type").toString(), QStringLiteral("local"));
    }

    // A type without bit 15 is corrected by the setter already, not just on the next load. 5
    // becomes 0x8000, so its low bits are dropped too, while the other fields of the record are
    // kept.
    void laserCustomCfgPlainTypeSurvivesRestart()
    {
        mc_laser_cfg_t cfg{};
        cfg.LASER_TYPE = 5;
        cfg.q_pole = 1;
        cfg.online_delay_us = 250;
        settings()->setLaserCustomCfg(cfg);
        QCOMPARE(int(settings()->laserCustomCfg().LASER_TYPE), 0x8000);
        settings()->resetForTest();
        QCOMPARE(int(settings()->laserCustomCfg().LASER_TYPE), 0x8000);
        QCOMPARE(int(settings()->laserCustomCfg().q_pole), 1);
        QCOMPARE(int(settings()->laserCustomCfg().online_delay_us), 250);
    }

    void laserCustomCfgKeepsWholeRecordInMemoryAndAlwaysWrites()
    {
        mc_laser_cfg_t cfg{};
        // Bit 15 is set here, so the type passes uncorrected. Otherwise the byte comparison below
        // would fail.
        cfg.LASER_TYPE = 0x8007;
        cfg.auto_latche = 0;
        cfg.da_b_ena = 1;
        cfg.reserved0 = 0x11;
        cfg.reserved1[17] = 0x22;
        SignalRecorder recorder(settings());
        settings()->setLaserCustomCfg(cfg);
        const mc_laser_cfg_t held = settings()->laserCustomCfg();
        // memcmp includes the reserved bytes, which were filled above to show that the record is
        // held in memory byte for byte.
        QCOMPARE(std::memcmp(&held, &cfg, sizeof cfg), 0);
        QVERIFY(configExists());

        // No comparison: the same record writes again, and nothing signals.
        QFile::remove(AppSettings::configFilePath());
        settings()->setLaserCustomCfg(cfg);
        QVERIFY(configExists());
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));

        // Only the named fields persist; the reserved bytes come back zero.
        settings()->resetForTest();
        const mc_laser_cfg_t loaded = settings()->laserCustomCfg();
        QCOMPARE(int(loaded.LASER_TYPE), 0x8007);
        QCOMPARE(int(loaded.auto_latche), 0);
        QCOMPARE(int(loaded.da_b_ena), 1);
        QCOMPARE(int(loaded.reserved0), 0);
        QCOMPARE(int(loaded.reserved1[17]), 0);
    }

    // Entry i is 255 - i, so the table runs from 255 down to 0. This built-in table does not count
    // as saved.
    void greyArrayDefaultsToDescendingTable()
    {
        const AppSettings::GreyArray a = settings()->greyArray();
        for (int i = 0; i < AppSettings::kGreyArraySize; ++i)
            QCOMPARE(int(a[size_t(i)]), 255 - i);
        QVERIFY(!settings()->hasSavedGreyArray());
    }

    void greyArraySetSignalsWithoutWritingAndFlushWrites()
    {
        AppSettings::GreyArray a{};
        // Halving the index gives 0, 0, 1, 1 and so on up to 127, a table clearly different from
        // the descending default.
        for (int i = 0; i < AppSettings::kGreyArraySize; ++i)
            a[size_t(i)] = quint8(i / 2);
        SignalRecorder recorder(settings());
        settings()->setGreyArray(a);
        settings()->setGreyArray(a);
        // Two calls with the same array give two signals: setGreyArray does not compare. It
        // changes memory and leaves the writing to flushGreyArray.
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"greyArrayChanged", 2}}));
        QVERIFY(!configExists());
        QVERIFY(settings()->greyArray() == a);

        // Another setter's save does not carry the array along.
        settings()->setParkSpeed(300);
        QVERIFY(!settings()->hasSavedGreyArray());

        recorder.clear();
        settings()->flushGreyArray();
        // Flushing changes no value, so it signals nothing.
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));
        QVERIFY(settings()->hasSavedGreyArray());
        QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
        // The array is stored as raw bytes, one per entry.
        QCOMPARE(s.value("laser/greyArray").toByteArray(),
                 QByteArray(reinterpret_cast<const char*>(a.data()), AppSettings::kGreyArraySize));

        settings()->resetForTest();
        QVERIFY(settings()->greyArray() == a);
    }

    void greyArrayFlushWritesOnlyWhenUnsaved()
    {
        AppSettings::GreyArray a{};
        a.fill(7);
        settings()->setGreyArray(a);
        settings()->flushGreyArray();
        QVERIFY(configExists());
        // The unsaved state is kept in memory, so deleting the file does not set it again. The
        // second flush has nothing to do and must not bring the file back.
        QFile::remove(AppSettings::configFilePath());
        settings()->flushGreyArray();
        QVERIFY(!configExists());
    }

    // Both numbers may be written in hex with a 0x prefix or in decimal: 0x1234 and 4660 are the
    // same. Text that does not fit falls back to the default for its own field alone. 0x10000
    // needs 17 bits, so the marker reverts while the 42 beside it is kept. In 12z the trailing
    // letter makes the whole text invalid.
    void cardAuthKeys_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("key1");
        QTest::addColumn<quint16>("expectedMarker");
        QTest::addColumn<quint64>("expectedKey1");
        const quint16 dm = CardAuth::kDefaultMarker;
        const quint64 dk = CardAuth::kDefaultKey1;
        QTest::newRow("missing") << QString() << QString() << dm << dk;
        QTest::newRow("hex") << "0x1234" << "0xFFFFFFFFFFFFFFFF" << quint16(0x1234) << ~quint64(0);
        QTest::newRow("decimal") << "4660" << "42" << quint16(0x1234) << quint64(42);
        QTest::newRow("marker above 16 bits") << "0x10000" << "42" << dm << quint64(42);
        QTest::newRow("not a number") << "abc" << "12z" << dm << dk;
    }

    void cardAuthKeys()
    {
        QFETCH(QString, marker);
        QFETCH(QString, key1);
        QFETCH(quint16, expectedMarker);
        QFETCH(quint64, expectedKey1);
        QList<QPair<QString, QString>> entries;
        if (!marker.isEmpty())
            entries.append({QStringLiteral("network/cardAuthMarker"), marker});
        if (!key1.isEmpty())
            entries.append({QStringLiteral("network/cardAuthKey1"), key1});
        loadIni(entries);
        const CardAuth::Keys keys = settings()->cardAuthKeys();
        QCOMPARE(keys.marker, expectedMarker);
        QCOMPARE(keys.key1, expectedKey1);
        QCOMPARE(keys.key2, CardAuth::kDefaultKey2);
        // A save keeps what the user wrote and adds nothing.
        settings()->setParkSpeed(321);
        QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
        // The default was used in memory but must not be written out by the save.
        QCOMPARE(s.contains(QStringLiteral("network/cardAuthKey2")), false);
        // Compared as text, so a hex number in the file must not come back in decimal.
        QCOMPARE(s.value(QStringLiteral("network/cardAuthMarker")).toString(), marker);
    }

    void greyArrayOfWrongLengthLoadsDefault()
    {
        {
            // The inner block destroys this QSettings object, and its destructor writes the file,
            // before the reset loads it.
            QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
            s.setValue("laser/greyArray", QByteArray(255, '\x01'));
        }
        settings()->resetForTest();
        QCOMPARE(int(settings()->greyArray()[0]), 255);
        QCOMPARE(int(settings()->greyArray()[255]), 0);
        // 255 bytes are one short, so the stored data is ignored and the default table is used.
        // The key is still present, and that is what hasSavedGreyArray() reports.
        QVERIFY(settings()->hasSavedGreyArray());
    }

    void numberSourcesReadFromFileEveryCall()
    {
        QCOMPARE(settings()->numberSourceConfigs(), QJsonObject());
        SignalRecorder recorder(settings());
        const QJsonObject cfg{{"type", "csv"}, {"params", QJsonObject{{"file", "a.csv"}}}};
        settings()->setNumberSourceConfig("A", cfg);
        QCOMPARE(settings()->numberSourceConfig("A"), cfg);
        // An unknown name gives an empty object, so a caller cannot tell it from a source stored
        // as an empty object.
        QCOMPARE(settings()->numberSourceConfig("missing"), QJsonObject());
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"numberSourceConfigsChanged", 1}}));

        // Another writer of the same file is seen by the next call.
        {
            QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
            s.setValue("numbering/sources", QByteArray("{\"B\":{\"type\":\"local\"}}"));
        }
        // All sources are one JSON text under a single key. The other writer replaced that text,
        // so A is gone and the last write wins.
        QCOMPARE(settings()->numberSourceConfigs().keys(), QStringList{"B"});
    }

    void numberSourcesRewriteEvenWhenUnchanged()
    {
        const QJsonObject all{{"A", QJsonObject{{"type", "local"}}}};
        settings()->setNumberSourceConfigs(all);
        QVERIFY(appendMarker());
        SignalRecorder recorder(settings());
        // Number sources are written and signalled without a comparison, unlike recent files. The
        // lost marker shows that the file was rewritten although its content is the same.
        settings()->setNumberSourceConfigs(all);
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"numberSourceConfigsChanged", 1}}));
        QVERIFY(!hasMarker());
        QCOMPARE(settings()->numberSourceConfigs(), all);
    }

    void removingMissingSourceDoesNothing()
    {
        settings()->setNumberSourceConfig("A", QJsonObject{{"type", "local"}});
        // With the file gone no source is stored, and a needless write would show up as a new
        // file.
        QFile::remove(AppSettings::configFilePath());
        SignalRecorder recorder(settings());
        settings()->removeNumberSourceConfig("missing");
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));
        QVERIFY(!configExists());
    }

    void removingSourceWritesAndSignals()
    {
        settings()->setNumberSourceConfig("A", QJsonObject{{"type", "local"}});
        settings()->setNumberSourceConfig("B", QJsonObject{{"type", "csv"}});
        SignalRecorder recorder(settings());
        settings()->removeNumberSourceConfig("A");
        QCOMPARE(settings()->numberSourceConfigs().keys(), QStringList{"B"});
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"numberSourceConfigsChanged", 1}}));
    }

    // Valid JSON of the wrong kind, JSON that is cut off, and no data at all must each read as no
    // sources.
    void unreadableSourcesReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("broken") << QByteArray("{\"A\":");
        QTest::newRow("empty") << QByteArray();
    }

    void unreadableSourcesReadAsEmpty()
    {
        QFETCH(QByteArray, stored);
        {
            QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
            s.setValue("numbering/sources", stored);
        }
        QCOMPARE(settings()->numberSourceConfigs(), QJsonObject());
        // Adding a source starts from the empty object read above and replaces the stored text, so
        // unreadable content does not survive the next write.
        settings()->setNumberSourceConfig("A", QJsonObject{{"type", "local"}});
        QCOMPARE(settings()->numberSourceConfigs().keys(), QStringList{"A"});
    }

    void recentFilesNormalised_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("stored");
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QStringLiteral("/jobs/%1.nuv").arg(i);
        // The front of the list is kept: entries 0 to 7 stay, while 8 and 9 fall off. The most
        // important paths therefore have to come first.
        QTest::newRow("cap of 8") << ten << ten.mid(0, 8);
        QTest::newRow("duplicates dropped")
            << QStringList{"/a.nuv", "/b.nuv", "/a.nuv"} << QStringList{"/a.nuv", "/b.nuv"};
        QTest::newRow("letter case kept")
            << QStringList{"/A.nuv", "/a.nuv"} << QStringList{"/A.nuv", "/a.nuv"};
        QTest::newRow("empty skipped") << QStringList{"", "/a.nuv"} << QStringList{"/a.nuv"};
        // A relative path is resolved against the current folder at the time of the call, so the
        // stored entry stays valid if that folder changes later.
        QTest::newRow("relative resolved")
            << QStringList{"job.nuv"} << QStringList{QDir::current().absoluteFilePath("job.nuv")};
        // 14 entries: 0 to 3, the same four again, then 4 to 9. Cutting to 8 before dropping
        // duplicates would leave 4 paths; dropping them first leaves 10, of which 8 are kept.
        QStringList withDuplicates = ten.mid(0, 4) + ten.mid(0, 4) + ten.mid(4, 6);
        QTest::newRow("cap counts distinct entries") << withDuplicates << ten.mid(0, 8);
    }

    void recentFilesNormalised()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, stored);
        SignalRecorder recorder(settings());
        settings()->setRecentFiles(given);
        QCOMPARE(settings()->recentFiles(), stored);
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"recentFilesChanged", 1}}));

        // The list already stored: nothing written, nothing emitted. A rewrite
        // by QSettings would drop the comment appended by hand.
        QVERIFY(appendMarker());
        recorder.clear();
        // The raw list is passed again, so the setter has to normalise it before comparing it with
        // the stored one. A comparison of the raw list would rewrite the file in the rows with
        // duplicates or relative paths.
        settings()->setRecentFiles(given);
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));
        QVERIFY(hasMarker());

        // A different list must be written, which also shows that the marker does vanish on a
        // save.
        settings()->setRecentFiles({"/other.nuv"});
        QVERIFY(!hasMarker());
    }

    // An empty list equals a missing one, so setting it at the start does nothing. Clearing a
    // filled list is a change and signals once.
    void recentFilesEmptyList()
    {
        SignalRecorder recorder(settings());
        settings()->setRecentFiles({});
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));
        QVERIFY(!configExists());

        settings()->setRecentFiles({"/a.nuv"});
        recorder.clear();
        settings()->setRecentFiles({});
        QCOMPARE(settings()->recentFiles(), QStringList());
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"recentFilesChanged", 1}}));
    }

    // A settings file that cannot be written (here: a folder in its place)
    // is reported; the value holds in memory for the running session.
    void failedWriteIsReported()
    {
        // Makes a folder with the name of the settings file. A folder cannot be opened for writing
        // as a file, whatever the user's permissions.
        QVERIFY(QDir().mkpath(AppSettings::configFilePath()));
        SignalRecorder recorder(settings());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("could not write the settings file.*tarvexcfg"));
        settings()->setParkSpeed(300);
        QCOMPARE(settings()->parkSpeed(), 300.0);
        // The signal still fires, because the value in memory has changed even though it was not
        // saved.
        QCOMPARE(recorder.fired(), (QMap<QString, int>{{"parkSpeedChanged", 1}}));
    }

    // These values have no copy in memory. A failed write leaves them as they were, so a signal
    // would announce a change that did not happen.
    void failedWriteOfFileOnlyValuesSignalsNothing()
    {
        QVERIFY(QDir().mkpath(AppSettings::configFilePath()));
        SignalRecorder recorder(settings());
        const QRegularExpression warning("could not write the settings file");
        QTest::ignoreMessage(QtWarningMsg, warning);
        settings()->setRecentFiles({"/a.nuv"});
        // One ignoreMessage covers one message, so each of the two failing calls needs its own.
        QTest::ignoreMessage(QtWarningMsg, warning);
        settings()->setNumberSourceConfigs(QJsonObject{{"A", QJsonObject()}});
        QCOMPARE(recorder.fired(), (QMap<QString, int>()));
    }

    void failedGreyFlushStaysUnsaved()
    {
        QVERIFY(QDir().mkpath(AppSettings::configFilePath()));
        AppSettings::GreyArray a{};
        a.fill(9);
        settings()->setGreyArray(a);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write the settings file"));
        // The write fails here and the array must stay marked as unsaved. Otherwise the second
        // flush would do nothing and the data would be lost at the next start.
        settings()->flushGreyArray();

        // With the folder gone the path is free again, and the next flush can create the file
        // without another setGreyArray call.
        QVERIFY(QDir(AppSettings::configFilePath()).removeRecursively());
        settings()->flushGreyArray();
        QVERIFY(settings()->hasSavedGreyArray());
    }

    // Worker threads read while the GUI thread writes; a reader must only
    // ever see one of the two whole values.
    void readersOnOtherThreadsSeeWholeValues()
    {
        const QString a = QStringLiteral("192.168.0.10");
        // Longer than the other address, so switching between the two makes the string change its
        // storage. A read that is not kept apart from the write could then see a mixture or
        // released memory.
        const QString b = QStringLiteral("10.20.30.40-a-longer-host-name-to-reallocate");
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::atomic<int> reads{0};
        std::unique_ptr<QThread> reader(QThread::create([&] {
            while (!stop.load()) {
                const QString ip = AppSettings::instance()->controllerIp();
                // The default is a third valid answer, because the reader starts before the first
                // write. Wrong values are counted and compared later on the main thread, since a
                // QCOMPARE in this lambda would leave just the lambda.
                if (ip != a && ip != b && ip != QStringLiteral("192.168.0.108"))
                    ++bad;
                ++reads;
            }
        }));
        reader->start();
        // Waits for the first completed read, so the writes below run while the reader is active.
        QTRY_VERIFY(reads.load() > 0);
        for (int i = 0; i < 200; ++i)
            settings()->setControllerIp(i % 2 ? a : b);
        // The reader loops until this flag is set, so it must come before the wait; otherwise the
        // wait would run its full 30 seconds and fail.
        stop = true;
        QVERIFY(reader->wait(30000));
        QCOMPARE(bad.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
