/*
 * Exercises NuvFont::load by writing small JSON fonts to a temporary folder, loading them and
 * checking glyphs, glyphFlags, span and loaded. The test slots build JSON inline or from table
 * rows, turn it into a file path and load it into a NuvFont local to the slot. The folder is the
 * only state the slots share, and a file name used again is overwritten, so they need no order
 * beyond initTestCase running first.
 */
#include "fonts/nuvfont.h"
#include "fonts/stfformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Succeeds only if the file opens and write takes the full length. WriteOnly truncates, so a
// shorter text leaves no tail of an earlier file, and the QFile destructor closes the file before
// the caller loads it.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// One stroke of count points, as JSON.
QByteArray strokeOf(qint64 count)
{
    // The 5M row passes 0 for its second stroke, which keeps the outer JSON valid with an empty
    // array there.
    if (count <= 0)
        return "[]";
    // For count 2 this gives "[1,2],[1,2],"; chop removes the last comma, which JSON does not
    // allow, and the result is "[[1,2],[1,2]]".
    QByteArray points = QByteArray("[1,2],").repeated(count);
    points.chop(1);
    return '[' + points + ']';
}

} // namespace

class TestNuvFont : public QObject
{
    Q_OBJECT
private:
    // Deleted with its contents when the test object is destroyed, so paths stay usable within and
    // between slots.
    QTemporaryDir m_dir;

    // Returns a null path if writing fails, because QVERIFY contains a plain return and does not
    // fit a function that returns a value. Calls without a name reuse f.stf; a slot that needs two
    // files at once must name them.
    QString fontFile(const QByteArray& json, const QString& name = QStringLiteral("f.stf"))
    {
        const QString path = m_dir.filePath(name);
        if (!writeText(path, json))
            return QString();
        return path;
    }

private slots:
    // Qt runs this before the other slots and skips them if it fails.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // An object without glyphs is still a valid font: loaded reports that the file was accepted,
    // not that it has glyphs.
    void emptyObjectLoadsWithoutGlyphs()
    {
        NuvFont font;
        QVERIFY(font.load(fontFile("{}")));
        QVERIFY(font.loaded);
        QVERIFY(font.glyphs.isEmpty());
        QCOMPARE(font.span, 0.0);
    }

    // Only a JSON number above zero becomes the span. The string "7" is not converted, and a bad
    // or absent value gives 0 without making load fail.
    void spanIsPositiveFiniteOrZero_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("span");
        QTest::newRow("positive") << QByteArray(R"({"_span": 12.5})") << 12.5;
        QTest::newRow("zero") << QByteArray(R"({"_span": 0})") << 0.0;
        QTest::newRow("negative") << QByteArray(R"({"_span": -3})") << 0.0;
        QTest::newRow("string") << QByteArray(R"({"_span": "7"})") << 0.0;
        QTest::newRow("absent") << QByteArray(R"({"U+0041": [[[0,0],[1,1]]]})") << 0.0;
    }
    void spanIsPositiveFiniteOrZero()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, span);
        NuvFont font;
        QVERIFY(font.load(fontFile(json)));
        QCOMPARE(font.span, span);
    }

    // A key needs the prefix in either case, then hex digits that fit in 32 bits. U+100000000 is
    // one more than the largest 32-bit value. The code column is unused in rejected rows.
    void glyphKeysParseAsHexCodePoints_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<uint>("code");
        QTest::newRow("upper") << QStringLiteral("U+4E2D") << true << 0x4E2Du;
        QTest::newRow("lower prefix and digits") << QStringLiteral("u+41") << true << 0x41u;
        QTest::newRow("above the BMP") << QStringLiteral("U+1F600") << true << 0x1F600u;
        QTest::newRow("prefix only") << QStringLiteral("U+") << false << 0u;
        QTest::newRow("not hex") << QStringLiteral("U+XYZ") << false << 0u;
        QTest::newRow("beyond 32 bits") << QStringLiteral("U+100000000") << false << 0u;
        QTest::newRow("no prefix") << QStringLiteral("0041") << false << 0u;
    }
    void glyphKeysParseAsHexCodePoints()
    {
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        QFETCH(uint, code);
        const QByteArray json = "{\"" + key.toUtf8() + "\": [[[0.5, 0.25], [1, 1]]]}";
        NuvFont font;
        QVERIFY(font.load(fontFile(json)));
        // A rejected key costs only its glyph; load has already returned true.
        QCOMPARE(font.glyphs.size(), accepted ? 1 : 0);
        if (accepted) {
            // Must come before the first() calls below: value() gives an empty list for an absent
            // key, and first() needs an element.
            QVERIFY(font.glyphs.contains(code));
            QCOMPARE(font.glyphs.value(code).first().first(), QPointF(0.5, 0.25));
            // The JSON has no _strokeFlags, yet the stroke gets an entry, because missing flags
            // are filled with a default.
            QCOMPARE(font.glyphFlags.value(code).size(), 1);
        }
    }

    void droppedStrokeKeepsFlagPositions()
    {
        // The middle stroke has no usable point; the flags of the others come
        // from their positions in the file, not in the stored list.
        const QByteArray json = R"({
            "U+0041": [[[0,0],[1,1]], [[5], []], [[2,2],[3,"x"]]],
            "_strokeFlags": {"U+0041": [7, 8, 9]}
        })";
        NuvFont font;
        QVERIFY(font.load(fontFile(json)));
        const QList<QPolygonF> strokes = font.glyphs.value(0x41);
        // In the middle stroke [5] and [] both lack a coordinate, so three strokes become two. In
        // the last one "x" is no number and reads as 0, which gives the point (3, 0).
        QCOMPARE(strokes.size(), 2);
        QCOMPARE(strokes.at(1), QPolygonF({QPointF(2, 2), QPointF(3, 0)}));
        // Looking the flags up by stored index would give 7 and 8 here.
        QCOMPARE(font.strokeFlags(QLatin1Char('A')), (QList<unsigned char>{7, 9}));
    }

    // Numbers are clamped to 0..255, so 300 gives 255 and -4 gives 0. A string, a missing entry or
    // a value that is no array gives 2, the default.
    void flagValuesAreClampedOrDefaulted_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<int>("flag");
        QTest::newRow("bezier") << QByteArray("[3]") << 3;
        QTest::newRow("above 255") << QByteArray("[300]") << 255;
        QTest::newRow("negative") << QByteArray("[-4]") << 0;
        QTest::newRow("fraction") << QByteArray("[2.5]") << 2;
        QTest::newRow("string") << QByteArray("[\"3\"]") << 2;
        QTest::newRow("array too short") << QByteArray("[]") << 2;
        QTest::newRow("not an array") << QByteArray("5") << 2;
    }
    void flagValuesAreClampedOrDefaulted()
    {
        QFETCH(QByteArray, flags);
        QFETCH(int, flag);
        // The row's text is pasted in as raw JSON, so a row can supply an array or a bare 5. The
        // two closing braces end _strokeFlags and the root object.
        const QByteArray json =
            R"({"U+0041": [[[0,0],[1,1]]], "_strokeFlags": {"U+0041": )" + flags + "}}";
        NuvFont font;
        QVERIFY(font.load(fontFile(json)));
        QCOMPARE(font.strokeFlags(QLatin1Char('A')), QList<unsigned char>{static_cast<unsigned char>(flag)});
    }

    // U+0041 has one empty stroke and one whose only point lacks a coordinate, so nothing is left
    // and no entry is stored. U+0042 is no array. U+0043 shows that a single point is enough to
    // keep a stroke.
    void glyphWithOnlyEmptyStrokesIsAbsent()
    {
        NuvFont font;
        QVERIFY(font.load(fontFile(R"({"U+0041": [[], [[1]]], "U+0042": "x", "U+0043": [[[1,2]]]})")));
        QVERIFY(!font.glyphs.contains(0x41));
        QVERIFY(!font.glyphFlags.contains(0x41));
        QVERIFY(!font.glyphs.contains(0x42));
        QVERIFY(font.glyphs.contains(0x43));
        // A dropped glyph and one the file never had look the same to strokeFlags: both give an
        // empty list.
        QVERIFY(font.strokeFlags(QLatin1Char('A')).isEmpty());
        QVERIFY(font.strokeFlags(QLatin1Char('Z')).isEmpty());
    }

    // Both maps must hold the same number of entries per glyph, so that one index serves stroke
    // and flag. U+0041 has three strokes, the last one empty, and four flags, and must end with
    // two of each. U+0042 has no flags in the file and still needs one.
    void glyphsAndFlagsStayParallel()
    {
        NuvFont font;
        QVERIFY(font.load(fontFile(R"({"U+0041": [[[0,0]], [[1,1],[2,2]], []],
                                         "U+0042": [[[0,0],[3,3]]],
                                         "_strokeFlags": {"U+0041": [3, 3, 3, 3]}})")));
        for (auto it = font.glyphs.constBegin(); it != font.glyphs.constEnd(); ++it) {
            QCOMPARE(font.glyphFlags.value(it.key()).size(), it.value().size());
            for (const QPolygonF& stroke : it.value())
                QVERIFY(!stroke.isEmpty());
        }
    }

    // The second file has neither a span nor flags, so a value kept from the first load would show
    // up here.
    void secondLoadLeavesNothingOfTheFirst()
    {
        NuvFont font;
        QVERIFY(font.load(fontFile(R"({"U+0041": [[[0,0],[1,1]]], "_span": 4,
                                         "_strokeFlags": {"U+0041": [3]}})", QStringLiteral("a.stf"))));
        QVERIFY(font.load(fontFile(R"({"U+0042": [[[0,0],[1,1]]]})", QStringLiteral("b.stf"))));
        QCOMPARE(font.glyphs.keys(), QList<quint32>{0x42});
        QCOMPARE(font.glyphFlags.keys(), QList<quint32>{0x42});
        QCOMPARE(font.span, 0.0);
    }

    // The create column separates a path that does not exist from a file of zero bytes. The top
    // level array is valid JSON but not an object.
    void unreadableOrMalformedFileLeavesFontEmpty_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("create");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("invalid json") << QByteArray("{\"U+0041\": [") << true;
        QTest::newRow("top level array") << QByteArray("[1, 2]") << true;
        QTest::newRow("empty file") << QByteArray("") << true;
    }
    void unreadableOrMalformedFileLeavesFontEmpty()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, create);
        NuvFont font;
        // Fills the font first; otherwise the checks below would also pass if a failed load left
        // the old contents in place.
        QVERIFY(font.load(fontFile(R"({"U+0041": [[[0,0],[1,1]]], "_span": 2})", QStringLiteral("ok.stf"))));
        const QString path = create ? fontFile(json, QStringLiteral("bad.stf"))
                                    : m_dir.filePath(QStringLiteral("missing.stf"));
        QVERIFY(!font.load(path));
        QVERIFY(!font.loaded);
        QVERIFY(font.glyphs.isEmpty());
        QVERIFY(font.glyphFlags.isEmpty());
        QCOMPARE(font.span, 0.0);
    }

    // The cap applies to the sum over a glyph's strokes. The second row has cap - 10 and 11
    // points: each stroke is below the cap, but the total is cap + 1.
    void glyphAboveThePointCapIsLeftOut_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<bool>("kept");
        const qint64 cap = NuvFont::kMaxGlyphPoints;
        QTest::newRow("at the cap") << cap - 10 << qint64(10) << true;
        QTest::newRow("one above, in the second stroke") << cap - 10 << qint64(11) << false;
        QTest::newRow("5M points in one stroke") << qint64(5000000) << qint64(0) << false;
    }
    void glyphAboveThePointCapIsLeftOut()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        QFETCH(bool, kept);
        // Five million points of six bytes make about 30 MB of text. The file must stay within
        // StfFormat::kMaxFileBytes, or load would refuse it as a whole and not just leave out the
        // glyph.
        const QByteArray json = "{\"U+0041\": [" + strokeOf(first) + ',' + strokeOf(second)
            + "], \"U+0042\": [[[0,0],[1,1]]], \"_strokeFlags\": {\"U+0041\": [3, 3]}}";
        const QString path = fontFile(json, QStringLiteral("points.stf"));
        QVERIFY(!path.isEmpty());
        // Has to be announced before load. An announced message that does not arrive fails the
        // test, so it is set only for rows that drop the glyph. The pattern leaves the folder
        // open, as the temporary path differs between runs.
        if (!kept) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^NuvFont: glyph U\\+0041 has more than %1 "
                                                                   "points, left out: .*points\\.stf$")
                                                        .arg(NuvFont::kMaxGlyphPoints)));
        }
        NuvFont font;
        QVERIFY(font.load(path));
        QVERIFY(font.loaded);
        QCOMPARE(font.glyphs.contains(0x41), kept);
        QCOMPARE(font.glyphFlags.contains(0x41), kept);
        // Adds up the strokes to show that a glyph exactly at the cap is stored whole, not
        // shortened.
        if (kept) {
            qint64 points = 0;
            for (const QPolygonF& stroke : font.glyphs.value(0x41))
                points += stroke.size();
            QCOMPARE(points, first + second);
        }
        // The rest of the font loads.
        QCOMPARE(font.glyphs.value(0x42).size(), 1);
    }

    void fileAboveTheSizeCapIsRefusedUnread()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge.stf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("{}") == 2);
        // Sparse: costs no disk space, but a reader without a cap would
        // allocate the whole size.
        QVERIFY(file.resize(StfFormat::kMaxFileBytes + 1));
        file.close();
        NuvFont font;
        QVERIFY(!font.load(path));
        QVERIFY(!font.loaded);
    }
};

// Creates a QCoreApplication, so the test runs without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNuvFont)
#include "tst_nuvfont.moc"
