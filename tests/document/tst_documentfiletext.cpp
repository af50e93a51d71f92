#include "common/documenttesthelpers.h"
#include "common/limitscope.h"
#include "document/compactjson.h"
#include "document/markdocument.h"
#include "document/recordarray.h"
#include "objects/markshape.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#ifdef Q_OS_LINUX
#include <csignal>
#endif

namespace {

QByteArray qtText(const QJsonObject& record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

QByteArray ourText(const QJsonObject& record)
{
    std::string out;
    CompactJson::append(out, record);
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace

class TestDocumentFileText : public QObject
{
    Q_OBJECT
private slots:
    // The object section's writer gives the bytes of Qt's own compact text,
    // so a file it writes reads back to exactly the same records.
    void recordTextAsQtWritesIt_data()
    {
        QTest::addColumn<QJsonObject>("record");
        const double inf = std::numeric_limits<double>::infinity();
        const auto numbers = [](std::initializer_list<double> values) {
            QJsonArray array;
            for (const double v : values)
                array.append(v);
            return QJsonObject{{"v", array}};
        };
        QTest::newRow("plain") << QJsonObject{{"b", 1}, {"a", "x"}, {"c", true}, {"d", false}, {"e", QJsonValue()}};
        QTest::newRow("fractions") << numbers({0.1, 1.0 / 3, -2.5, 123.456, 0.30000000000000004});
        QTest::newRow("fixed or exponent") << numbers({1e5, 1e4, 123456.0, 1e6, 1e15, 1e16, 1e20, 1e21, 1e22,
                                                       1.5e300, 0.001, 0.0001, 0.00012, 1e-7, 1.25e-5});
        QTest::newRow("extremes") << numbers({std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                              std::numeric_limits<double>::denorm_min(), -0.0, 0.0,
                                              9007199254740993.0, 4503599627370497.5});
        QTest::newRow("not finite") << numbers({inf, -inf, std::numeric_limits<double>::quiet_NaN()});
        QTest::newRow("integers") << QJsonObject{{"i", QJsonArray{qint64(0), qint64(-1), qint64(1000000),
                                                                  qint64(9007199254740993LL),
                                                                  std::numeric_limits<qint64>::max(),
                                                                  std::numeric_limits<qint64>::min()}}};
        QTest::newRow("escapes") << QJsonObject{{QStringLiteral("k\"\\\n"),
                                                 QStringLiteral("\"\\/\b\f\n\r\t") + QChar(0x01) + QChar(0x1f)
                                                     + QChar(0x7f)}};
        QTest::newRow("beyond ASCII")
            << QJsonObject{{QStringLiteral("标刻"), QStringLiteral("é中文\u00ff\u0800\uffff") + QChar(0xd83d) + QChar(0xde00)}};
        QTest::newRow("lone surrogates")
            << QJsonObject{{"s", QString(QChar(0xd800)) + QLatin1Char('a') + QChar(0xdc00) + QChar(0xdbff)}};
        QTest::newRow("nested") << QJsonObject{{"a", QJsonArray{QJsonArray{}, QJsonObject{}, QJsonArray{1, QJsonArray{2.5}}}},
                                               {"o", QJsonObject{{"z", 1}, {"y", QJsonObject{{"x", "w"}}}}}};
        QTest::newRow("empty") << QJsonObject{};
    }

    void recordTextAsQtWritesIt()
    {
        QFETCH(QJsonObject, record);
        const QByteArray ours = ourText(record);
        QCOMPARE(ours, qtText(record));
        QJsonParseError error;
        const QJsonObject back = QJsonDocument::fromJson(ours, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(back, QJsonDocument::fromJson(qtText(record)).object());
    }

    // Each record's extent is found before the records are shared out to be
    // parsed: quotes, backslashes and brackets inside names, at every offset a
    // fast scan may land on, must neither end a record early nor run it on.
    // (A wrong extent would still load, through the slower whole-text parse,
    // so the fast reader itself is asked.)
    void bracketsAndEscapesInsideStringsKeepRecordExtents()
    {
        const QStringList tails{QStringLiteral("}"), QStringLiteral("]},{"), QStringLiteral("\\"),
                                QStringLiteral("\""), QStringLiteral("\\\"}"), QStringLiteral("[[{\\")};
        QStringList names;
        std::vector<std::unique_ptr<MarkObject>> objects;
        for (int pad = 0; pad < 16; ++pad) {
            for (const QString& tail : tails) {
                auto shape = std::make_unique<MarkShape>();
                shape->setName(QString(pad, QLatin1Char('x')) + tail + QString(pad % 3, QLatin1Char('y')));
                names << shape->name();
                objects.push_back(std::move(shape));
            }
        }
        QByteArray text;
        QVERIFY(RecordArray::write(objects, [&text](const char* data, qint64 length) {
                    text.append(data, qsizetype(length));
                    return true;
                }) > 0);
        std::vector<std::unique_ptr<MarkObject>> back;
        std::vector<RecordArray::Unmade> unmade;
        QVERIFY(RecordArray::readObjects(text, back, unmade));
        QStringList read;
        for (const auto& object : back)
            read << object->name();
        QCOMPARE(read, names);
        // Cut inside the last record's name: no longer an array of records.
        QVERIFY(!RecordArray::readObjects(text.left(text.lastIndexOf("[[{")), back, unmade));
    }

    // The text is scanned for record extents in chunks on several threads.
    // Wherever the chunk edges fall, between a backslash and what it escapes
    // included, the extents are the records' own, and a text that is no
    // array of objects is refused for every cut.
    void recordExtentsDoNotDependOnTheCuts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("records"); // empty: refused

        // Plain literals: raw ones with quotes inside confuse the meta-object compiler.
        const QList<QByteArray> tricky{"{\"a\":\"}\"}",
                                       "{\"b\":\"\\\\\\\"]},{\"}",
                                       "{\"c\":\"\\\\\\\\\"}",
                                       "{\"d\":[[1,2],[3,{\"e\":\"]},{\"}]]}",
                                       "{\"f\":\"x\\\\\\\\\\\"y{\"}",
                                       "{}",
                                       "{ \"g\" : [ ] , \"h\":\"\\u005c\"}"};
        const auto join = [](const QList<QByteArray>& records, const QList<QByteArray>& gaps) {
            QByteArray text = " \n[ ";
            for (int i = 0; i < records.size(); ++i)
                text += (i ? gaps.at(i % gaps.size()) : QByteArray()) + records.at(i);
            return text + " ]\t";
        };
        QTest::newRow("escapes and brackets in strings") << join(tricky, {",", " ,\n", "\r\n,\t"}) << tricky;
        QList<QByteArray> many;
        for (int i = 0; i < 40; ++i)
            many << QByteArray("{\"n\":") + QByteArray::number(i) + ",\"s\":\"" + QByteArray(i % 7, '\\')
                        + QByteArray(i % 7 % 2 ? "x" : "") + "\",\"p\":[[0,1.5,2]]}";
        QTest::newRow("backslash runs of every length") << join(many, {","}) << many;
        QByteArray deepest = "{\"a\":" + QByteArray(511, '[') + QByteArray(511, ']') + "}";
        QTest::newRow("nesting at the limit") << "[" + deepest + "]" << QList<QByteArray>{deepest};
        QTest::newRow("empty array") << QByteArray(" [ ] ") << QList<QByteArray>{};

        const QList<QByteArray> refused{"",           "   ",        "{}",           "[",          "[{}",
                                        "[{},]",      "[,{}]",      "[{}{}]",       "[{},,{}]",   "[1]",
                                        "[[]]",       "[\"x\"]",   "[{}] x",       "[{}][]",     "[{\"a\":\"}]",
                                        "[{}}]",      "[{]",        "[{}\\,{}]", "[{}]]",      "]",
                                        "[{\"a\":[}]"};
        for (const QByteArray& text : refused)
            QTest::newRow(("refused: " + text).constData()) << text << QList<QByteArray>{};
        QTest::newRow("refused: nesting past the limit")
            << "[" + QByteArray("{\"a\":") + QByteArray(512, '[') + QByteArray(512, ']') + "}]" << QList<QByteArray>{};
    }

    void recordExtentsDoNotDependOnTheCuts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, records);
        const bool valid = !records.isEmpty() || QTest::currentDataTag() == QByteArray("empty array");
        const int most = std::min<int>(int(text.size()) + 1, 200);
        for (int chunks = 1; chunks <= most; ++chunks) {
            std::vector<std::pair<qsizetype, qsizetype>> spans;
            const bool ok = RecordArray::recordSpans(text, chunks, spans);
            QVERIFY2(ok == valid, qPrintable(QStringLiteral("%1 chunks").arg(chunks)));
            QList<QByteArray> found;
            for (const auto& [at, length] : spans)
                found << text.mid(at, length);
            QCOMPARE(found, records);
        }
    }

    // The records' text goes to the file while later records are still being
    // converted; a write that fails part way stops the save, which then
    // reports it and leaves the old file as it was.
    void writeFailingInTheRecordsKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("design.nuv"));
        MarkDocument doc;
        doc.addObject(std::make_unique<MarkShape>());
        QVERIFY(doc.saveToFile(target));
        const QByteArray before = DocumentTest::readFile(target);
        for (int i = 0; i < 2000; ++i) {
            auto shape = std::make_unique<MarkShape>();
            shape->setEllipse(QRectF(i, 0, 1, 2));
            doc.addObject(std::move(shape));
        }

        bool saved = true;
        QString error;
        {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the cap fails instead of killing
            TestLimits::LimitScope cap(RLIMIT_FSIZE, 64 << 10);
            QVERIFY(cap.ok());
            saved = doc.saveToFile(target, &error);
        }
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QCOMPARE(DocumentTest::readFile(target), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("design.nuv")});
#else
        QSKIP("needs a file-size limit");
#endif
    }
};

QTEST_MAIN(TestDocumentFileText)
#include "tst_documentfiletext.moc"
