/*
 * Runs the PLT, Gerber and DST readers over installed sample files and one stitch design built in
 * memory. The first tests compare sizes, line lengths, arc counts, repeats and cut-outs with known
 * figures, mostly by calling the reader directly; the suffix test goes through GeometryImporter
 * instead, because that is where the format is chosen. The later ones cut and alter the same files
 * and accept either a good read or one of the readers' known error texts. Sample names pass
 * through samplePath, which also unpacks the one compressed file.
 */
#include "import/dstparser.h"
#include "import/geometryimporter.h"
#include "import/gerberparser.h"
#include "import/pltparser.h"

#include "common/filetesthelpers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Real files of other tools' Debian packages (see scripts/packages.sh).
namespace {

const QString kHpTests = QStringLiteral("/usr/share/doc/hp2xx/hp-tests/");
const QString kGerbv = QStringLiteral("/usr/share/doc/gerbv/examples/");

// Test columns carry these as int; damagedSamplesFailCleanly casts the value back.
enum Reader { Plt, Dst, Gerber };

// Feeds bytes straight to a reader, with no file in between. PLT takes decoded text, so the bytes
// go through decode first; the other two take raw bytes and a file name, which is made up here.
ReaderResult parseBytes(Reader reader, const QByteArray& bytes)
{
    switch (reader) {
    case Plt:
        return PltParser::parseContent(PltParser::decode(bytes));
    case Dst:
        return DstParser::parseContent(bytes, QStringLiteral("cut.dst"));
    default:
        return GerberParser::parseContent(bytes, QStringLiteral("cut.gbr"));
    }
}

// The texts each reader may fail with (up to their numbers).
bool isReaderText(Reader reader, const QString& error)
{
    // Only the start of a text is compared, because counts and sizes follow it. A reader that
    // gains a new error text needs its prefix added here, or the damaged-file test will reject it.
    QStringList prefixes;
    switch (reader) {
    case Plt:
        prefixes << QStringLiteral("PLT 文件不含可绘制内容（共识别 ");
        break;
    case Dst:
        prefixes << QStringLiteral("DST 文件太小（") << QStringLiteral("DST 文件中无可导入的刺绣数据（共 ")
                 << QStringLiteral("DST 文件中无可导入的图形");
        break;
    default:
        prefixes << QStringLiteral("Gerber 文件内容为空") << QStringLiteral("Gerber 文件中无可导入的图形")
                 << QStringLiteral("Gerber 文件的图形点数超过上限（")
                 << QStringLiteral("Gerber 文件的清除极性图形");
        break;
    }
    for (const QString& p : prefixes) {
        if (error.startsWith(p))
            return true;
    }
    return false;
}

// A small design in the published DST record encoding: a zigzag in two colours.
QByteArray dstDesign()
{
    // 512 bytes of blank header come first, then records of three bytes. Each colour has 20
    // stitches, a jump, 20 more stitches and a colour change, which is 42 records. With the end
    // record the design takes 512 + 2 * 42 * 3 + 3 = 767 bytes.
    QByteArray data(512, ' ');
    const char stitchUp[] = {char(0x05), char(0x20), char(0x03)};   // +10 x, +27 y
    const char stitchDown[] = {char(0x05), char(0x10), char(0x03)}; // +10 x, -27 y
    const char jump[] = {char(0x00), char(0x04), char(0x83)};       // +27 x
    const char colour[] = {char(0x00), char(0x00), char(0xC3)};
    for (int c = 0; c < 2; ++c) {
        // Up and down stitches alternate, so 20 of them move 200 units in x and end at the y they
        // started from.
        for (int i = 0; i < 20; ++i)
            data.append(i % 2 ? stitchDown : stitchUp, 3);
        data.append(jump, 3);
        for (int i = 0; i < 20; ++i)
            data.append(i % 2 ? stitchDown : stitchUp, 3);
        data.append(colour, 3);
    }
    // The length has to be given because the record begins with zero bytes, which would otherwise
    // end the string at once.
    data.append("\x00\x00\xF3", 3);
    return data;
}

} // namespace

class TestImportSamples : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so the unpacked acad.hp is shared by all tests that ask
    // for it.
    QTemporaryDir m_dir;

    // A name with a slash belongs to the Gerber examples, one without to the HP-GL tests. acad.hp
    // is installed compressed and is unpacked on first use.
    QString samplePath(const QString& name)
    {
        if (name == QLatin1String("acad.hp")) {
            const QString out = m_dir.filePath(name);
            if (!QFile::exists(out)) {
                QProcess gz;
                gz.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), kHpTests + name + QStringLiteral(".gz")});
                // If gzip cannot run or fails, no file is written. The path is returned all the
                // same, and the caller finds out when it looks for the file.
                if (gz.waitForFinished(30000) && gz.exitCode() == 0) {
                    QFile f(out);
                    if (f.open(QIODevice::WriteOnly))
                        f.write(gz.readAllStandardOutput());
                }
            }
            return out;
        }
        return (name.contains(QLatin1Char('/')) ? kGerbv : kHpTests) + name;
    }

private slots:
    // Has no test function of its own name; samplesRead_data calls it to fill its table.
    void samples_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("reader");
        for (const char* n : {"arcs.hp", "fill.plt", "pw.hpg", "acad.hp"})
            QTest::newRow(n) << QString::fromLatin1(n) << int(Plt);
        for (const char* n : {"hellboard/hellboard.front.gbr", "amacro-ref/1.grb", "polarity/6_vbat.gbr",
                              "dan/top_sr.gbx", "Mentor-BoardStation/artwork_1.grb", "ekf2/d1.grb"})
            QTest::newRow(n) << QString::fromLatin1(n) << int(Gerber);
    }

    void samplesRead_data() { samples_data(); }
    void samplesRead()
    {
        QFETCH(QString, name);
        QFETCH(int, reader);
        const QString path = samplePath(name);
        // A missing sample is a failure here, not a skip.
        QVERIFY2(QFile::exists(path), qPrintable(path + QStringLiteral(" missing: run scripts/packages.sh")));
        const ReaderResult r = reader == Plt ? PltParser::parseFile(path) : GerberParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.geometry.elements.isEmpty());
        QVERIFY(r.geometry.bounds.width() > 0 && r.geometry.bounds.height() > 0);
        // Every element must point at an existing layer name, since layerIndex is used as an index
        // into that list.
        for (const ImportGeometry::Element& e : r.geometry.elements)
            QVERIFY(e.layerIndex >= 0 && e.layerIndex < r.geometry.layerNames.size());
    }

    void hellboardLayerIsNamedAfterFile()
    {
        // The layer name drops the directory and the last suffix only, so the inner dot in
        // "hellboard.front" stays.
        const ReaderResult r = GerberParser::parseFile(samplePath(QStringLiteral("hellboard/hellboard.front.gbr")));
        QCOMPARE(r.geometry.layerNames, QStringList{QStringLiteral("hellboard.front")});
    }

    // Sizes an independent Gerber viewer gives these files (the extent of its
    // centre lines and flash outlines, in mm).
    void gerberSizesMatchReference_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // Units set by G70 (inches) in a word, not by %MOIN.
        QTest::newRow("eaglecad1/top-cop.gbx") << QStringLiteral("eaglecad1/top-cop.gbx") << 99.060 << 78.740;
        QTest::newRow("jj/l1-orig.grb") << QStringLiteral("jj/l1-orig.grb") << 89.170 << 56.050;
        // No unit named at all: read in inches, as the viewer reads it.
        QTest::newRow("ekf2/sieb0.grb") << QStringLiteral("ekf2/sieb0.grb") << 197.206 << 137.516;
        QTest::newRow("ekf2/l1.grb") << QStringLiteral("ekf2/l1.grb") << 197.206 << 137.516;
    }
    void gerberSizesMatchReference()
    {
        QFETCH(QString, name);
        QFETCH(double, width);
        QFETCH(double, height);
        const ReaderResult r = GerberParser::parseFile(samplePath(name));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QSizeF size = r.geometry.bounds.size();
        // The slack of 0.05 mm covers rounding in the reference figures. A mix-up of inches and
        // millimetres would be off by a factor of 25.4 and could not pass.
        QVERIFY2(qAbs(size.width() - width) < 0.05 && qAbs(size.height() - height) < 0.05,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(size.width()).arg(size.height())));
    }

    // Silkscreen and fabrication layers are mostly lone straight tracks: the
    // length of every centre line together, as the reference viewer draws
    // them (mm).
    void gerberTrackLengthMatchesReference_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("length");
        QTest::newRow("protel silkscreen") << QStringLiteral("protel-pnp/SE_SG_IF_V2.GTO") << 6937.45;
        QTest::newRow("front silkscreen") << QStringLiteral("pick-and-place/LED.frontsilk.gbr") << 1648.5;
        QTest::newRow("fabrication layer") << QStringLiteral("hellboard/hellboard.fab.gbr") << 1638.4;
    }
    void gerberTrackLengthMatchesReference()
    {
        QFETCH(QString, name);
        QFETCH(double, length);
        const ReaderResult r = GerberParser::parseFile(samplePath(name));
        QVERIFY2(r.ok, qPrintable(r.error));
        // Adds up the distance from each path point to the one before it. A move starts a new
        // stroke, so the gap leading to it is not counted.
        double drawn = 0;
        for (const ImportGeometry::Element& e : r.geometry.elements) {
            const QPainterPath& p = e.localPath;
            for (int i = 1; i < p.elementCount(); ++i) {
                if (!p.elementAt(i).isMoveTo())
                    drawn += QLineF(p.elementAt(i - 1), p.elementAt(i)).length();
            }
        }
        // The sum may be off by half a percent, which is about 35 mm for the longest sample.
        QVERIFY2(qAbs(drawn - length) < 0.005 * length, qPrintable(QString::number(drawn)));
    }

    // Layer files of the viewer's examples under the suffixes board tools
    // give them, found as Gerber and read.
    void gerberLayerSuffixesAreRead_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* n : {"ekf2/l2.grb", "cslk/cslk.gbx", "nollezappare/AssemblyTop.gdo", "thermal/dsp.GP1",
                              "protel-pnp/SE_SG_IF_V2.GM1", "protel-pnp/SE_SG_IF_V2.GD1", "protel-pnp/SE_SG_IF_V2.GG1",
                              "orcad/rs232_cm.top", "orcad/rs232_cm.bot", "orcad/rs232_cm.sst", "orcad/rs232_cm.ssb",
                              "orcad/rs232_cm.smt", "orcad/rs232_cm.smb", "orcad/rs232_cm.ast", "orcad/rs232_cm.asb"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void gerberLayerSuffixesAreRead()
    {
        QFETCH(QString, name);
        // Goes through GeometryImporter, not the Gerber parser, because recognising the suffix is
        // the point of this test.
        const GeometryImporter::ParseResult r = GeometryImporter::parseFile(samplePath(name));
        // The format is checked before ok, so an unrecognised suffix shows up as such and not as a
        // read error.
        QCOMPARE(r.format, QStringLiteral("GBR"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.geometry.elements.isEmpty());
    }

    // am-test flashes one macro of each primitive beside a dot each: all 18
    // flashes come in, the macros as large as the reference viewer draws
    // their outlines (mm).
    void gerberMacroFlashesMatchReference_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("centre line") << QSizeF(6.287, 6.287);
        QTest::newRow("lower-left line") << QSizeF(23.349, 23.349);
        QTest::newRow("outline") << QSizeF(16.878, 16.877);
        QTest::newRow("triangle") << QSizeF(10.335, 10.831);
        QTest::newRow("hexagon") << QSizeF(12.700, 10.998);
    }
    void gerberMacroFlashesMatchReference()
    {
        QFETCH(QSizeF, size);
        const ReaderResult r = GerberParser::parseFile(samplePath(QStringLiteral("am-test/am-test.gbx")));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The 18 flashes come with one further element, hence 19 in all.
        QCOMPARE(r.geometry.elements.size(), 1 + 18);
        QVERIFY(r.geometry.warnings.isEmpty());
        int found = 0;
        for (const ImportGeometry::Element& e : r.geometry.elements) {
            if (qAbs(e.localBounds.width() - size.width()) < 0.005 && qAbs(e.localBounds.height() - size.height()) < 0.005)
                ++found;
        }
        // Exactly one element may have this size. None would mean a macro drawn wrongly, and two
        // would mean the size no longer identifies it.
        QCOMPARE(found, 1);
    }

    // The board tool behind these writes its arcs as "G75G03I…J…X…Y…D01".
    void gerberArcsInTwoCodeWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("arcs");
        QTest::newRow("cslk") << QStringLiteral("cslk/cslk.gbx") << 15;
        QTest::newRow("componentsilk") << QStringLiteral("numpres/numpres.pcb.output_componentsilk.grb") << 3;
    }
    void gerberArcsInTwoCodeWords()
    {
        QFETCH(QString, name);
        QFETCH(int, arcs);
        const ReaderResult r = GerberParser::parseFile(samplePath(name));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.arcCount, arcs);
    }

    // top_sr.gbx is top.gbx under "%SRX2Y3I4.000J3.000*%"; the reference
    // viewer shows it 101.6 mm wider and 152.4 mm taller.
    void gerberStepAndRepeatSample()
    {
        const ReaderResult one = GerberParser::parseFile(samplePath(QStringLiteral("dan/top.gbx")));
        const ReaderResult six = GerberParser::parseFile(samplePath(QStringLiteral("dan/top_sr.gbx")));
        QVERIFY2(one.ok && six.ok, qPrintable(one.error + six.error));
        // Two columns by three rows give six copies of each element.
        QCOMPARE(six.geometry.elements.size(), 6 * one.geometry.elements.size());
        // The box grows by the steps between copies, not by their number: one step of 4 in is
        // 101.6 mm across, and two steps of 3 in are 152.4 mm up.
        const QSizeF grown = six.geometry.bounds.size() - one.geometry.bounds.size();
        QVERIFY2(qAbs(grown.width() - 101.6) < 1e-6 && qAbs(grown.height() - 152.4) < 1e-6,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(grown.width()).arg(grown.height())));
    }

    // l1-orig.grb carves circles (clear regions) out of its first copper
    // areas: the first area loses the circle around (7.14, 2.738) in.
    void gerberClearRegionsCarveSample()
    {
        const ReaderResult r = GerberParser::parseFile(samplePath(QStringLiteral("jj/l1-orig.grb")));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The figures are inches from the file, turned into millimetres. The y axis points the
        // other way after reading, so the file's upper edge 2.8677 becomes the top at -2.8677 *
        // 25.4, and the height is the difference of the two y values.
        const QRectF area(6.9150 * 25.4, -2.8677 * 25.4, (7.2847 - 6.9150) * 25.4, (2.8677 - 2.4228) * 25.4);
        const QPointF hole(7.14 * 25.4, -2.738 * 25.4);
        int found = 0;
        for (const ImportGeometry::Element& e : r.geometry.elements) {
            const QRectF b = e.localBounds.translated(e.center);
            // The area is found by its place, with two opposite corners within 0.01 mm, so the
            // test does not depend on the order of the elements.
            if (QLineF(b.topLeft(), area.topLeft()).length() > 0.01
                || QLineF(b.bottomRight(), area.bottomRight()).length() > 0.01)
                continue;
            ++found;
            const QPainterPath path = e.localPath.translated(e.center);
            QVERIFY(!path.contains(hole));
            // A point 0.6 mm beside the centre must still be filled. Without this check an area
            // that had vanished as a whole would pass the line above.
            QVERIFY(path.contains(hole + QPointF(0.6, 0)));
        }
        QCOMPARE(found, 1);
    }

    // acad.hp draws with "PU;PA x,y;PD;PA x,y,…": only the pen state makes it a drawing.
    void acadDrawsThroughPenState()
    {
        const ReaderResult r = PltParser::parseFile(samplePath(QStringLiteral("acad.hp")));
        QVERIFY2(r.ok, qPrintable(r.error));
        // A reader that forgets the pen state between commands would find hardly anything to draw
        // here, so a plain lower limit is enough.
        QVERIFY(r.geometry.polylineCount > 100);
    }

    // Builds seven damaged versions of each source: six cut short and one with changed bytes.
    void damagedSamplesFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("reader");
        QList<QPair<QString, QByteArray>> sources;
        for (const char* n : {"arcs.hp", "fill.plt", "pw.hpg", "acad.hp", "hellboard/hellboard.front.gbr",
                              "amacro-ref/1.grb", "polarity/6_vbat.gbr", "dan/top_sr.gbx",
                              "Mentor-BoardStation/artwork_1.grb", "ekf2/d1.grb"})
            sources.append({QString::fromLatin1(n), TestFiles::readFile(samplePath(QString::fromLatin1(n)))});
        sources.append({QStringLiteral("design.dst"), dstDesign()});
        for (const auto& [name, bytes] : sources) {
            // An empty source would turn its rows into copies of the same empty input, so the
            // table stops here with the name of the file.
            QVERIFY2(!bytes.isEmpty(), qPrintable(name));
            // The reader follows from the name by the same rule samplePath uses: a slash means
            // Gerber, no slash means PLT, and the built design is known by its suffix.
            const int reader = name.endsWith(QLatin1String(".dst")) ? Dst
                               : name.contains(QLatin1Char('/'))     ? Gerber
                                                                     : Plt;
            // The share 0.0 gives empty input and 0.999 takes off the very end. For the 767 bytes
            // of the DST design, 0.5 leaves 383, which ends inside the header, and 0.999 leaves
            // 766, which breaks the end record.
            for (const double cut : {0.0, 0.01, 0.13, 0.5, 0.77, 0.999}) {
                const qsizetype n = qsizetype(bytes.size() * cut);
                QTest::addRow("%s cut at %lld", qPrintable(name), qlonglong(n)) << bytes.left(n) << reader;
            }
            QByteArray flipped = bytes;
            // Changes 39 bytes spread evenly over the file. The XOR with a value other than zero
            // makes sure each of them really differs, and the length stays the same.
            for (int k = 1; k < 40; ++k)
                flipped[flipped.size() * k / 40] = char(flipped.at(flipped.size() * k / 40) ^ 0x5A);
            QTest::addRow("%s flipped", qPrintable(name)) << flipped << reader;
        }
    }
    void damagedSamplesFailCleanly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, reader);
        const ReaderResult r = parseBytes(Reader(reader), bytes);
        // Damage need not lead to an error, as a shortened file may still hold a drawing. What
        // counts is that success carries no error text and failure carries one of the reader's
        // own.
        if (r.ok)
            QVERIFY(r.error.isEmpty());
        else
            QVERIFY2(isReaderText(Reader(reader), r.error), qPrintable(r.error));
    }

    void dstDesignReads()
    {
        const ReaderResult r = DstParser::parseContent(dstDesign(), QStringLiteral("zigzag.dst"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The jump inside each colour splits its stitches into two runs, so two colours give four
        // elements.
        QCOMPARE(r.geometry.elements.size(), 4);
        QCOMPARE(r.geometry.layerNames.size(), 3); // the closing colour change counts too
    }
};

QTEST_GUILESS_MAIN(TestImportSamples)
#include "tst_importsamples.moc"
