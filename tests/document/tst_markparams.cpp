/*
 * Pins down the defaults and byte layout of the parameter records, and how MarkDocument keeps one
 * MarkParams block per slot. Blocks are changed singly through setParams() and clearParams(), or
 * all together from raw bytes, and signal spies record which signal each path sends and whether it
 * sets the modified flag. The document-wide parameters are clamped on entry and reported only when
 * the stored value really changes.
 */
#include "document/markdocument.h"
#include "document/markparams.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

class TestMarkParams : public QObject
{
    Q_OBJECT
private slots:
    void laserParamsDefaults()
    {
        const LaserParams p;
        QCOMPARE(p.power, 60.0);
        QCOMPARE(p.speed, 1000.0);
        QCOMPARE(p.frequency, 50.0);
        QCOMPARE(p.repeatCount, 1);
        QCOMPARE(p.keepPower, 70.0);
        QCOMPARE(p.releaseTime, 2.0);
        QCOMPARE(p.jumpSpeed, 2000.0);
        QCOMPARE(p.cornerDelay, 5.0);
        QCOMPARE(p.jumpDelay, 150.0);
        QCOMPARE(p.laserOnDelay, 150.0);
        QCOMPARE(p.laserOffDelay, 150.0);
        QCOMPARE(p.pulseWidthNs, 200.0);
        QCOMPARE(p.simpleMode, false);
        QCOMPARE(p.zHeight, 0.0);
        QCOMPARE(p.useLayer0, false);
    }

    void newBlockIsZeroAndBlack()
    {
        // A LaserParams made on its own has working defaults, but the one inside a new block is
        // all zero. The marker of 0 tells readers not to use it.
        const MarkParams block;
        QCOMPARE(block.marker, quint64(0));
        QCOMPARE(block.color, 0xFF000000u);
        // Everything after the colour is zero, the laser record included.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
        // Offset 12 is where the 8-byte marker and the 4-byte colour end. Going byte by byte also
        // covers padding and reserved bytes, which a comparison of fields would miss.
        for (int i = 12; i < MarkParams::kSize; ++i) {
            if (bytes[i] != 0)
                QFAIL(qPrintable(QStringLiteral("byte %1 not zero").arg(i)));
        }
    }

    void blockImageHasTheFileLayout()
    {
        MarkParams block;
        block.marker = MarkParams::kMarkerSet;
        block.color = 0xFF112233u;
        // Assigned as a whole first, because the record in a new block holds zeros and not the
        // laser defaults.
        block.laser = LaserParams();
        block.laser.speed = 1234.5;
        block.laser.repeatCount = 7;
        block.laser.useLayer0 = true;
        const auto* bytes = reinterpret_cast<const char*>(&block);
        quint64 marker;
        std::memcpy(&marker, bytes, 8);
        QCOMPARE(marker, quint64(100));
        // 0xFF112233 is stored as 33 22 11 FF from offset 8, so blue comes first and alpha ends up
        // at offset 11.
        QCOMPARE(quint8(bytes[8]), quint8(0x33)); // little-endian ARGB
        QCOMPARE(quint8(bytes[11]), quint8(0xFF));
        double speed;
        // The laser record starts at offset 16. Within it the speed lies at 8, the repeat count at
        // 24 and useLayer0 at 112; moving or resizing a field breaks these offsets and with them
        // the raw block format.
        std::memcpy(&speed, bytes + 16 + 8, 8);
        QCOMPARE(speed, 1234.5);
        qint32 repeat;
        std::memcpy(&repeat, bytes + 16 + 24, 4);
        QCOMPARE(repeat, 7);
        QCOMPARE(quint8(bytes[16 + 112]), quint8(1));
    }

    void readLaserParamsUsesMarker_data()
    {
        // Only the exact value 100 makes a block's own laser record count. 101 is refused just
        // like 99, so this is an equality test and not a threshold.
        QTest::addColumn<quint64>("marker");
        QTest::addColumn<bool>("own");
        QTest::newRow("0") << quint64(0) << false;
        QTest::newRow("99") << quint64(99) << false;
        QTest::newRow("100") << quint64(100) << true;
        QTest::newRow("101") << quint64(101) << false;
    }
    void readLaserParamsUsesMarker()
    {
        QFETCH(quint64, marker);
        QFETCH(bool, own);
        MarkParams block; // laser record all zero
        block.marker = marker;
        const LaserParams p = readLaserParams(block);
        // The zeros in the block differ from every default checked here, which shows which of the
        // two sources was returned.
        QCOMPARE(p.power, own ? 0.0 : 60.0);
        QCOMPARE(p.speed, own ? 0.0 : 1000.0);
        QCOMPARE(p.repeatCount, own ? 0 : 1);
    }

    void defaultLayerColors_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("colour");
        QTest::newRow("0") << 0 << "#000000";
        QTest::newRow("1") << 1 << "#e61e1e";
        QTest::newRow("3") << 3 << "#1e50e6";
        QTest::newRow("7") << 7 << "#969696";
        QTest::newRow("8") << 8 << "#ff8000";
        QTest::newRow("15") << 15 << "#40c0c0";
        // Slots from 16 up and negative slots have no colour of their own and get black.
        QTest::newRow("16") << 16 << "#000000";
        QTest::newRow("-1") << -1 << "#000000";
    }
    void defaultLayerColors()
    {
        QFETCH(int, slot);
        QFETCH(QString, colour);
        const QColor c = MarkDocument::defaultLayerColor(slot);
        QCOMPARE(c.name(), colour);
        // Checked separately because QColor::name() leaves the alpha out by default.
        QCOMPARE(c.alpha(), 255);
    }

    void newDocumentBlocks()
    {
        MarkDocument doc;
        QCOMPARE(doc.params(2).color, 0xFF1EB41Eu);
        QCOMPARE(doc.params(200).color, 0xFF000000u);
        QCOMPARE(doc.params(5).marker, quint64(0));
        QCOMPARE(doc.documentParams().endTcUs, 0.0);
        // Filling in the default colours during construction must not make a new document look
        // edited.
        QVERIFY(!doc.isModified());
    }

    void outOfRangeSlots()
    {
        MarkDocument doc;
        // Comparing addresses shows that a bad slot gives a reference to slot 0 itself, not to a
        // copy or a spare block.
        QCOMPARE(&doc.params(-1), &doc.params(0));
        QCOMPARE(&doc.params(256), &doc.params(0));

        QSignalSpy changed(&doc, &MarkDocument::paramsChanged);
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        MarkParams block;
        block.marker = MarkParams::kMarkerSet;
        // Unlike reads, writes to a bad slot are dropped and do not fall back to slot 0; the last
        // check confirms that slot 0 kept its marker.
        doc.setParams(256, block);
        doc.clearParams(-1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modified.count(), 0);
        QCOMPARE(doc.params(0).marker, quint64(0));
    }

    void setParamsAlwaysEmitsAndKeepsReservedBytes()
    {
        MarkDocument doc;
        QSignalSpy changed(&doc, &MarkDocument::paramsChanged);
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        MarkParams block = doc.params(4);
        // The reserved bytes must pass through unchanged, so callers should edit a copy of the
        // current block, as here, and not start from a new one.
        block.reserved[100] = 0x5A;
        doc.setParams(4, block);
        doc.setParams(4, block); // identical: still reported
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toInt(), 4);
        QCOMPARE(modified.count(), 1); // only when the flag was clear
        QCOMPARE(doc.params(4).reserved[100], quint8(0x5A));
    }

    void clearParamsGivesBlackNotDefaultColour()
    {
        MarkDocument doc;
        MarkParams block = doc.params(3);
        block.marker = MarkParams::kMarkerSet;
        doc.setParams(3, block);
        QSignalSpy changed(&doc, &MarkDocument::paramsChanged);
        doc.clearParams(3);
        QCOMPARE(changed.count(), 1);
        // Clearing stores the state of a new MarkParams. The slot's default colour, #1e50e6, comes
        // back only through initDefaultColors().
        QCOMPARE(doc.params(3).color, 0xFF000000u);
        QCOMPARE(doc.params(3).marker, quint64(0));
    }

    void notifyParamsChangedPassesSlotUnchecked()
    {
        MarkDocument doc;
        QSignalSpy changed(&doc, &MarkDocument::paramsChanged);
        // 999 is no valid slot, yet the signal carries it on and the document becomes modified.
        // Receivers have to check the range themselves.
        doc.notifyParamsChanged(999);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 999);
        QVERIFY(doc.isModified());
    }

    void loadParamsFromBytes_data()
    {
        QTest::addColumn<int>("delta");
        QTest::newRow("exact") << 0;
        QTest::newRow("one short") << -1;
        QTest::newRow("one long") << 1;
    }
    void loadParamsFromBytes()
    {
        QFETCH(int, delta);
        MarkDocument doc;
        QByteArray bytes(MarkParams::kRunSize + delta, '\0');
        quint64 marker = MarkParams::kMarkerSet;
        // Puts a marker at the start of block 7 and leaves all other bytes zero, so that one slot
        // shows whether the run was taken over.
        std::memcpy(bytes.data() + 7 * MarkParams::kSize, &marker, 8);
        QSignalSpy reloaded(&doc, &MarkDocument::paramsReloaded);
        QSignalSpy changed(&doc, &MarkDocument::paramsChanged);
        // Any size other than kRunSize must be refused with a warning, and the blocks stay as they
        // were.
        if (delta != 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("loadParamsFromBytes"));
        doc.loadParamsFromBytes(bytes);
        // A bulk load sends one paramsReloaded and no paramsChanged for single slots.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reloaded.count(), delta == 0 ? 1 : 0);
        QCOMPARE(doc.params(7).marker, delta == 0 ? quint64(100) : quint64(0));
        // The bytes are taken as they are: a zero colour stays 0, fully transparent, with no
        // default put in. After a refused load the slot still has its default #969696.
        QCOMPARE(doc.params(7).color, delta == 0 ? 0u : 0xFF969696u);
        QCOMPARE(doc.isModified(), delta == 0);
    }

    void initDefaultColorsTouchesOnlyColours()
    {
        MarkDocument doc;
        MarkParams block = doc.params(1);
        block.color = 0xFF010203u;
        block.marker = MarkParams::kMarkerSet;
        doc.setParams(1, block);
        // Resets the flag set by setParams(), so the last check speaks for initDefaultColors()
        // alone.
        doc.setModified(false);
        QSignalSpy any(&doc, &MarkDocument::paramsChanged);
        doc.initDefaultColors();
        QCOMPARE(doc.params(1).color, 0xFFE61E1Eu);
        QCOMPARE(doc.params(1).marker, quint64(100));
        QCOMPARE(any.count(), 0);
        QVERIFY(!doc.isModified());
    }

    void setDocumentParamsClamps_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("plain") << 500.0 << 500.0 << true;
        // Values are limited to 0 through 1000000. Negative numbers and NaN become 0, which equals
        // the initial value, so those rows expect no signal.
        QTest::newRow("above max") << 2000000.0 << 1000000.0 << true;
        QTest::newRow("negative") << -5.0 << 0.0 << false;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0 << false;
        // 1e-13 is too close to the stored 0 to count as a change, so the old value stays.
        // QCOMPARE's tolerance is relative, so against 0.0 it accepts nothing but zero.
        QTest::newRow("within 1e-12") << 1e-13 << 0.0 << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 1000000.0 << true;
    }
    void setDocumentParamsClamps()
    {
        QFETCH(double, value);
        QFETCH(double, stored);
        QFETCH(bool, emitted);
        MarkDocument doc;
        QSignalSpy changed(&doc, &MarkDocument::documentParamsChanged);
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        DocumentMarkParams p;
        p.endTcUs = value;
        doc.setDocumentParams(p);
        QCOMPARE(doc.documentParams().endTcUs, stored);
        QCOMPARE(changed.count(), emitted ? 1 : 0);
        QCOMPARE(doc.isModified(), emitted);
        QCOMPARE(modified.count(), emitted ? 1 : 0);
    }

    void setDocumentParamsSameValueIsNoChange()
    {
        MarkDocument doc;
        DocumentMarkParams p;
        p.endTcUs = 300.0;
        doc.setDocumentParams(p);
        doc.setModified(false);
        QSignalSpy changed(&doc, &MarkDocument::documentParamsChanged);
        // The difference is about 3e-12, more than an absolute bound of 1e-12 would let pass. The
        // tolerance therefore has to grow with the value.
        p.endTcUs = 300.0 * (1.0 + 1e-14);
        doc.setDocumentParams(p);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!doc.isModified());
    }
};

QTEST_GUILESS_MAIN(TestMarkParams)
#include "tst_markparams.moc"
