/*
 * Checks the two step objects that sit among the marked ones, MarkIO and MarkTimer. Both draw a
 * glyph for the screen but return an empty mark path. Values are bounded in the setters as well as
 * on reading a record or snapshot, so what is stored always fits and round-trips. Reads start from
 * objects with other values, because a missing key has to give the default and not keep what was
 * there. One test puts the steps into a MarkDocument to count the change signals their setters
 * cause.
 */
#include "document/markdocument.h"
#include "objects/markio.h"
#include "objects/marktimer.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Opens the record and snapshot hooks to the test.
class IOProbe : public MarkIO
{
public:
    using MarkIO::MarkIO;
    using MarkIO::captureExtra;
    using MarkIO::deserializeExtra;
    using MarkIO::restoreExtra;
    using MarkIO::serializeExtra;
};

// The same for the timer. The inherited constructor matters too:
// longDelaysAreClampedSoTheyRoundTrip() uses it to check that a delay given at construction is
// bounded.
class TimerProbe : public MarkTimer
{
public:
    using MarkTimer::MarkTimer;
    using MarkTimer::captureExtra;
    using MarkTimer::deserializeExtra;
    using MarkTimer::restoreExtra;
    using MarkTimer::serializeExtra;
};

} // namespace

class TestMarkIO : public QObject
{
    Q_OBJECT
private slots:
    void newStepDefaults()
    {
        const MarkIO io(MarkIO::WaitInput);
        QCOMPARE(io.type(), MarkObjectType::IO);
        QCOMPARE(io.kind(), MarkIO::WaitInput);
        QCOMPARE(io.port(), 0);
        QCOMPARE(io.value(), true);
        QCOMPARE(io.pwm(), quint16(0));
        // The glyph is for the screen only. A path here would be marked on the workpiece.
        QVERIFY(io.localMarkPath().isEmpty());
        const MarkTimer timer(250);
        QCOMPARE(timer.type(), MarkObjectType::Timer);
        QCOMPARE(timer.delayMs(), 250u);
        QVERIFY(timer.localMarkPath().isEmpty());
    }

    // The port stays within 0 to 255: a value outside is moved to the nearest bound, not refused
    // and not wrapped.
    void portIsBounded_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        QTest::newRow("negative") << -3 << 0;
        QTest::newRow("above") << 300 << 255;
        QTest::newRow("inside") << 14 << 14;
    }
    void portIsBounded()
    {
        QFETCH(int, given);
        QFETCH(int, stored);
        MarkIO io(MarkIO::Output);
        io.setPort(given);
        QCOMPARE(io.port(), stored);
    }

    void settersReportRealChangesOnly()
    {
        MarkDocument doc;
        auto owned = std::make_unique<MarkIO>(MarkIO::Output);
        // The document takes ownership in addObject(), so the plain pointer is taken before the
        // move and is valid as long as the document holds the object.
        MarkIO* io = owned.get();
        doc.addObject(std::move(owned));
        // Attached after the object was added, so the count holds nothing but what the setters
        // cause.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        io->setPort(5);
        io->setPort(5);
        // Compared after bounding: 5000 becomes 255 and counts as a change, while the 255 that
        // follows changes nothing.
        io->setPort(5000); // -> 255
        io->setPort(255);
        io->setValue(true);
        io->setValue(false);
        io->setPwm(0);
        io->setPwm(100);
        io->setKind(MarkIO::Output);
        io->setKind(MarkIO::WaitInput);
        // The five are port 5, port 255, value false, pwm 100 and kind WaitInput. The other calls
        // repeat the current value, among them value true and pwm 0, which are the defaults.
        QCOMPARE(changed.count(), 5);
        QCOMPARE(changed.first().first().toULongLong(), io->id());

        auto ownedTimer = std::make_unique<MarkTimer>(10);
        MarkTimer* timer = ownedTimer.get();
        doc.addObject(std::move(ownedTimer));
        // Drops the five signals from above and any that adding the timer caused.
        changed.clear();
        timer->setDelayMs(10);
        timer->setDelayMs(20);
        QCOMPARE(changed.count(), 1);
    }

    void glyphFollowsKind()
    {
        MarkIO io(MarkIO::Output);
        const QPainterPath output = io.localPath();
        io.setKind(MarkIO::WaitInput);
        const QPainterPath wait = io.localPath();
        QVERIFY(output != wait);
        // The wait glyph is the frame and four straight strokes: two leads and
        // the two plates.
        QCOMPARE(wait.elementCount(), 5 + 4 * 2);
        for (int i = 5; i < wait.elementCount(); ++i)
            QVERIFY(!wait.elementAt(i).isCurveTo());
        bool curves = false;
        for (int i = 0; i < output.elementCount(); ++i)
            curves = curves || output.elementAt(i).isCurveTo();
        // The output glyph must hold at least one curve, which tells the two kinds apart by shape
        // and not just by position.
        QVERIFY(curves);
    }

    void boundsAreTheSelectionFrame()
    {
        const MarkIO io(MarkIO::Output);
        QCOMPARE(io.localBounds(), QRectF(-2, -1, 4, 2));
        // The drawn glyph reaches 0.36 beyond the local bounds on each side: 4 + 2 * 0.36 is 4.72.
        // Bounds taken from the path would therefore make the selection frame too large. The timer
        // has no such margin.
        QCOMPARE(io.localPath().boundingRect(), QRectF(-2.36, -1.36, 4.72, 2.72));
        const MarkTimer timer(1);
        QCOMPARE(timer.localBounds(), QRectF(-2, -2, 4, 4));
        QCOMPARE(timer.localPath().boundingRect(), QRectF(-2, -2, 4, 4));
    }

    void ioRecordReads_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("pwm");
        QTest::newRow("empty") << QJsonObject() << 0 << 0 << true << 0;
        QTest::newRow("wait") << QJsonObject{{"ioKind", "wait_in"}} << 1 << 0 << true << 0;
        // The kind is matched with its case. A text that is not known reads as kind 0, the same as
        // a missing key.
        QTest::newRow("case differs") << QJsonObject{{"ioKind", "WAIT_IN"}} << 0 << 0 << true << 0;
        QTest::newRow("port 1000") << QJsonObject{{"ioPort", 1000}} << 0 << 255 << true << 0;
        QTest::newRow("port -4") << QJsonObject{{"ioPort", -4}} << 0 << 0 << true << 0;
        // Held at the top of 16 bits. Cutting off the upper bits would give 4464 instead.
        QTest::newRow("pwm 70000") << QJsonObject{{"ioPwm", 70000}} << 0 << 0 << true << 65535;
        QTest::newRow("level false") << QJsonObject{{"ioVal", false}} << 0 << 0 << false << 0;
        // A text is not taken as a number, so the port becomes 0 rather than 7.
        QTest::newRow("port not a number") << QJsonObject{{"ioPort", "7"}} << 0 << 0 << true << 0;
    }
    void ioRecordReads()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, kind);
        QFETCH(int, port);
        QFETCH(bool, value);
        QFETCH(int, pwm);
        // Kind, port and pwm all start away from their defaults, so a key that is skipped instead
        // of reset shows up in the rows.
        IOProbe io(MarkIO::WaitInput);
        io.setPort(9);
        io.setPwm(9);
        io.deserializeExtra(record);
        QCOMPARE(int(io.kind()), kind);
        QCOMPARE(io.port(), port);
        QCOMPARE(io.value(), value);
        QCOMPARE(int(io.pwm()), pwm);
    }

    void ioRecordRoundTrip()
    {
        IOProbe io(MarkIO::WaitInput);
        io.setPort(15);
        io.setValue(false);
        io.setPwm(1234);
        QJsonObject json;
        io.serializeExtra(json);
        QCOMPARE(json.value("ioKind").toString(), QStringLiteral("wait_in"));
        // Starts as the other kind, so the kind and its glyph must both change on reading.
        IOProbe back(MarkIO::Output);
        back.deserializeExtra(json);
        QCOMPARE(back.kind(), MarkIO::WaitInput);
        QCOMPARE(back.port(), 15);
        QCOMPARE(back.value(), false);
        QCOMPARE(back.pwm(), quint16(1234));
        // Reading back rebuilds the glyph of the kind read.
        QCOMPARE(back.localPath(), io.localPath());
    }

    void ioSnapshotRestores_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("pwm");
        QTest::newRow("empty") << QVariantMap() << 0 << 0 << true << 0;
        // A snapshot is bounded like a record: -5 becomes 0 and does not wrap round to 65531. The
        // level is missing and reads as true.
        QTest::newRow("bounded") << QVariantMap{{"ioKind", "wait_in"}, {"ioPort", 1000}, {"ioPwm", -5}}
                                 << 1 << 255 << true << 0;
    }
    void ioSnapshotRestores()
    {
        QFETCH(QVariantMap, map);
        QFETCH(int, kind);
        QFETCH(int, port);
        QFETCH(bool, value);
        QFETCH(int, pwm);
        IOProbe io(MarkIO::Output);
        io.setPwm(3);
        io.restoreExtra(map);
        QCOMPARE(int(io.kind()), kind);
        QCOMPARE(io.port(), port);
        QCOMPARE(io.value(), value);
        QCOMPARE(int(io.pwm()), pwm);
    }

    void ioSnapshotRoundTrip()
    {
        IOProbe io(MarkIO::WaitInput);
        io.setPort(7);
        io.setPwm(77);
        io.setValue(false);
        const QVariantMap map = io.captureExtra();
        // QVariantMap sorts its keys, so the list is in alphabetical order. A new key in the
        // snapshot has to be added here in its place.
        QCOMPARE(map.keys(), (QStringList{"ioKind", "ioPort", "ioPwm", "ioVal"}));
        IOProbe back(MarkIO::Output);
        back.restoreExtra(map);
        QCOMPARE(back.kind(), MarkIO::WaitInput);
        QCOMPARE(back.port(), 7);
        QCOMPARE(back.pwm(), quint16(77));
        QCOMPARE(back.value(), false);
    }

    void timerRecordReads_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<quint32>("delay");
        QTest::newRow("negative") << QJsonObject{{"timerDelay", -5}} << 0u;
        QTest::newRow("missing") << QJsonObject{{"timerKind", "other"}} << 0u;
        QTest::newRow("value") << QJsonObject{{"timerDelay", 1500}} << 1500u;
        // 5e9 does not fit 32 bits and must stop at the maximum. Wrapping round would give a delay
        // of 705032704 ms, which looks valid but is wrong.
        QTest::newRow("beyond 32 bits") << QJsonObject{{"timerDelay", 5e9}} << MarkTimer::kDelayMaxMs;
    }
    void timerRecordReads()
    {
        QFETCH(QJsonObject, record);
        QFETCH(quint32, delay);
        // Starts at 42, so a 0 can only come from the read.
        TimerProbe timer(42);
        timer.deserializeExtra(record);
        QCOMPARE(timer.delayMs(), delay);
    }

    // The delay is unsigned but held to the largest signed 32-bit number, 2147483647, so it
    // survives the file and the snapshot alike. The first two rows sit right at the edge: the
    // limit itself is kept and one more is cut.
    void longDelaysAreClampedSoTheyRoundTrip_data()
    {
        QTest::addColumn<quint32>("given");
        QTest::addColumn<quint32>("stored");
        QTest::newRow("largest signed") << 2147483647u << 2147483647u;
        QTest::newRow("one above") << 2147483648u << 2147483647u;
        QTest::newRow("largest unsigned") << 4294967295u << 2147483647u;
    }
    void longDelaysAreClampedSoTheyRoundTrip()
    {
        QFETCH(quint32, given);
        QFETCH(quint32, stored);
        TimerProbe timer(0);
        timer.setDelayMs(given);
        QCOMPARE(timer.delayMs(), stored);
        // The constructor must bound as the setter does, or a long delay given there would change
        // on the first save and load.
        QCOMPARE(TimerProbe(given).delayMs(), stored);
        QJsonObject json;
        timer.serializeExtra(json);
        QCOMPARE(json.value("timerKind").toString(), QStringLiteral("delay"));
        TimerProbe fromFile(0);
        fromFile.deserializeExtra(json);
        QCOMPARE(fromFile.delayMs(), stored);
        TimerProbe fromSnapshot(0);
        fromSnapshot.restoreExtra(timer.captureExtra());
        QCOMPARE(fromSnapshot.delayMs(), stored);
    }

    // A negative delay becomes 0. As an unsigned number it would turn into a wait of several
    // weeks.
    void timerSnapshotNegativeIsZero()
    {
        TimerProbe timer(9);
        timer.restoreExtra(QVariantMap{{"timerDelay", -5}});
        QCOMPARE(timer.delayMs(), 0u);
        timer.restoreExtra(QVariantMap{});
        QCOMPARE(timer.delayMs(), 0u);
    }

    void cloneKeepsEverything()
    {
        MarkIO io(MarkIO::WaitInput);
        io.setId(31);
        io.setPort(14);
        io.setValue(false);
        io.setPwm(500);
        io.setPosition(QPointF(3, 4));
        const auto copy = io.clone();
        // Checks that the copy is a real MarkIO and not just the base part. The pointer belongs to
        // copy and must not outlive it.
        const auto* c = dynamic_cast<const MarkIO*>(copy.get());
        QVERIFY(c);
        QCOMPARE(c->id(), quint64(31));
        QCOMPARE(c->kind(), MarkIO::WaitInput);
        QCOMPARE(c->port(), 14);
        QCOMPARE(c->value(), false);
        QCOMPARE(c->pwm(), quint16(500));
        QCOMPARE(c->position(), QPointF(3, 4));
        // The glyph has to match as well: a clone with the right kind but the outline of the other
        // one would look wrong on screen.
        QCOMPARE(c->localPath(), io.localPath());

        MarkTimer timer(1234);
        timer.setId(32);
        const auto tcopy = timer.clone();
        const auto* t = dynamic_cast<const MarkTimer*>(tcopy.get());
        QVERIFY(t);
        QCOMPARE(t->id(), quint64(32));
        QCOMPARE(t->delayMs(), 1234u);
    }
};

// A main() of its own again, so these tests run as a separate program from the barcode and image
// ones.
QTEST_MAIN(TestMarkIO)
#include "tst_markio.moc"
