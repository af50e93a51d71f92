/*
 * Builds EZD records as bytes in memory, parses them and checks how text and barcode records
 * arrive in the ImportGeometry: font and symbology, layout values, nested texts, wrapping groups,
 * outlines and fills. Further tests cover the JSON source dump and parse one input several times,
 * under trace switches or in fresh processes, comparing the models through summary(). The
 * executable is its own child process for the last of these, so main looks at an environment
 * variable before it starts any test. Tests that set a variable in their own process unset it
 * before their next check, because a failing QVERIFY leaves the test function at once.
 */
#include "ezdtestparse.h"

#include "import/ezd/ezdrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace EzdTest;

namespace {

using ChildRef = ImportGeometry::ChildRef;

// x and y are the corner with the smaller coordinates, not the centre. The defaults span 0 to 10
// on both axes, which the reader's mirroring turns into y from -10 to 0 in the scene; the expected
// bounds below rely on that.
QByteArray square(double x = 0, double y = 0, double size = 10)
{
    return rect(QPointF(x, y), QPointF(x + size, y + size));
}

// One extra of a text record: two bytes and two structs.
QByteArray textExtra()
{
    return le16(0) + structOf({i32(1)}) + structOf({i32(2)});
}

// Builds a complete file instead of a bare stream, because a text's font index can only be
// resolved against a table stored beside the stream. The order of `fonts` sets the indices,
// starting at 0.
QByteArray withFonts(const QByteArray& stream, const QStringList& fonts)
{
    File f;
    f.stream = stream;
    f.fontTable = fontTableOf(fonts);
    return f.build();
}

// Eight barcodes, each with bars and a human-readable line, the first one in
// a group: carriers and wrapping groups come out of the post passes.
QByteArray barcodes()
{
    QList<QByteArray> codes;
    for (int i = 0; i < 8; ++i) {
        // For i = 3 the code is "123", its bars cover x 150 to 160, and its line is one contour of
        // size 2 at x 150, y 20. The step of 50 keeps the barcodes apart.
        const QByteArray line = text(textArgs(QStringLiteral("12%1").arg(i)), {square(50 * i, 20, 2)});
        codes << barcode(QStringLiteral("12%1").arg(i), QStringLiteral("Code 128"), {square(50 * i), line});
    }
    // One barcode goes inside a group and seven stay at the root, so a single stream takes both
    // routes by which a barcode gets its wrapper.
    QByteArray s = group({codes.first()});
    for (int i = 1; i < codes.size(); ++i)
        s += codes.at(i);
    return s;
}

// Elements, texts and groups in order, one line each.
QString summary(const ImportGeometry& g)
{
    QStringList lines;
    // Records source ids, names, fill counts and nesting, but no coordinates. Two equal summaries
    // therefore show the same order and the same links between objects, not the same shapes.
    for (const auto& e : g.elements)
        lines << QStringLiteral("e %1 %2 %3").arg(e.srcId).arg(e.name).arg(e.fills.size());
    for (const auto& t : g.texts)
        lines << QStringLiteral("t %1 %2 %3 %4").arg(t.srcId).arg(t.text).arg(t.containerGroup).arg(
                     [&] {
                         QStringList ids;
                         // The ids are joined in the order the model holds them, unsorted, so a
                         // change of order between two parses shows up as a difference.
                         for (int id : t.nestedFillSrcIds)
                             ids << QString::number(id);
                         return ids.join(QLatin1Char(','));
                     }());
    for (const auto& gr : g.groups) {
        QStringList refs;
        for (const ChildRef& r : gr.children)
            refs << QStringLiteral("%1:%2").arg(r.kind).arg(r.ref);
        lines << QStringLiteral("g %1 %2").arg(gr.parent).arg(refs.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot with a matching _data
// function once per row. m_dir lives as long as the test object, so files written there stay until
// the run ends and need distinct names.
class TestEzdTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    EzdParser::Result parse(const QByteArray& stream) { return parseStream(m_dir, stream); }

private slots:
    // The first column is what gets looked up; the row title is just a label and may differ from
    // it. The Code 39 row passes lower case with spaces around it, so the lookup has to ignore
    // both. A result of -1 means that the name is no symbology.
    void symbology_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sym");
        QTest::newRow("QR Code") << QStringLiteral("QR Code") << 58;
        QTest::newRow("Code128 Auto") << QStringLiteral("Code128 Auto") << 20;
        QTest::newRow("EAN-8") << QStringLiteral("EAN-8") << 10;
        QTest::newRow("Code 39") << QStringLiteral(" code 39 ") << 8;
        QTest::newRow("Data Matrix") << QStringLiteral("DataMatrix") << 71;
        QTest::newRow("PDF417") << QStringLiteral("PDF417") << 55;
        QTest::newRow("Han Xin") << QStringLiteral("Han Xin") << 116;
        // The specific names before the general ones they contain.
        QTest::newRow("Micro QR") << QStringLiteral("Micro QR") << 97;
        // Matching PDF417 first would give 55 here instead of 84, and matching Code 39 first would
        // give 8 instead of 9 in the next row.
        QTest::newRow("MicroPDF417") << QStringLiteral("MicroPDF417") << 84;
        QTest::newRow("Code 39 Extended") << QStringLiteral("Code 39 Extended") << 9;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("Arial") << QStringLiteral("Arial") << -1;
    }
    void symbology()
    {
        QFETCH(QString, name);
        QFETCH(int, sym);
        QCOMPARE(Ezd::ezdBarcodeSymbology(name), sym);
    }

    // The table holds Arial at 0 and SimSun at 1. A usable index wins over field 18, even when
    // that field names a symbology: index 0 gives Arial and -1. With -1 or 7 no entry exists, so
    // the name in field 18 becomes the font and also decides the symbology, 58 for QR Code.
    void fontFromTheTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("field18");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("sym");
        QTest::newRow("@SimSun in the table") << 1 << QStringLiteral("@SimSun") << QStringLiteral("SimSun") << -1;
        QTest::newRow("QR Code, usable index") << 0 << QStringLiteral("QR Code") << QStringLiteral("Arial") << -1;
        QTest::newRow("QR Code, no index") << -1 << QStringLiteral("QR Code") << QStringLiteral("QR Code") << 58;
        QTest::newRow("QR Code, index past the table") << 7 << QStringLiteral("QR Code") << QStringLiteral("QR Code")
                                                       << 58;
    }
    void fontFromTheTable()
    {
        QFETCH(int, index);
        QFETCH(QString, field18);
        QFETCH(QString, font);
        QFETCH(int, sym);
        const QByteArray t = text(textArgs(QStringLiteral("Hi"), index, field18));
        const EzdParser::Result r =
            parseBytes(m_dir, withFonts(t, {QStringLiteral("Arial"), QStringLiteral("SimSun")}));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.texts.first().fontFamily, font);
        QCOMPARE(r.geometry.texts.first().barcodeSym, sym);
    }

    // The outer text has font index -1, so its field 18 name applies and makes it a QR Code. That
    // is why the text record inside it lands in nestedTexts and does not count as a second entry
    // in texts.
    void textNamedAfterASymbologyOwnsNestedTexts()
    {
        const QByteArray inner = text(textArgs(QStringLiteral("123")), {square()});
        const EzdParser::Result r = parse(text(textArgs(QStringLiteral("123"), -1, QStringLiteral("QR Code")), {inner}));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.texts.size(), 1);
        QCOMPARE(r.geometry.nestedTexts.size(), 1);
        QCOMPARE(r.geometry.nestedTexts.first().text, QStringLiteral("123"));
    }

    // The second record has no characters and adds no entry to texts, nor does it overwrite "A".
    // textCount still reaches 2, as it counts the records read and not the texts kept.
    void emptyTextLeavesTheLastOne()
    {
        const EzdParser::Result r = parse(text(textArgs(QStringLiteral("A"))) + text(textArgs(QString())));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.texts.size(), 1);
        QCOMPARE(r.geometry.texts.first().text, QStringLiteral("A"));
        QCOMPARE(r.geometry.texts.first().srcId, 1);
        QCOMPARE(r.geometry.textCount, 2);
    }

    // The square after the text is the real probe. If the reader consumed one extra too few or too
    // many, it would look for the next record at the wrong byte, and the element or the empty
    // warning would be lost.
    void extrasAreSkippedUpToAThousand()
    {
        QByteArray extras;
        for (int i = 0; i < 1000; ++i)
            extras += textExtra();
        const EzdParser::Result r =
            parse(text(textArgs(QStringLiteral("A")), {}, 2000, 0, extras) + square());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.texts.size(), 1);
        QCOMPARE(r.geometry.elements.size(), 1);
        QVERIFY(r.warning.isEmpty());
    }

    // With both flags set, vertical gives layout 1; arc alone gives 2, and neither gives 0. The
    // spacing values pin the rounding: -1.5 becomes -2 and 2.5 becomes 3, so halves go away from
    // zero. Truncation would give -1 and 2, and rounding to even would also give 2.
    void layoutArguments_data()
    {
        QTest::addColumn<double>("vertical");
        QTest::addColumn<double>("arc");
        QTest::addColumn<double>("mode");
        QTest::addColumn<int>("layoutMode");
        QTest::addColumn<int>("spacingMode");
        QTest::newRow("vertical wins") << 1.0 << 1.0 << -1.5 << 1 << -2;
        QTest::newRow("arc") << 0.0 << 1.0 << 2.5 << 2 << 3;
        QTest::newRow("line") << 0.0 << 0.0 << 0.4 << 0 << 0;
    }
    void layoutArguments()
    {
        QFETCH(double, vertical);
        QFETCH(double, arc);
        QFETCH(double, mode);
        QFETCH(int, layoutMode);
        QFETCH(int, spacingMode);
        QList<QByteArray> args = textArgs(QStringLiteral("A"));
        // textArgs supplies a full argument list and the three fields under test are replaced by
        // position, counted from 0. All three are stored as doubles, although the model holds
        // integers.
        args[102] = f64(vertical);
        args[48] = f64(arc);
        args[5] = f64(mode);
        const EzdParser::Result r = parse(text(args));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.texts.first().layoutMode, layoutMode);
        QCOMPARE(r.geometry.texts.first().charSpacingMode, spacingMode);
        QCOMPARE(r.geometry.texts.first().vertical, int(vertical));
    }

    // Outline ranges are indices into elements. The bars are element 0 and the line's two squares
    // are 1 and 2, so the nested range (first 1, count 2) lies inside the barcode's own range
    // (first 0, count 3). The carrier is appended behind them as the fourth element, which leaves
    // those indices valid. The leading @ is dropped from the font name before it is stored.
    void barcodeChildTextBecomesNestedText()
    {
        const QByteArray line = text(textArgs(QStringLiteral("123")), {square(0, 20, 2), square(3, 20, 2)});
        const EzdParser::Result r = parse(barcode(QStringLiteral("123"), QStringLiteral("@Code 128"), {square(), line}));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.texts.size(), 1);
        const ImportGeometry::TextElement& t = r.geometry.texts.first();
        QCOMPARE(t.barcodeSym, 20);
        QCOMPARE(t.fontFamily, QStringLiteral("Code 128"));
        QCOMPARE(r.geometry.nestedTexts.size(), 1);
        const ImportGeometry::NestedText& n = r.geometry.nestedTexts.first();
        QCOMPARE(n.outlineFirst, 1);
        QCOMPARE(n.outlineCount, 2);
        QCOMPARE(t.outlineFirst, 0);
        QCOMPARE(t.outlineCount, 3);
        // The bars alone bound the symbol; the carrier is named "TEXT".
        QVERIFY(t.hasSymbolBounds);
        // The bars run from y 0 to 10 in the file and so from -10 to 0 in the scene. Had the line
        // at y 20 to 22 been counted, the rectangle would start at -22 and be 22 high.
        QCOMPARE(t.symbolBounds, QRectF(0, -10, 10, 10));
        QCOMPARE(r.geometry.elements.size(), 4);
        QCOMPARE(r.geometry.elements.last().name, QStringLiteral("TEXT"));
        QCOMPARE(r.geometry.elements.last().srcId, 5);
        // The link to the carrier is its source id, 5, not its index in elements, which is 3.
        QCOMPARE(n.fillElementSrcId, 5);
    }

    // The wrapper is created after the records are read, yet it comes first among the root
    // children, ahead of the contours. It holds two children in a fixed order: the text, then the
    // carrier that fills the line.
    void barcodeIsWrappedAtTheRoot()
    {
        const QByteArray line = text(textArgs(QStringLiteral("123")), {square(0, 20, 2)});
        const EzdParser::Result r = parse(barcode(QStringLiteral("123"), QStringLiteral("QR Code"), {square(), line}));
        QVERIFY(r.ok);
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.groups.size(), 1);
        QCOMPARE(g.rootChildren.size(), 3); // the wrapper and the two contours at the root
        QCOMPARE(g.rootChildren.first().kind, int(ChildRef::Group));
        // For a Group child, ref is an index into groups, whereas for an ElementSrc child it is a
        // source id, as the check on the wrapper's second child shows.
        QCOMPARE(g.rootChildren.first().ref, 0);
        const ImportGeometry::GroupElement& w = g.groups.first();
        QCOMPARE(w.parent, -1);
        QCOMPARE(w.children.size(), 2);
        QCOMPARE(w.children.at(0).kind, int(ChildRef::TextSrc));
        QCOMPARE(w.children.at(1).kind, int(ChildRef::ElementSrc));
        QCOMPARE(w.children.at(1).ref, g.texts.first().nestedFillSrcIds.first());
        QCOMPARE(g.texts.first().containerGroup, 0);
    }

    // Inside a group the wrapper takes the barcode's place as second child, behind the square at x
    // 40. It is appended to groups as index 1, so the enclosing group keeps index 0 and references
    // to it stay valid.
    void barcodeIsWrappedInAGroup()
    {
        const QByteArray line = text(textArgs(QStringLiteral("123")), {square(0, 20, 2)});
        const EzdParser::Result r =
            parse(group({square(40), barcode(QStringLiteral("123"), QStringLiteral("QR Code"), {square(), line})}));
        QVERIFY(r.ok);
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.groups.size(), 2);
        const ImportGeometry::GroupElement& p = g.groups.first();
        QCOMPARE(p.children.at(1).kind, int(ChildRef::Group));
        QCOMPARE(p.children.at(1).ref, 1);
        // The enclosing group has to give up its direct link to the text when the wrapper takes it
        // over; otherwise the text would belong to two groups. childSrcIds and childGroups must
        // agree with children on this.
        QVERIFY(!p.childSrcIds.contains(g.texts.first().srcId));
        QCOMPARE(p.childGroups.last(), 1);
        QCOMPARE(g.groups.at(1).parent, 0);
    }

    void textFillsFromOwnerAndOutline()
    {
        // A hatch container in the text's outline: the text takes its fill; the
        // contours inside the outline group are removed.
        const Hatch h{1, -1, 0, 0, 0.1, 45, 1};
        const QByteArray t =
            text(textArgs(QStringLiteral("ABCDEFGHIJ")), {hatchContainer({square(), square(20)}, {h})});
        const EzdParser::Result r = parse(t + square(50));
        QVERIFY2(r.ok, qPrintable(r.error));
        // From here on this name hides the text() helper, so the stream has to be built above.
        const ImportGeometry::TextElement& text = r.geometry.texts.first();
        QCOMPARE(text.fills.size(), 1);
        QVERIFY(text.hasFallbackOutline);
        // The fallback outline is named after the first eight of the ten characters and shares the
        // text's source id. fallbackSrcIds keeps the ids of the two removed squares, 2 and 3.
        QCOMPARE(text.fallbackOutline.name, QStringLiteral("ABCDEFGH"));
        QCOMPARE(text.fallbackOutline.srcId, text.srcId);
        QCOMPARE(text.fallbackSrcIds, QList<int>({2, 3}));
        // The range is reset because its elements are gone. Left at first 0, it would point at the
        // unrelated square that now holds index 0.
        QCOMPARE(text.outlineFirst, -1);
        QCOMPARE(text.outlineCount, 0);
        QVERIFY(text.hasOutlineBounds);
        QCOMPARE(r.geometry.elements.size(), 1); // the square behind the text
    }

    void sourceDump()
    {
        const QString path = m_dir.filePath(QStringLiteral("dump.json"));
        qputenv("EZD_SOURCE_DUMP", path.toLocal8Bit());
        const QByteArray t = text(textArgs(QStringLiteral("AB")), {hatchContainer({square(), square(20)}, {Hatch{}})});
        const EzdParser::Result r = parse(t + hatchContainer({square(50)}, {Hatch{}}) + delay(5));
        qunsetenv("EZD_SOURCE_DUMP");
        QVERIFY(r.ok);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(root.value("schema").toString(), QStringLiteral("ezd-source-dump/1"));
        QCOMPARE(root.value("stage").toString(), QStringLiteral("pre-post-raw"));
        QCOMPARE(root.value("notes").toString(),
                 QStringLiteral("Written after parse but before text-outline removal, text-fill promotion and "
                                "single-target HatchGroup folding. Text outline elements and raw HatchGroup shells "
                                "are present. HATCH preview cache geometry is derived fill-line data and is not "
                                "included. Element localPath is the parser-local path; worldPath applies mirror then "
                                "center translation. Coordinates are TARVEX scene coordinates (mm, Y down)."));
        const QJsonObject counts = root.value("counts").toObject();
        // Two squares from the text's outline plus one from the container. The two groups are the
        // hatch container inside the text and the one at the root, and the three root children are
        // the text, that container and the delay.
        QCOMPARE(counts.value("elements").toInt(), 3); // before the outline removal
        QCOMPARE(counts.value("groups").toInt(), 2);
        QCOMPARE(counts.value("controls").toInt(), 1);
        QCOMPARE(counts.value("rootChildren").toInt(), 3);
        const QJsonObject text0 = root.value("texts").toArray().first().toObject();
        QCOMPARE(text0.value("outlineElementIndices").toArray(), QJsonArray({0, 1}));
        QCOMPARE(text0.value("fills").toArray().first().toObject().value("enabled").toBool(), true);
        // The unfolded container still stands at the top level.
        const QJsonArray roots = root.value("rootObjects").toArray();
        QCOMPARE(roots.at(1).toObject().value("kindName").toString(), QStringLiteral("Group"));
        QCOMPARE(roots.at(1).toObject().value("elementIndices").toArray(), QJsonArray({2}));
        QCOMPARE(roots.at(2).toObject().value("kindName").toString(), QStringLiteral("Control"));
        // isNull() is false for a key that is absent, so the dump has to write worldBounds with an
        // explicit null for an object that has no extent.
        QVERIFY(roots.at(2).toObject().value("worldBounds").isNull());
        QCOMPARE(roots.at(2).toObject().value("ezdType").toInt(), 0x2000);
        // Keys come out sorted.
        const QByteArray raw = QJsonDocument(root).toJson();
        QVERIFY(raw.indexOf("\"controls\"") < raw.indexOf("\"counts\""));
    }

    // Parses one stream twice, first with no switch set and then with all of them, and expects the
    // same model and warning. The stream mixes barcodes, a hatched group with cached lines, and a
    // text inside a hatch container, to reach many of the places that trace.
    void traceSwitchesChangeNothing()
    {
        const QByteArray stream = barcodes() + group({square(), square(20)}, 0x30, structOf(hatchFields({Hatch{}})) + cachedLines())
                                  + hatchContainer({text(textArgs(QStringLiteral("AB")), {square()})}, {Hatch{}});
        const EzdParser::Result plain = parse(stream);
        QVERIFY(plain.ok);
        const QString textLog = m_dir.filePath(QStringLiteral("texts.txt"));
        const QList<QByteArray> switches{"EZD_DEBUG",     "EZD_STRUCT",   "EZD_HEADERS",    "EZD_FILLARGS",
                                         "EZD_FONTIDX",   "EZD_TEXTHDR",  "EZD_TEXTMATRIX", "EZD_TEXTARGS",
                                         "EZD_FILL_AUDIT", "EZD_CLOSED",  "EZD_CURVEATTR"};
        for (const QByteArray& name : switches)
            qputenv(name.constData(), "1");
        qputenv("EZD_TEXTSTR", textLog.toLocal8Bit());
        // Swallows the trace output, which would flood the test log. The previous handler goes
        // back in before the checks; otherwise the message of a failing one could be lost as well.
        const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const EzdParser::Result traced = parse(stream);
        qInstallMessageHandler(old);
        for (const QByteArray& name : switches)
            qunsetenv(name.constData());
        qunsetenv("EZD_TEXTSTR");
        QVERIFY(traced.ok);
        QCOMPARE(summary(traced.geometry), summary(plain.geometry));
        QCOMPARE(traced.warning, plain.warning);
        QFile f(textLog);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Shows that the switch took effect. Without this, the comparison above would also pass if
        // tracing had done nothing.
        QVERIFY(f.readAll().contains("AB | "));
    }

    // A variable that is set but empty differs from one that is unset. The parse must accept it
    // and succeed.
    void emptyDumpPathWritesNothing()
    {
        qputenv("EZD_SOURCE_DUMP", "");
        const EzdParser::Result r = parse(square());
        qunsetenv("EZD_SOURCE_DUMP");
        QVERIFY(r.ok);
    }

    // Qt seeds its hashes once per process, so iteration order over a QHash can differ between
    // runs but would not show up within this one. The test therefore starts its own executable
    // five times on one file and compares what each child prints.
    void sameModelWhateverTheHashSeed()
    {
        const QString file = m_dir.filePath(QStringLiteral("seed.ezd"));
        TestFiles::writeFile(file, File{barcodes()}.build());
        // QT_HASH_SEED=0 fixes the seed; without it every process draws its own.
        QStringList outputs;
        for (int run = 0; run < 5; ++run) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The child inherits this process's environment. A seed fixed there would reach all
            // five runs and hide the variation the test is after.
            env.remove(QStringLiteral("QT_HASH_SEED"));
            if (run == 0)
                env.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
            env.insert(QStringLiteral("TST_EZD_SUMMARY_OF"), file);
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(p.waitForFinished(30000));
            outputs << QString::fromUtf8(p.readAllStandardOutput());
        }
        // Five children that print nothing would agree with each other, so the first output has to
        // hold something before equality means anything.
        QVERIFY(!outputs.first().isEmpty());
        for (const QString& o : std::as_const(outputs))
            QCOMPARE(o, outputs.first());
    }
};

int main(int argc, char** argv)
{
    // Child mode of sameModelWhateverTheHashSeed: print one file's model.
    const QString file = qEnvironmentVariable("TST_EZD_SUMMARY_OF");
    // Has to come before QTest::qExec, whose report goes to standard output too and would mix with
    // the summary the parent reads.
    if (!file.isEmpty()) {
        QCoreApplication app(argc, argv);
        const EzdParser::Result r = EzdParser::parseFile(file);
        // The stream is a temporary, so it is flushed at the end of this statement, before main
        // returns.
        QTextStream(stdout) << summary(r.geometry);
        return r.ok ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestEzdTexts t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ezdtexts.moc"
