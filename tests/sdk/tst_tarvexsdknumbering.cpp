/*
 * Runs the numbering and counter calls of the SDK through data tables, mostly once per mode, and
 * compares results, errors, signals, undo steps and the document itself. Most cases build a Rig,
 * fill its document directly, make the call through rig.run and then read the outcome from both
 * the SDK and the document. The counter stores are singletons shared by all cases, so they are
 * emptied before each row. The cases at the end replace the application with a scripted peer, to
 * fix the exact requests sent and how replies turn into results and errors.
 */
#include "commands/commandexecutor.h"
#include "common/testobjects.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "rpc/rpcjsonforms.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdkpeercases.h"
#include "sdk/sdkbothmodes.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <QUndoStack>
#include <functional>

using SdkModes::Mode;
using SdkModes::Rig;
using Code = TarvexSDK::ErrorCode;

using Op = PeerOp;

namespace {

// The shared counter's name serves as the source id in a configuration, so the same string creates
// the counter and points objects at it.
const char* const kNamedCounter = "counterA";

// The modes the tables run in.
const QList<Mode> kModes{Mode::Local, Mode::Remote};

// Sets no step, padding or start value, so the defaults show through: step 1 and padding 3, as the
// tables expect. Value 3 therefore reads "A003". Changing those defaults changes expected texts
// throughout the tables.
NumberingConfig numbered(const QString& source = QStringLiteral("local"))
{
    NumberingConfig c;
    c.enabled = true;
    c.sourceLogicalId = source;
    c.prefix = QStringLiteral("A");
    c.format = QStringLiteral("{prefix}{n}");
    return c;
}

// The text and its configuration are set on the object before the document takes it over, so the
// SDK call under test meets a complete object.
quint64 addText(MarkDocument& doc, const NumberingConfig& config, const QString& content = QStringLiteral("t"))
{
    auto text = std::make_unique<MarkText>();
    text->setText(content);
    text->setNumberingConfig(config);
    return doc.addObject(std::move(text));
}

quint64 addBarcode(MarkDocument& doc, const NumberingConfig& config, const QString& content = QStringLiteral("B1"))
{
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setText(content);
    barcode->setNumberingConfig(config);
    return doc.addObject(std::move(barcode));
}

// An object that cannot be numbered: configOf gives null for it, and the SDK must refuse it just
// like an unknown id.
quint64 addRect(MarkDocument& doc)
{
    auto rect = std::make_unique<TestObject>(MarkObjectType::Shape);
    rect->setPath(TestObject::rect(0, 0, 2, 2));
    return doc.addObject(std::move(rect));
}

// Null means either that the id is unknown or that the object is neither text nor barcode, since a
// dynamic_cast of null is null again. The pointer leads into the object itself, so a test that
// compares before and after must copy the configuration first.
const NumberingConfig* configOf(MarkDocument& doc, quint64 id)
{
    MarkObject* object = doc.findById(id);
    if (auto* text = dynamic_cast<MarkText*>(object))
        return &text->numberingConfig();
    if (auto* barcode = dynamic_cast<MarkBarcode*>(object))
        return &barcode->numberingConfig();
    return nullptr;
}

// Covers text objects alone; a barcode gives an empty string here, so its content has to be read
// through a cast of its own.
QString textOf(MarkDocument& doc, quint64 id)
{
    auto* text = dynamic_cast<MarkText*>(doc.findById(id));
    return text ? text->text() : QString();
}

// Tests compare two of these counts, one taken after the setup and one after the call, so that
// steps recorded while adding objects do not matter.
int undoCount(MarkDocument& doc)
{
    return doc.executor()->undoStack()->count();
}

// The keys of `expected` as the object's configuration gives them.
QJsonObject configSubset(MarkDocument& doc, quint64 id, const QJsonObject& expected)
{
    const NumberingConfig* config = configOf(doc, id);
    if (!config)
        return {};
    const QJsonObject all = numberingToJson(*config);
    QJsonObject out;
    // Walking the expected keys lets a row name just the fields it cares about. A key that
    // numberingToJson does not give yields an undefined value, which insert does not store, so the
    // comparison fails instead of passing unnoticed.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        out.insert(it.key(), all.value(it.key()));
    return out;
}

// Leaves the counter in the shared store with `next` as the value it gives out next. Null means
// the store did not create it, so callers check the result before relying on the name. It counts
// on the store having been emptied by init.
NamedCounterSource* namedCounter(qint64 next)
{
    NamedCounterSource* counter = NamedSourceStore::instance()->create(QLatin1String(kNamedCounter), true, nullptr);
    if (counter) {
        counter->setNext(next);
        counter->save(nullptr);
    }
    return counter;
}

} // namespace

// Numbering and the counter stores in both modes: the same cases against a
// local SDK and against a window's RPC port, the application's own answers
// as rows of their own. Counters live in the test's data folder.
class TstTarvexSdkNumbering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before the settings and any store are touched, because test mode changes the
        // folders QStandardPaths returns; a store that resolved its folder earlier would work on
        // the user's real counters.
        QStandardPaths::setTestModeEnabled(true);
        SdkModeRig::prepareSettings();
    }

    // Qt Test calls this before each data row, not just before each function. Without it a counter
    // created by the local row would still be there for the remote row, and listings such as the
    // one in vtsCounters would find more than one source.
    void init()
    {
        VtsStore* vts = VtsStore::instance();
        for (VtsSource* source : vts->sources())
            vts->removeSource(source->id);
        NamedSourceStore* named = NamedSourceStore::instance();
        for (const QString& name : named->names())
            named->remove(name, true, nullptr);
    }

    // ---- setNumbering ---------------------------------------------------------------

    void setNumbering_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("target"); // "text", "named text", "barcode", "rect", "missing"
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("ok");
        // Compared as a plain number, since the remote rows expect the code the application sent.
        // Rows that succeed expect 0 and an empty message.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // %1: the id
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<int>("steps");

        const QString invalidLocal = "无效的跳号配置（step 必须非 0，padding >= 0）";
        const QString invalidRemote = "Invalid numbering config (step must be non-zero, padding >= 0)";
        const QString notNumberableLocal = "对象不是文字或条码：id=%1";
        const QString notNumberableRemote = "Object is not text/barcode: %1";
        // What a refused call must leave untouched: the values numbered() starts with, including
        // the defaults for step and padding.
        const QJsonObject kept{{"step", 1}, {"padding", 3}, {"prefix", "A"}};
        // For calls that succeed alike in both modes: one row per mode with no error, differing in
        // nothing but the mode.
        auto both = [](const char* name, const QString& target, const QJsonObject& config, bool ok,
                       const QJsonObject& after, int steps) {
            for (Mode mode : kModes)
                QTest::addRow("%s: %s", SdkModes::modeName(mode), name)
                    << mode << target << config << ok << 0 << QString() << after << steps;
        };
        // Takes the mode as an argument because the two modes refuse with different codes and
        // texts. No refusal may record an undo step, so the step count is fixed at 0.
        auto refused = [](const char* name, Mode mode, const QString& target, const QJsonObject& config, int code,
                          const QString& message, const QJsonObject& after) {
            QTest::addRow("%s: %s", SdkModes::modeName(mode), name)
                << mode << target << config << false << code << message << after << 0;
        };

        refused("step 0", Mode::Local, "text", {{"step", 0}}, 4, invalidLocal, kept);
        refused("step 0", Mode::Remote, "text", {{"step", 0}}, 15, invalidRemote, kept);
        // The valid prefix beside the bad padding must not get through: the object still has
        // prefix "A" afterwards, so a configuration is taken as a whole or not at all.
        refused("padding -1", Mode::Local, "text", {{"padding", -1}, {"prefix", "X"}}, 4, invalidLocal, kept);
        refused("padding -1", Mode::Remote, "text", {{"padding", -1}, {"prefix", "X"}}, 15, invalidRemote, kept);
        // A rectangle and an unknown id get the same answer. The expected configuration stays
        // empty because there is none to compare.
        refused("rectangle", Mode::Local, "rect", {{"prefix", "X"}}, 5, notNumberableLocal, {});
        refused("rectangle", Mode::Remote, "rect", {{"prefix", "X"}}, 15, notNumberableRemote, {});
        refused("missing id", Mode::Local, "missing", {{"prefix", "X"}}, 5, notNumberableLocal, {});
        refused("missing id", Mode::Remote, "missing", {{"prefix", "X"}}, 15, notNumberableRemote, {});

        // Counter values may arrive as strings: "100" goes in and the number 100 is stored.
        both("start value as a decimal string", "text", {{"startValue", "100"}}, true, {{"startValue", 100}}, 1);
        // Success and an undo step are separate matters. A call that changes nothing, with no keys
        // or with equal values, returns true yet leaves the undo stack alone.
        both("empty configuration records no step", "text", {}, true, kept, 0);
        both("equal values record no step", "text", {{"prefix", "A"}, {"padding", 3}}, true, kept, 0);
        // Starts from a text on the named counter, so the change to "local" is a real one and
        // counts as one step.
        both("empty source becomes local", "named text", {{"source", ""}}, true, {{"source", "local"}}, 1);
        both("onto the named counter", "text", {{"source", kNamedCounter}, {"prefix", "N-"}, {"padding", 5}}, true,
             {{"source", kNamedCounter}, {"prefix", "N-"}, {"padding", 5}}, 1);
        both("absent keys keep the object's values", "text", {{"suffix", "-Z"}}, true,
             {{"suffix", "-Z"}, {"prefix", "A"}, {"enabled", true}}, 1);
        both("a barcode", "barcode", {{"prefix", "B"}, {"step", -2}}, true, {{"prefix", "B"}, {"step", -2}}, 1);
    }

    void setNumbering()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, target);
        QFETCH(QJsonObject, config);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QJsonObject, after);
        QFETCH(int, steps);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        // Made for each row, although only some use it: the "named text" target and the row that
        // moves a text onto the counter need it to exist.
        QVERIFY(namedCounter(7));
        // The "missing" target becomes 999, an id that no object in these small documents has.
        quint64 id = 0;
        if (target == "text")
            id = addText(doc, numbered());
        else if (target == "named text")
            id = addText(doc, numbered(kNamedCounter));
        else if (target == "barcode")
            id = addBarcode(doc, numbered());
        else if (target == "rect")
            id = addRect(doc);
        else
            id = 999;
        const int before = undoCount(doc);
        QSignalSpy errors(&rig.sdk(), &TarvexSDK::errorOccurred);

        QCOMPARE(rig.run([&](TarvexSDK& sdk) { return sdk.setNumbering(id, config); }), ok);
        QCOMPARE(int(rig.sdk().lastErrorCode()), code);
        // The id is filled in here, as it is known only once the object exists. Texts without a %1
        // come through arg unchanged.
        QCOMPARE(rig.sdk().lastError(), message.arg(id));
        QCOMPARE(errors.count(), ok ? 0 : 1);
        QCOMPARE(undoCount(doc) - before, steps);
        // The rectangle and missing-id rows have no configuration to look at, so they end with the
        // error checks above.
        if (!after.isEmpty())
            QCOMPARE(configSubset(doc, id, after), after);
    }

    void setNumberingWhileTheDocumentIsHeld()
    {
        Rig rig(Mode::Local);
        MarkDocument& doc = rig.document();
        const quint64 id = addText(doc, numbered());
        // From here on the calls that change numbering must be refused. Each says so with its own
        // empty value: false, 0 or an empty object. For numberingReset the 0 differs from the -1
        // that an accepted reset of all objects returns.
        doc.setEditable(false);
        QVERIFY(!rig.sdk().setNumbering(id, {{"prefix", "X"}}));
        QCOMPARE(rig.sdk().lastErrorCode(), Code::Busy);
        QCOMPARE(rig.sdk().lastError(), QString("文档已锁定"));
        QCOMPARE(rig.sdk().numberingReset({}), 0);
        QVERIFY(rig.sdk().numberingAdvance({}).isEmpty());
        QVERIFY(!rig.sdk().vtsSetNext("x", 1));
        QVERIFY(rig.sdk().vtsMigrate().isEmpty());
        QCOMPARE(rig.sdk().lastError(), QString("文档已锁定"));
        // The refused prefix "X" must not have reached the object.
        QCOMPARE(configOf(doc, id)->prefix, QString("A"));
    }

    // ---- numberingInfo --------------------------------------------------------------

    void numberingInfo_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QJsonObject>("expected"); // empty: refused
        for (Mode mode : kModes) {
            const char* m = SdkModes::modeName(mode);
            QTest::addRow("%s: text", m) << mode << "text"
                                         << QJsonObject{{"nextText", "SN-00100"}, {"kind", "text"},
                                                        {"text", "hello"}, {"source", "local"},
                                                        {"startValue", 100}, {"currentValue", 0}};
            QTest::addRow("%s: barcode", m)
                << mode << "barcode"
                << QJsonObject{{"nextText", "SN-00100"}, {"kind", "barcode"}, {"text", "B1"}};
            QTest::addRow("%s: rectangle", m) << mode << "rect" << QJsonObject();
            QTest::addRow("%s: missing id", m) << mode << "missing" << QJsonObject();
        }
    }

    void numberingInfo()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, target);
        QFETCH(QJsonObject, expected);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        // Nothing has been marked yet, so the next text comes from the start value although
        // currentValue is 0: 100 padded to five digits behind "SN-" gives "SN-00100".
        NumberingConfig c;
        c.prefix = QStringLiteral("SN-");
        c.padding = 5;
        c.startValue = 100;
        quint64 id = 999;
        if (target == "text")
            id = addText(doc, c, QStringLiteral("hello"));
        else if (target == "barcode")
            id = addBarcode(doc, c);
        else if (target == "rect")
            id = addRect(doc);
        QSignalSpy errors(&rig.sdk(), &TarvexSDK::errorOccurred);

        const QJsonObject info = rig.run([&](TarvexSDK& sdk) { return sdk.numberingInfo(id); });
        // A query reports its refusal through the last error without a signal, unlike
        // setNumbering, which emits once for the same kind of target.
        QCOMPARE(errors.count(), 0);
        if (expected.isEmpty()) {
            QVERIFY(info.isEmpty());
            // Both modes give the same code and text here. In remote mode the application answers
            // with an empty object and the SDK turns that into the error, as the "empty result"
            // row of remoteReplies shows.
            QCOMPARE(rig.sdk().lastErrorCode(), Code::ObjectNotFound);
            QCOMPARE(rig.sdk().lastError(), QString("对象不是文字或条码：id=%1").arg(id));
            return;
        }
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(info.value(it.key()), it.value());
        // The exact size catches keys that the expected subset does not name. Adding a field to
        // the numbering JSON means raising this count.
        QCOMPARE(info.size(), 12); // nine fields, nextText, kind, text
    }

    // ---- numberingReset and numberingAdvance --------------------------------------

    void numberingReset_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("ids"); // "", "5 5 99" or "first"
        // An empty id list stands for all numbered objects and returns -1; otherwise the result is
        // the number of ids given, not of objects found. "5 5 99" thus returns 3 while both
        // counters stay at 17 and 27.
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<qint64>>("currentAfter"); // of the two texts
        for (Mode mode : kModes) {
            const char* m = SdkModes::modeName(mode);
            // A reset text shows its start value and counts on from the next.
            QTest::addRow("%s: all", m) << mode << "" << -1 << QList<qint64>{11, 21};
            QTest::addRow("%s: unknown and repeated ids are counted", m)
                << mode << "5 5 99" << 3 << QList<qint64>{17, 27};
            QTest::addRow("%s: one text", m) << mode << "first" << 1 << QList<qint64>{11, 27};
        }
    }

    void numberingReset()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, ids);
        QFETCH(int, result);
        QFETCH(QList<qint64>, currentAfter);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        QList<quint64> texts;
        // The counters stand seven past their starts, at 17 and 27, so a reset to 11 and 21 cannot
        // be mistaken for an untouched object.
        for (qint64 start : {10, 20}) {
            NumberingConfig c = numbered();
            c.startValue = start;
            c.currentValue = start + 7;
            c.currentValueSet = true;
            texts << addText(doc, c);
        }
        // For the "all" row this must stay empty. Skipping empty parts matters there: splitting ""
        // would otherwise leave one empty part, which converts to id 0 and turns "all" into a
        // request for one unknown id.
        QList<quint64> given;
        if (ids == "first")
            given = {texts.first()};
        else
            for (const QString& n : ids.split(' ', Qt::SkipEmptyParts))
                given << n.toULongLong();
        const int steps = undoCount(doc);

        QCOMPARE(rig.run([&](TarvexSDK& sdk) { return sdk.numberingReset(given); }), result);
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);
        QCOMPARE(configOf(doc, texts[0])->currentValue, currentAfter[0]);
        QCOMPARE(configOf(doc, texts[1])->currentValue, currentAfter[1]);
        // A reset moves counters without recording an undo step, so undo does not bring the old
        // values back.
        QCOMPARE(undoCount(doc), steps);
    }

    void numberingAdvance_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("source");
        for (Mode mode : kModes) {
            QTest::addRow("%s: local counter", SdkModes::modeName(mode)) << mode << "local";
            QTest::addRow("%s: named counter", SdkModes::modeName(mode)) << mode << kNamedCounter;
        }
    }

    // One text of two on one source: only it moves and only it is listed.
    void numberingAdvance()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, source);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        NamedCounterSource* counter = namedCounter(40);
        QVERIFY(counter);
        const quint64 first = addText(doc, numbered(source), QStringLiteral("first"));
        const quint64 second = addText(doc, numbered(source), QStringLiteral("second"));
        addText(doc, NumberingConfig(), QStringLiteral("plain")); // not numbered: never listed
        // Copied by value, because configOf points into the live object and would show any change
        // on both sides of the later comparison.
        const NumberingConfig secondBefore = *configOf(doc, second);

        // The id is given twice on purpose. A repeated id advances its object once: "advanced" is
        // 1, one object is listed and the named counter goes from 40 to 41, not 42. numberingReset
        // differs, as it counts repeats in its result.
        const QJsonObject round = rig.run([&](TarvexSDK& sdk) { return sdk.numberingAdvance({first, first}); });
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);
        QCOMPARE(round.value("advanced").toInt(), 1);
        const QJsonArray objects = round.value("objects").toArray();
        QCOMPARE(objects.size(), 1);
        const QJsonObject listed = objects.first().toObject();
        QCOMPARE(listed.value("id").toInteger(), qint64(first));
        QCOMPARE(listed.value("kind").toString(), QString("text"));
        QCOMPARE(listed.value("text").toString(), textOf(doc, first));
        // Advancing also rewrites the visible text, so the listed text is the new one and the
        // placeholder content is gone.
        QVERIFY(textOf(doc, first) != QString("first"));
        QCOMPARE(listed.value("currentValue").toInteger(), configOf(doc, first)->currentValue);
        // A counter of its own shows the other text what the next round gives it.
        if (source == "local")
            QCOMPARE(textOf(doc, second), QString("second"));
        // Holds for the shared counter as well: the second object's text may follow the counter,
        // but its configuration stays as it was.
        QCOMPARE(*configOf(doc, second), secondBefore);
        if (source == kNamedCounter)
            QCOMPARE(counter->next(), qint64(41));
    }

    void numberingAdvanceWithoutNumberedObjects_data()
    {
        QTest::addColumn<Mode>("mode");
        for (Mode mode : kModes)
            QTest::newRow(SdkModes::modeName(mode)) << mode;
    }

    void numberingAdvanceWithoutNumberedObjects()
    {
        QFETCH(Mode, mode);
        Rig rig(mode);
        QVERIFY(rig.ready());
        addText(rig.document(), NumberingConfig());
        // Having nothing to advance is no refusal: the answer still carries both keys, with 0 and
        // an empty list, whereas a refused call returns an object without keys.
        const QJsonObject round = rig.run([](TarvexSDK& sdk) { return sdk.numberingAdvance({}); });
        QCOMPARE(round, (QJsonObject{{"advanced", 0}, {"objects", QJsonArray()}}));
    }

    // ---- per-object counters ----------------------------------------------------------

    void vtsCounters_data()
    {
        QTest::addColumn<Mode>("mode");
        // The modes agree on the text for an unknown counter but not on the code, so the code is a
        // column.
        QTest::addColumn<int>("unknownCode");
        QTest::newRow("local") << Mode::Local << 5;
        QTest::newRow("remote") << Mode::Remote << 15;
    }

    void vtsCounters()
    {
        QFETCH(Mode, mode);
        QFETCH(int, unknownCode);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        const quint64 id = addText(doc, numbered());
        QString error;
        VtsSource* source = VtsStore::instance()->createForObject(&doc, id, numbered(), QStringLiteral("sn"), &error);
        QVERIFY2(source, qPrintable(error));
        const QString sourceId = source->id;

        QVERIFY(rig.run([&](TarvexSDK& sdk) { return sdk.vtsSetNext(sourceId, 42); }));
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);
        // Reads the counter's file back to show that vtsSetNext writes the value out and does not
        // merely change it in memory.
        QFile file(source->filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("next").toInteger(), qint64(42));

        QVERIFY(!rig.run([](TarvexSDK& sdk) { return sdk.vtsSetNext("nope", 1); }));
        QCOMPARE(int(rig.sdk().lastErrorCode()), unknownCode);
        QCOMPARE(rig.sdk().lastError(), QString("vts source not found: nope"));

        // The listing leaves the last error as it was.
        const QJsonArray sources = rig.run([](TarvexSDK& sdk) { return sdk.vtsSources(); });
        QCOMPARE(rig.sdk().lastError(), QString("vts source not found: nope"));
        QCOMPARE(sources.size(), 1);
        const QJsonObject listed = sources.first().toObject();
        QCOMPARE(listed.value("id").toString(), sourceId);
        QCOMPARE(listed.value("name").toString(), source->name);
        QCOMPARE(listed.value("next").toInteger(), qint64(42));
        QCOMPARE(listed.value("objectId").toInteger(), qint64(id));
        QCOMPARE(listed.value("path").toString(), source->filePath);
    }

    void vtsSetNextWhoseSaveFails_data()
    {
        QTest::addColumn<Mode>("mode");
        for (Mode mode : kModes)
            QTest::newRow(SdkModes::modeName(mode)) << mode;
    }

    // The file cannot be written: Internal with the save's own text (the
    // application sends it without a code), the new value kept in memory.
    void vtsSetNextWhoseSaveFails()
    {
        QFETCH(Mode, mode);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        const quint64 id = addText(doc, numbered());
        VtsSource* source = VtsStore::instance()->createForObject(&doc, id, numbered(), QStringLiteral("sn"), nullptr);
        QVERIFY(source);
        const QString sourceId = source->id;
        // The counter is created normally first, and only then pointed at a folder that does not
        // exist, so that creation succeeds and the save inside vtsSetNext is what fails.
        source->filePath = QStringLiteral("/nonexistent-folder/sn.vts");
        QString expected;
        {
            // The wording of a failed save is not fixed here. A second source with the same path
            // is saved directly to obtain it, and the SDK must pass on that same text.
            VtsSource probe(sourceId, source->name, source->filePath, 1, id, QString());
            QVERIFY(!probe.save(&expected));
        }
        QVERIFY(!expected.isEmpty());
        QSignalSpy errors(&rig.sdk(), &TarvexSDK::errorOccurred);

        QVERIFY(!rig.run([&](TarvexSDK& sdk) { return sdk.vtsSetNext(sourceId, 77); }));
        QCOMPARE(rig.sdk().lastErrorCode(), Code::Internal);
        QCOMPARE(rig.sdk().lastError(), expected);
        QCOMPARE(errors.count(), 1);
        // The value is set before the save is tried and is not rolled back, so after a failure the
        // memory holds 77 while the call has returned false.
        QCOMPARE(source->next, qint64(77));
    }

    void vtsListingOfAnEmptyStoreKeepsTheError()
    {
        Rig rig(Mode::Local);
        // Leaves an error behind for the listing to preserve. An unknown id is refused even with
        // an empty configuration, which on an existing text would succeed.
        QVERIFY(!rig.sdk().setNumbering(999, {}));
        QVERIFY(rig.sdk().vtsSources().isEmpty());
        QCOMPARE(rig.sdk().lastErrorCode(), Code::ObjectNotFound);
    }

    void vtsMigrateAndRebuild_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("rebuild");
        for (Mode mode : kModes) {
            QTest::addRow("%s: migrate", SdkModes::modeName(mode)) << mode << false;
            QTest::addRow("%s: rebuild", SdkModes::modeName(mode)) << mode << true;
        }
    }

    void vtsMigrateAndRebuild()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, rebuild);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        // The two calls pick different objects: migrating takes those on "local", rebuilding those
        // whose source no store knows, here "gone-source".
        const QString oldSource = rebuild ? QStringLiteral("gone-source") : QStringLiteral("local");
        const quint64 id = addText(doc, numbered(oldSource));
        addText(doc, numbered(kNamedCounter)); // has its own counter: left alone
        // Exists before the call, so the second text's source can be found and just one object is
        // counted in the result.
        QVERIFY(namedCounter(3));
        const int steps = undoCount(doc);

        const QJsonObject result =
            rig.run([&](TarvexSDK& sdk) { return rebuild ? sdk.vtsRebuild() : sdk.vtsMigrate(); });
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);
        QCOMPARE(result, (QJsonObject{{rebuild ? "rebuilt" : "migrated", 1}, {"errors", QJsonArray()}}));
        const QString newSource = configOf(doc, id)->sourceLogicalId;
        // Besides the count, the object must really point at a new per-object counter that the
        // store can find by its id.
        QVERIFY(newSource != oldSource);
        QVERIFY(VtsStore::instance()->byId(newSource));
        // Unlike a reset, moving objects to new counters is recorded, as one undo step.
        QCOMPARE(undoCount(doc), steps + 1);
    }

    // A text and a barcode moved onto new counters show at once what their
    // next job marks, as "nextText" says: one value each from a shared
    // counter, their own counters' first values after a migration.
    void textFollowsANewCounter_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("road");
        // With the shared counter at 3 and padding 3, the text moved first shows "A003" and the
        // barcode "A004". After a migration each has a counter of its own, so both show "A001".
        QTest::addColumn<QStringList>("expected");
        for (Mode mode : kModes) {
            QTest::addRow("%s: setNumbering", SdkModes::modeName(mode))
                << mode << "setNumbering" << QStringList{"A003", "A004"};
            QTest::addRow("%s: setBarcodeProps", SdkModes::modeName(mode))
                << mode << "setBarcodeProps" << QStringList{"A003", "A004"};
            QTest::addRow("%s: vtsMigrate", SdkModes::modeName(mode)) << mode << "vtsMigrate" << QStringList{"A001", "A001"};
        }
    }

    void textFollowsANewCounter()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, road);
        QFETCH(QStringList, expected);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        const quint64 text = addText(doc, numbered());
        const quint64 barcode = addBarcode(doc, numbered());
        QVERIFY(namedCounter(3));
        // Names the source alone, so prefix and padding keep the object's values and the expected
        // texts still begin with "A".
        const QJsonObject toCounter{{"source", kNamedCounter}};
        const bool done = rig.run([&](TarvexSDK& sdk) {
            // Both objects have to be migrated; with fewer, the texts compared below would not
            // come from new counters.
            if (road == QLatin1String("vtsMigrate"))
                return sdk.vtsMigrate().value("migrated").toInt() == 2;
            // The order decides the expected texts: the text is moved before the barcode and so
            // stands first on the shared counter. Both setter roads begin with this call and
            // differ only in how the barcode follows.
            if (!sdk.setNumbering(text, toCounter))
                return false;
            return road == QLatin1String("setBarcodeProps") ? sdk.setBarcodeProps(barcode, {{"numbering", toCounter}})
                                                            : sdk.setNumbering(barcode, toCounter);
        });
        QVERIFY(done);
        const auto* code = dynamic_cast<const MarkBarcode*>(doc.findById(barcode));
        QVERIFY(code);
        QCOMPARE((QStringList{textOf(doc, text), code->text()}), expected);
        // Asking for the next text uses no value up: it must equal what the objects already show.
        const QStringList next = rig.run([&](TarvexSDK& sdk) {
            return QStringList{sdk.numberingInfo(text).value("nextText").toString(),
                               sdk.numberingInfo(barcode).value("nextText").toString()};
        });
        QCOMPARE(next, expected);
    }

    // ---- request shapes against a scripted peer -----------------------------------

    void requestShapes_data()
    {
        SdkPeerTest::addShapeColumns();
        // Each row gives a call, the method and parameters it must send, the result the peer
        // answers with and what the call must return. Object ids travel as decimal strings, so 7
        // is sent as "7".
        const auto row = SdkPeerTest::addShape;
        row("setNumbering: empty source sent as local",
            [](TarvexSDK& s) { return QJsonValue(s.setNumbering(7, {{"source", ""}, {"step", 2}})); },
            "setNumbering", {{"id", "7"}, {"source", "local"}, {"step", 2}}, true, true);
        // A source of the wrong type is treated like an empty one and sent as "local", not passed
        // on as the number 5.
        row("setNumbering: a source that is no string",
            [](TarvexSDK& s) { return QJsonValue(s.setNumbering(7, {{"source", 5}})); }, "setNumbering",
            {{"id", "7"}, {"source", "local"}}, true, true);
        // Spaces are sent as given; only an empty or non-string source is replaced.
        row("setNumbering: untrimmed source", [](TarvexSDK& s) { return QJsonValue(s.setNumbering(7, {{"source", " a "}})); },
            "setNumbering", {{"id", "7"}, {"source", " a "}}, true, true);
        // A missing source key stays missing. Filling in "local" here would move the object off
        // its counter whenever another field is set.
        row("setNumbering: no source key", [](TarvexSDK& s) { return QJsonValue(s.setNumbering(7, {{"enabled", true}})); },
            "setNumbering", {{"id", "7"}, {"enabled", true}}, true, true);
        row("numberingInfo", [](TarvexSDK& s) { return QJsonValue(s.numberingInfo(7)); }, "numberingInfo",
            {{"id", "7"}}, QJsonObject{{"kind", "text"}}, QJsonObject{{"kind", "text"}});
        // Repeated ids are sent in their order without being merged, which is what lets the result
        // count them.
        row("numberingReset ids", [](TarvexSDK& s) { return QJsonValue(s.numberingReset({5, 5, 99})); },
            "numberingReset", {{"ids", QJsonArray{"5", "5", "99"}}}, 3, 3);
        // "All" is sent as an empty array, not by leaving the key out, and the -1 comes back
        // unchanged.
        row("numberingReset all", [](TarvexSDK& s) { return QJsonValue(s.numberingReset({})); }, "numberingReset",
            {{"ids", QJsonArray()}}, -1, -1);
        row("numberingAdvance", [](TarvexSDK& s) { return QJsonValue(s.numberingAdvance({12})); },
            "numberingAdvance", {{"ids", QJsonArray{"12"}}}, QJsonObject{{"advanced", 1}},
            QJsonObject{{"advanced", 1}});
        // The value is larger than 32 bits can hold, so a narrowing on the way into the request
        // would show.
        row("vtsSetNext", [](TarvexSDK& s) { return QJsonValue(s.vtsSetNext("a", 9000000000LL)); }, "vtsSetNext",
            {{"id", "a"}, {"next", 9000000000LL}}, true, true);
        row("vtsMigrate", [](TarvexSDK& s) { return QJsonValue(s.vtsMigrate()); }, "vtsMigrate", {},
            QJsonObject{{"migrated", 0}}, QJsonObject{{"migrated", 0}});
        row("vtsRebuild", [](TarvexSDK& s) { return QJsonValue(s.vtsRebuild()); }, "vtsRebuild", {},
            QJsonObject{{"rebuilt", 2}}, QJsonObject{{"rebuilt", 2}});
        row("vtsSources", [](TarvexSDK& s) { return QJsonValue(s.vtsSources()); }, "vtsSources", {},
            QJsonArray{QJsonObject{{"id", "x"}}}, QJsonArray{QJsonObject{{"id", "x"}}});
    }

    void requestShapes() { SdkPeerTest::runShape(); }

    void remoteReplies_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Whether errorOccurred is emitted. Calls that change something signal a failure; the
        // queries numberingInfo and vtsSources merely store it.
        QTest::addColumn<bool>("signalled");
        const Op setNext = [](TarvexSDK& s) { return QJsonValue(s.vtsSetNext("a", 1)); };
        // A reply may hold a false result and an error text but no code. The SDK then supplies 10
        // itself and keeps the text.
        QTest::newRow("vtsSetNext: failed save without a code")
            << setNext << QJsonObject{{"result", false}, {"error", "disk full"}} << QJsonValue(false) << 10
            << "disk full" << true;
        // With no text either, the SDK words the error itself and adds the counter's id.
        QTest::newRow("vtsSetNext: false without error")
            << setNext << QJsonObject{{"result", false}} << QJsonValue(false) << 10 << "vtsSetNext 失败：a" << true;
        QTest::newRow("vtsSetNext: the application's code")
            << setNext << QJsonObject{{"error", "vts source not found: a"}, {"errorCode", 15}} << QJsonValue(false)
            << 15 << "vts source not found: a" << true;
        QTest::newRow("setNumbering: refused")
            << Op([](TarvexSDK& s) { return QJsonValue(s.setNumbering(3, {{"step", 0}})); })
            << QJsonObject{{"error", "Invalid numbering config (step must be non-zero, padding >= 0)"},
                           {"errorCode", 15}}
            << QJsonValue(false) << 15 << "Invalid numbering config (step must be non-zero, padding >= 0)" << true;
        QTest::newRow("numberingReset: error")
            << Op([](TarvexSDK& s) { return QJsonValue(s.numberingReset({})); })
            << QJsonObject{{"error", "Document is busy (marking in progress)"}, {"errorCode", 7}} << QJsonValue(0)
            << 7 << "Document is busy (marking in progress)" << true;
        QTest::newRow("numberingAdvance: time-out code kept")
            << Op([](TarvexSDK& s) { return QJsonValue(s.numberingAdvance({})); })
            << QJsonObject{{"error", "x"}, {"errorCode", 11}} << QJsonValue(QJsonObject()) << 11 << "x" << true;
        // The peer reports no error at all; the SDK reads the empty object as "not found" and sets
        // code 5 with its own text.
        QTest::newRow("numberingInfo: empty result")
            << Op([](TarvexSDK& s) { return QJsonValue(s.numberingInfo(3)); }) << QJsonObject{{"result", QJsonObject()}}
            << QJsonValue(QJsonObject()) << 5 << "对象不是文字或条码：id=3" << false;
        QTest::newRow("numberingInfo: error stored without signal")
            << Op([](TarvexSDK& s) { return QJsonValue(s.numberingInfo(3)); })
            << QJsonObject{{"error", "x"}, {"errorCode", 15}} << QJsonValue(QJsonObject()) << 15 << "x" << false;
        // A query that gets an error without a code keeps code 0 and the text, so the text is what
        // tells a failed listing from an empty one. Compare vtsSetNext, where a missing code
        // becomes 10.
        QTest::newRow("vtsSources: error stored without signal")
            << Op([](TarvexSDK& s) { return QJsonValue(s.vtsSources()); }) << QJsonObject{{"error", "y"}}
            << QJsonValue(QJsonArray()) << 0 << "y" << false;
    }

    void remoteReplies()
    {
        QFETCH(Op, op);
        QFETCH(QJsonObject, reply);
        QFETCH(QJsonValue, expected);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, signalled);
        // The reply is captured by value and wrapped for the request at hand. The peer is declared
        // before the SDK, so it is destroyed after it and stays reachable for the SDK's whole
        // life.
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) { return ScriptedRpcPeer::replyFor(request, reply); });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        QCOMPARE(op(sdk), expected);
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), message);
        QCOMPARE(errors.count(), signalled ? 1 : 0);
    }

    void remoteListingKeepsTheLastError()
    {
        // Answers by method: the counter change is refused and other requests get an empty array,
        // so one connection shows a failure followed by a successful listing.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            if (request.value("method") == "vtsSetNext")
                return ScriptedRpcPeer::replyFor(request, {{"error", "vts source not found: x"}, {"errorCode", 15}});
            return {ScriptedRpcPeer::resultFor(request, QJsonArray())};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QVERIFY(!sdk.vtsSetNext("x", 1));
        QVERIFY(sdk.vtsSources().isEmpty());
        // The listing succeeded and came back empty, yet the earlier refusal is still the last
        // error. Callers cannot use the last error to judge whether vtsSources worked without
        // clearing it first.
        QCOMPARE(int(sdk.lastErrorCode()), 15);
        QCOMPARE(sdk.lastError(), QString("vts source not found: x"));
    }
};

// Unlike the guiless main of the other test, this gives a GUI application when Qt Gui or Widgets
// is linked, which working with real text and barcode objects needs.
QTEST_MAIN(TstTarvexSdkNumbering)
#include "tst_tarvexsdknumbering.moc"
