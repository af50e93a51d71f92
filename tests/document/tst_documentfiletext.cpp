#include "document/compactjson.h"
#include "document/markobject.h"
#include "document/recordarray.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cmath>
#include <limits>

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

QJsonObject recordOf(const MarkObject& object)
{
    QJsonObject record;
    object.serialize(record);
    return record;
}

// Objects of the classes whose records carry text and long point lists,
// with names that need escapes.
std::vector<std::unique_ptr<MarkObject>> someObjects(int count)
{
    std::vector<std::unique_ptr<MarkObject>> objects;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<MarkObject> object;
        if (i % 3 == 0) {
            auto text = std::make_unique<MarkText>();
            text->setText(QStringLiteral("行 %1 \"}]\\\",[{").arg(i));
            object = std::move(text);
        } else if (i % 3 == 1) {
            auto barcode = std::make_unique<MarkBarcode>();
            barcode->setSymbology(20);
            barcode->setText(QStringLiteral("SN%1").arg(i));
            object = std::move(barcode);
        } else {
            auto shape = std::make_unique<MarkShape>();
            QList<QPointF> points;
            for (int k = 0; k < 40; ++k)
                points << QPointF(k * 0.1 + i, std::sin(k + i) * 1e-3);
            shape->setPolyline(points);
            object = std::move(shape);
        }
        object->setId(quint64(i + 1));
        object->setName(QStringLiteral("n\\\"%1\"{").arg(i));
        object->setPosition({i / 3.0, -i * 1e-9});
        objects.push_back(std::move(object));
    }
    return objects;
}

QByteArray arrayText(const std::vector<std::unique_ptr<MarkObject>>& objects)
{
    QByteArray text;
    RecordArray::write(objects, [&text](const char* data, qint64 length) {
        text.append(data, length);
        return true;
    });
    return text;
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

    // The reader starts on records while the rest of the text is still
    // coming; wherever the text is cut, inside strings and escapes
    // included, it makes what reading the whole text at once makes.
    void readWhileArrivingAsAtOnce_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("4 KiB") << 4096;
        QTest::newRow("at once") << 0;
    }

    void readWhileArrivingAsAtOnce()
    {
        QFETCH(int, step);
        const auto objects = someObjects(400);
        // Room around the array, as a file may have.
        const QByteArray text = " \n" + arrayText(objects) + "\r\n";
        QVERIFY(text.size() > (1 << 18)); // large enough to be read on several threads
        RecordArray::Reader reader(text);
        for (qsizetype at = step; step > 0 && at < text.size(); at += step)
            reader.arrived(at);
        reader.arrived(text.size());
        std::vector<std::unique_ptr<MarkObject>> read;
        std::vector<RecordArray::Unmade> unmade;
        QVERIFY(reader.finish(read, unmade));
        QVERIFY(unmade.empty());
        QCOMPARE(read.size(), objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            QCOMPARE(recordOf(*read[i]), recordOf(*objects[i]));
    }

    void readRefusesWhatIsNotAnArrayOfObjects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cut short") << QByteArray(R"([{"type":1,"id":"1"},{"type":1)");
        QTest::newRow("string cut short") << QByteArray(R"([{"type":1,"name":"a\"}])");
        QTest::newRow("no brackets") << QByteArray(R"({"type":1})");
        QTest::newRow("text after it") << QByteArray(R"([{"type":1}] x)");
        QTest::newRow("not an object") << QByteArray(R"([{"type":1},2])");
        QTest::newRow("damaged record") << QByteArray(R"([{"type":1,}])");
        QTest::newRow("missing comma") << QByteArray(R"([{"type":1}{"type":1}])");
    }

    void readRefusesWhatIsNotAnArrayOfObjects()
    {
        QFETCH(QByteArray, text);
        RecordArray::Reader reader(text);
        for (qsizetype at = 1; at <= text.size(); ++at)
            reader.arrived(at);
        std::vector<std::unique_ptr<MarkObject>> read;
        std::vector<RecordArray::Unmade> unmade;
        QVERIFY(!reader.finish(read, unmade));
        QVERIFY(read.empty());
    }
};

QTEST_MAIN(TestDocumentFileText)
#include "tst_documentfiletext.moc"
