/*
 * Checks that a correction table survives its JSON file and that a refused file leaves the
 * receiving table unchanged. Two sources feed the tests: builtTable gives a table full of
 * non-default values, for saving and for showing unwanted changes, and validRoot gives a small
 * file that loads, which a test then alters in one respect. compareTables judges the result, and
 * what it leaves out, such as the lookup table, is checked by its callers. The tests share one
 * temporary folder for the whole run and keep apart by file name.
 */
#include "common/fifotesthelpers.h"
#include "common/filetesthelpers.h"
#include "ftheta/fthetatable.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

// A table that looks built and measured, so a refused load that touched any
// member shows.
FThetaTable builtTable()
{
    FThetaTable t;
    t.name = "lens";
    // Set before the grid is laid, which uses the ratio for the node positions.
    t.correctionRatio = 0.8;
    t.initMeasureGrid(3, 4, 150, 120);
    // Entry 5 of a grid 3 wide is column 2, row 1. As the one filled node it gives both error
    // figures a value of 0.25.
    t.measures[5].realX += 0.25;
    t.measures[5].filled = true;
    t.rotationDeg = 90;
    t.swapXY = true;
    t.updateStatistics();
    t.correctionAlgorithmId = "polynomial3";
    t.algorithmData.insert("order", 3);
    t.algorithmData.insert("coeffsX", QVariantList{0.5, -1.25, 3.0});
    t.algorithmData.insert("nested", QVariantMap{{"a", "text"}, {"b", QVariantList{1, 2}}});
    // Differs from the 524288 of a fresh table, so a load that replaces the lookup table can be
    // told from one that leaves it.
    t.lut[7] = FThetaTable::Cell{1, 2};
    t.lutGeneratedAt = QDateTime::currentDateTime();
    t.lutDirty = false;
    return t;
}

// The file keeps created to the second, while the member in memory may also carry milliseconds.
// Qt::ISODate drops them, so that both sides can compare equal.
QString secondsOf(const QDateTime& t)
{
    return t.toString(Qt::ISODate);
}

// A failed QCOMPARE leaves only this function: the failure is recorded and the caller runs on.
// modified, lut, lutDirty and lutGeneratedAt are not compared here, since a successful load resets
// the cells and sets the flag.
void compareTables(const FThetaTable& a, const FThetaTable& b)
{
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.name, b.name);
    QCOMPARE(secondsOf(a.created), secondsOf(b.created));
    QCOMPARE(a.fieldWidth, b.fieldWidth);
    QCOMPARE(a.fieldHeight, b.fieldHeight);
    QCOMPARE(a.correctionRatio, b.correctionRatio);
    QCOMPARE(a.gridCols, b.gridCols);
    QCOMPARE(a.gridRows, b.gridRows);
    QCOMPARE(a.rotationDeg, b.rotationDeg);
    QCOMPARE(a.swapXY, b.swapXY);
    QCOMPARE(a.rmsError, b.rmsError);
    QCOMPARE(a.maxError, b.maxError);
    QCOMPARE(a.correctionAlgorithmId, b.correctionAlgorithmId);
    // Compared as JSON because a number read from a file may come back in another QVariant type
    // than the int that was inserted, although its value is the same.
    QCOMPARE(QJsonObject::fromVariantMap(a.algorithmData), QJsonObject::fromVariantMap(b.algorithmData));
    QCOMPARE(a.measures.size(), b.measures.size());
    for (qsizetype i = 0; i < a.measures.size(); ++i) {
        const auto& p = a.measures.at(i);
        const auto& q = b.measures.at(i);
        QCOMPARE(p.col, q.col);
        QCOMPARE(p.row, q.row);
        QCOMPARE(p.theoX, q.theoX);
        QCOMPARE(p.theoY, q.theoY);
        QCOMPARE(p.realX, q.realX);
        QCOMPARE(p.realY, q.realY);
        QCOMPARE(p.filled, q.filled);
    }
}

// A valid file of a 3 x 3 grid, changed by the test row before it is written.
QJsonObject validRoot()
{
    // Node i goes to column i % 3 and row i / 3, so node 5 is column 2, row 1. theoY, realY and
    // filled are left out, which the loader accepts.
    QJsonArray nodes;
    for (int i = 0; i < 9; ++i)
        nodes.append(QJsonObject{{"col", i % 3}, {"row", i / 3}, {"theoX", i}, {"realX", i + 0.5}});
    return QJsonObject{{"format", "TARVEX-FTHETA"},
                       {"version", 1},
                       {"id", "ftheta-0000abcd"},
                       {"fieldSize", QJsonObject{{"w", 80}, {"h", 60}}},
                       {"measureGrid", QJsonObject{{"cols", 3}, {"rows", 3}}},
                       {"correctionRatio", 0.5},
                       {"measures", nodes}};
}

QByteArray jsonText(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

// Starts from a new valid object on each call, so a refusal comes from the one change made here.
QByteArray changed(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject o = validRoot();
    change(o);
    return jsonText(o);
}

} // namespace

class TestFThetaTableFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void roundTripKeepsTheTable()
    {
        const FThetaTable saved = builtTable();
        // One second of slack: times are stored in whole seconds, so the loaded time can lie up to
        // a second before the moment of saving.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(saved.saveToFile(path("round.ftheta")));

        FThetaTable loaded;
        QString error = "untouched";
        QVERIFY(loaded.loadFromFile(path("round.ftheta"), &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        compareTables(loaded, saved);
        QCOMPARE(secondsOf(loaded.lutGeneratedAt), secondsOf(saved.lutGeneratedAt));
        QVERIFY(loaded.modified >= before && loaded.modified <= QDateTime::currentDateTime());
        // The cells themselves are not stored: cell 7 held 1 and 2 when saved and comes back as
        // the default 524288. Hence the flag that asks for a rebuild, even though lutGeneratedAt
        // is restored.
        QVERIFY(loaded.lutDirty);
        QCOMPARE(loaded.lut.size(), qsizetype(65536));
        QCOMPARE(loaded.lut.at(7).daX, 524288u);
        QCOMPARE(loaded.algorithmDataValue("coeffsX").toList().at(1).toDouble(), -1.25);
    }

    // Order and indentation are checked on the raw text, because QJsonObject returns its keys
    // sorted whatever their order in the file. An empty algorithm id is written as bilinear; empty
    // algorithm data and an invalid generation time are left out altogether.
    void writerSortsKeysAndIndentsByFour()
    {
        FThetaTable t;
        t.initMeasureGrid(3, 3, 100, 100);
        t.measures[0].filled = true;
        t.rmsError = 9.5; // stored, not recomputed
        QVERIFY(t.saveToFile(path("layout.ftheta")));
        const QByteArray text = readFile(path("layout.ftheta"));
        QVERIFY(text.startsWith("{\n    \"correctionAlgorithmId\": \"bilinear\",\n    \"correctionRatio\": 0.7,\n"));
        QVERIFY(text.endsWith("}\n"));
        QVERIFY(text.contains("\n    \"gridSize\": 256,\n"));
        QVERIFY(text.contains("\n        \"cols\": 3,\n"));
        QVERIFY(!text.contains("\"algorithmData\""));
        QVERIFY(!text.contains("\"lutGeneratedAt\""));
        QVERIFY(text.contains("\n    \"version\": 1\n}\n"));

        const QJsonObject root = QJsonDocument::fromJson(text).object();
        QStringList keys = root.keys();
        QCOMPARE(keys, QStringList({"correctionAlgorithmId", "correctionRatio", "created", "fieldSize",
                                    "format", "galvo", "gridSize", "id", "measureGrid", "measures",
                                    "modified", "name", "statistics", "version"}));
        const QJsonObject stats = root.value("statistics").toObject();
        QCOMPARE(stats.value("filled").toInt(), 1);
        QCOMPARE(stats.value("total").toInt(), 9);
        QCOMPARE(stats.value("rms").toDouble(), 9.5);
        QCOMPARE(root.value("created").toString(), t.created.toString("yyyy-MM-ddTHH:mm:ss"));

        FThetaTable back;
        QVERIFY(back.loadFromFile(path("layout.ftheta")));
        QCOMPARE(back.correctionAlgorithmId, QStringLiteral("bilinear"));
    }

    // Numbers are held to 0.3..1.0. An absent ratio and one of the wrong type take different
    // fallbacks, 1.0 and 0.7, so the loader must keep the two cases apart.
    void ratioIsLimitedOnRead_data()
    {
        QTest::addColumn<QJsonValue>("ratio");
        QTest::addColumn<double>("expected");
        QTest::newRow("above") << QJsonValue(1.5) << 1.0;
        QTest::newRow("below") << QJsonValue(0.1) << 0.3;
        QTest::newRow("inside") << QJsonValue(0.45) << 0.45;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 1.0;
        QTest::newRow("not a number") << QJsonValue("wide") << 0.7;
    }

    void ratioIsLimitedOnRead()
    {
        QFETCH(QJsonValue, ratio);
        QFETCH(double, expected);
        QJsonObject o = validRoot();
        if (ratio.isUndefined())
            o.remove("correctionRatio");
        else
            o.insert("correctionRatio", ratio);
        writeFile(path("ratio.ftheta"), jsonText(o));
        FThetaTable t;
        QVERIFY(t.loadFromFile(path("ratio.ftheta")));
        QCOMPARE(t.correctionRatio, expected);
    }

    void absentMembersReadAsDefaults()
    {
        // Starts from a filled table, so a member that the loader skips instead of resetting keeps
        // its old value and shows, such as a rotation of 90 where 0 is expected.
        FThetaTable t = builtTable();
        QJsonObject o = validRoot();
        // Nine entries satisfy the 3 x 3 grid. The first two are not objects, yet they cause no
        // refusal, and the first reads as a node of zeros.
        o.insert("measures", QJsonArray{1, "x", QJsonObject{}, QJsonObject{}, QJsonObject{},
                                        QJsonObject{}, QJsonObject{}, QJsonObject{}, QJsonObject{}});
        writeFile(path("defaults.ftheta"), jsonText(o));
        QVERIFY(t.loadFromFile(path("defaults.ftheta")));
        QVERIFY(t.algorithmData.isEmpty());
        QCOMPARE(t.correctionAlgorithmId, QStringLiteral("bilinear"));
        QVERIFY(!t.lutGeneratedAt.isValid());
        QVERIFY(!t.created.isValid());
        QVERIFY(t.name.isEmpty());
        QCOMPARE(t.rotationDeg, 0);
        QVERIFY(!t.swapXY);
        QCOMPARE(t.rmsError, 0.0);
        QCOMPARE(t.measures.size(), qsizetype(9));
        QCOMPARE(t.measures.at(0).col, 0);
        QCOMPARE(t.measures.at(0).realX, 0.0);
        QVERIFY(!t.measures.at(0).filled);
    }

    void refusedFileLeavesTableAsItWas_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // empty: the parser's own text

        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("broken json") << QByteArray("{\"format\": ") << QString();
        QTest::newRow("top-level array") << QByteArray("[1, 2]") << "文件格式错误：不是 JSON 对象";
        QTest::newRow("format case") << changed([](QJsonObject& o) { o.insert("format", "tarvex-ftheta"); })
                                     << "不是有效的 F-Theta 校正文件";
        QTest::newRow("no format") << changed([](QJsonObject& o) { o.remove("format"); })
                                   << "不是有效的 F-Theta 校正文件";
        // An absent version reads as 0, which the message then names.
        QTest::newRow("no version") << changed([](QJsonObject& o) { o.remove("version"); })
                                    << "版本不支持：0";
        QTest::newRow("version 2") << changed([](QJsonObject& o) { o.insert("version", 2); })
                                   << "版本不支持：2";
        QTest::newRow("zero width") << changed([](QJsonObject& o) {
            o.insert("fieldSize", QJsonObject{{"w", 0}, {"h", 60}});
        }) << "幅面尺寸无效";
        QTest::newRow("negative height") << changed([](QJsonObject& o) {
            o.insert("fieldSize", QJsonObject{{"w", 80}, {"h", -5}});
        }) << "幅面尺寸无效";
        QTest::newRow("two columns") << changed([](QJsonObject& o) {
            o.insert("measureGrid", QJsonObject{{"cols", 2}, {"rows", 3}});
        }) << "网格行列数无效";
        QTest::newRow("sixteen rows") << changed([](QJsonObject& o) {
            o.insert("measureGrid", QJsonObject{{"cols", 3}, {"rows", 16}});
        }) << "网格行列数无效";
        // -3 times -3 is 9, the number of nodes in the file, so a check of the product alone would
        // let this pass.
        QTest::newRow("negative columns") << changed([](QJsonObject& o) {
            o.insert("measureGrid", QJsonObject{{"cols", -3}, {"rows", -3}});
        }) << "网格行列数无效";
        QTest::newRow("one node missing") << changed([](QJsonObject& o) {
            QJsonArray nodes = o.value("measures").toArray();
            nodes.removeLast();
            o.insert("measures", nodes);
        }) << "测量点数与网格不符";
        QTest::newRow("no measures") << changed([](QJsonObject& o) { o.remove("measures"); })
                                     << "测量点数与网格不符";
        // Without measureGrid the loader falls back to counts that are in range but do not call
        // for nine nodes, so it is the node check that refuses.
        QTest::newRow("default grid, nine nodes")
            << changed([](QJsonObject& o) { o.remove("measureGrid"); }) << "测量点数与网格不符";
    }

    void refusedFileLeavesTableAsItWas()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        writeFile(path("refused.ftheta"), content);
        const FThetaTable original = builtTable();
        FThetaTable t = original;
        QString error;
        QVERIFY(!t.loadFromFile(path("refused.ftheta"), &error));
        if (message.isEmpty())
            QVERIFY(!error.isEmpty());
        else
            QCOMPARE(error, message);
        compareTables(t, original);
        // Compared without rounding to seconds: no member may be assigned until the whole file has
        // passed its checks.
        QCOMPARE(t.modified, original.modified);
        QCOMPARE(t.lutGeneratedAt, original.lutGeneratedAt);
        QVERIFY(!t.lutDirty);
        QCOMPARE(t.lut.at(7).daX, 1u);
    }

    void oversizedFileIsRefusedUnread()
    {
        QFile f(path("huge.ftheta"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(FThetaTable::kMaxFileBytes + 1)); // sparse: nothing to read quickly
        f.close();
        FThetaTable t = builtTable();
        QString error;
        QVERIFY(!t.loadFromFile(path("huge.ftheta"), &error));
        QCOMPARE(error, QStringLiteral("文件过大（上限 64 MiB）"));
        QCOMPARE(t.measures.size(), qsizetype(12));
    }

    // A FIFO would hold the dialog that loads the table until something
    // writes to it.
    void loadRefusesWhatIsNoRegularFile_data() { NonRegularPath::addRows(); }

    void loadRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        NonRegularPath target(kind, ".ftheta");
        QVERIFY(target.isValid());
        const FThetaTable original = builtTable();
        FThetaTable t = original;
        QString error;
        QVERIFY(!t.loadFromFile(target.path(), &error));
        // The kind of path has to be checked before opening, because opening a FIFO for reading
        // can itself block.
        QVERIFY(!target.wasOpened());
        QCOMPARE(error, QStringLiteral("不是普通文件"));
        compareTables(t, original);
    }

    void missingFileReportsThePlatformError()
    {
        FThetaTable t;
        QString error;
        QVERIFY(!t.loadFromFile(path("absent.ftheta"), &error));
        QVERIFY(!error.isEmpty());
    }

    void saveReportsFailureAndLeavesNoTemporaryFile()
    {
        const QString target = path("kept.ftheta");
        writeFile(target, "old");
        // A folder of that name cannot be replaced by a file, and a missing parent folder, as in
        // nofolder/x.ftheta, makes saving fail instead of being created.
        QVERIFY(QDir(m_dir.path()).mkpath("blocked.ftheta"));
        QString error;
        QVERIFY(!builtTable().saveToFile(path("blocked.ftheta"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!builtTable().saveToFile(path("nofolder/x.ftheta"), &error));
        QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY(builtTable().saveToFile(target));
        QVERIFY(readFile(target).startsWith("{\n"));
        // The trailing * also matches names that extend the target's, which is where a leftover
        // temporary file would show.
        QCOMPARE(QDir(m_dir.path()).entryList({"kept.ftheta*"}, QDir::Files),
                 QStringList{"kept.ftheta"});
    }
};

QTEST_GUILESS_MAIN(TestFThetaTableFile)
#include "tst_fthetatablefile.moc"
