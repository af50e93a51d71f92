/*
 * Feeds single JSON values to the RpcParams readers and checks what each makes of them. Every
 * table row is a piece of JSON text with its expected reading; params() wraps the text as the
 * value of "v", and the test function of the same name reads it back. The value readers answer a
 * wrong type with zero, -1 or the caller's fallback, while isKind and wrongKind tell whether a
 * value is taken at all. Qt Test pairs a table with its test by the _data suffix, and the column
 * names must match the QFETCH names.
 */
#include "rpc/rpcparams.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// {"v": <json>} as the params of a request.
QJsonObject params(const QByteArray& json)
{
    // The text goes in as it stands, so a row for a JSON string brings its own quotes. Text that
    // does not parse gives an empty object, and the row would then test a missing key instead.
    return QJsonDocument::fromJson("{\"v\":" + json + "}").object();
}

} // namespace

class TestRpcParams : public QObject
{
    Q_OBJECT

private slots:
    void objectId_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<quint64>("id");
        QTest::newRow("number") << QByteArray("12") << quint64(12);
        QTest::newRow("decimal string") << QByteArray("\"12\"") << quint64(12);
        // 2^53 + 1, the first whole number a double cannot hold: read through a double it would
        // come back as 9007199254740992, another object's id.
        QTest::newRow("beyond double precision") << QByteArray("9007199254740993") << quint64(9007199254740993ULL);
        // The reader turns a switch into 1 or 0, although kindEdges expects the same value to be
        // refused as an id.
        QTest::newRow("true") << QByteArray("true") << quint64(1);
        QTest::newRow("false") << QByteArray("false") << quint64(0);
        // Neither cut to 2 nor rounded to 3, since either could name an object the client did not
        // mean.
        QTest::newRow("fraction") << QByteArray("2.5") << quint64(0);
        // Digits only: the sign makes the whole string unreadable, even though its value would be
        // 12.
        QTest::newRow("signed string") << QByteArray("\"+12\"") << quint64(0);
        QTest::newRow("other string") << QByteArray("\"12a\"") << quint64(0);
        QTest::newRow("empty string") << QByteArray("\"\"") << quint64(0);
        QTest::newRow("object") << QByteArray("{}") << quint64(0);
        QTest::newRow("array") << QByteArray("[]") << quint64(0);
        QTest::newRow("null") << QByteArray("null") << quint64(0);
    }

    void objectId()
    {
        QFETCH(QByteArray, json);
        QFETCH(quint64, id);
        QCOMPARE(RpcParams::id(params(json), QStringLiteral("v")), id);
    }

    void missingIdNamesNothing() { QCOMPARE(RpcParams::id(QJsonObject()), quint64(0)); }

    void integer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("value");
        QTest::newRow("whole") << QByteArray("-7") << -7;
        QTest::newRow("whole as double") << QByteArray("3.0") << 3;
        QTest::newRow("fraction") << QByteArray("2.5") << 42;
        QTest::newRow("string") << QByteArray("\"2\"") << 42;
        QTest::newRow("boolean") << QByteArray("true") << 42;
        QTest::newRow("null") << QByteArray("null") << 42;
        // 2^31, one more than an int holds, gives the fallback instead of wrapping round to
        // -2147483648.
        QTest::newRow("above 32 bits") << QByteArray("2147483648") << 42;
        QTest::newRow("32-bit maximum") << QByteArray("2147483647") << 2147483647;
        // The literal needs LL because 2147483648 is typed before the minus applies, and the cast
        // because the value must have the column's type, int.
        QTest::newRow("32-bit minimum") << QByteArray("-2147483648") << int(-2147483648LL);
    }

    void integer()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, value);
        // The fallback 42 is no row's own input, so a 42 coming back can only be the fallback.
        QCOMPARE(RpcParams::integer(params(json), QStringLiteral("v"), 42), value);
    }

    // A layer is a whole number only; what is present but no whole number
    // names slot -1, never another slot.
    void layer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("value");
        QTest::newRow("whole") << QByteArray("3") << 3;
        QTest::newRow("whole as double") << QByteArray("3.0") << 3;
        // A negative whole number passes unchanged; the reader does not check that such a slot
        // exists.
        QTest::newRow("negative") << QByteArray("-2") << -2;
        QTest::newRow("digit string") << QByteArray("\"3\"") << -1;
        QTest::newRow("true") << QByteArray("true") << -1;
        QTest::newRow("false") << QByteArray("false") << -1;
        QTest::newRow("fraction") << QByteArray("3.5") << -1;
        QTest::newRow("null") << QByteArray("null") << -1;
        QTest::newRow("object") << QByteArray("{}") << -1;
        // 2^32 + 3: cut to 32 bits it would be 3, a different and plausible slot.
        QTest::newRow("above 32 bits") << QByteArray("4294967299") << -1;
    }

    void layer()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, value);
        // With 42 as the fallback, the rows expecting -1 prove that a wrong value is not treated
        // like a missing one.
        QCOMPARE(RpcParams::layer(params(json), 42, QStringLiteral("v")), value);
    }

    void missingLayerIsTheMethodsOwn()
    {
        // Only a missing key yields the caller's fallback, whatever that is, here once 0 and once
        // -1.
        QCOMPARE(RpcParams::layer(QJsonObject(), 0), 0);
        QCOMPARE(RpcParams::layer(QJsonObject(), -1), -1);
    }

    void otherTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QByteArray("2.5") << 2.5 << true << QString();
        QTest::newRow("true") << QByteArray("true") << -1.0 << true << QString();
        QTest::newRow("false") << QByteArray("false") << -1.0 << false << QString();
        QTest::newRow("string") << QByteArray("\"1\"") << -1.0 << true << QStringLiteral("1");
        QTest::newRow("null") << QByteArray("null") << -1.0 << true << QString();
    }

    void otherTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, number);
        QFETCH(bool, boolean);
        QFETCH(QString, text);
        const QJsonObject p = params(json);
        // One value is read three ways, each with its own fallback. As the boolean fallback is
        // true, only the "false" row shows a switch really being read; the string "1" becomes
        // neither a number nor a switch.
        QCOMPARE(RpcParams::number(p, QStringLiteral("v"), -1.0), number);
        QCOMPARE(RpcParams::boolean(p, QStringLiteral("v"), true), boolean);
        QCOMPARE(RpcParams::string(p, QStringLiteral("v")), text);
    }

    // The edges of the kinds the changing methods hold their keys to: what
    // a 32-bit colour word, a 64-bit counter value and an id take.
    void kindEdges_data()
    {
        using K = RpcParams::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("taken");
        // Colours end at 4294967295, which is 2^32 - 1, and a decimal string is held to the same
        // limit as a number. A list is refused as a whole for one bad entry, but an empty one is
        // taken.
        const struct
        {
            const char* row;
            K kind;
            const char* json;
            bool taken;
        } rows[] = {
            {"colour, largest word", K::Color, "4294967295", true},
            {"colour, past 32 bits", K::Color, "4294967296", false},
            {"colour, negative", K::Color, "-1", false},
            {"colour, fraction", K::Color, "1.5", false},
            {"colour, decimal string", K::Color, R"("4278190335")", true},
            {"colour, string past 32 bits", K::Color, R"("4294967296")", false},
            {"colour, hex string", K::Color, "\"#ff0000\"", false},
            {"colour, switch", K::Color, "true", false},
            {"counter, negative string", K::Int64, R"("-5")", true},
            {"counter, switch", K::Int64, "true", false},
            {"counter, word", K::Int64, R"("x")", false},
            {"id, decimal string", K::Id, R"("12")", true},
            {"id, signed string", K::Id, R"("-1")", false},
            {"id, switch", K::Id, "true", false},
            {"id, fraction", K::Id, "2.5", false},
            {"ids, empty", K::IdList, "[]", true},
            {"ids, with a string id", K::IdList, R"([1,"2"])", true},
            {"ids, with null", K::IdList, "[1,null]", false},
            {"ids, a number", K::IdList, "5", false},
            {"integer, past 32 bits", K::Integer, "2147483648", false},
            {"word, string", K::Word, R"("bounds")", true},
            {"word, switch", K::Word, "false", false},
        };
        for (const auto& r : rows)
            QTest::newRow(r.row) << int(r.kind) << QByteArray(r.json) << r.taken;
    }

    void kindEdges()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, json);
        QFETCH(bool, taken);
        const QJsonObject p = params(json);
        QCOMPARE(RpcParams::isKind(p.value(QStringLiteral("v")), RpcParams::Kind(kind)), taken);
        // wrongKind names the offending key and gives an empty string when all keys fit, so it
        // must agree with isKind on every row.
        QCOMPARE(RpcParams::wrongKind(p, {{"v", RpcParams::Kind(kind)}}), taken ? QString() : QStringLiteral("v"));
    }

    void colourWordKeepsItsBits()
    {
        quint32 word = 0;
        // 4278190335 is 0xff0000ff, beyond a signed int, so the top byte survives only if the word
        // stays unsigned.
        QVERIFY(RpcParams::colorWord(QJsonValue(4278190335.0), &word));
        QCOMPARE(word, 0xff0000ffu);
        QVERIFY(RpcParams::colorWord(QJsonValue(QStringLiteral("4294967295")), &word));
        QCOMPARE(word, 0xffffffffu);
    }

    void idListKeepsOrderAndDuplicates()
    {
        // Entries that are no id become 0 and keep their place, so the result is as long as the
        // request's list.
        QCOMPARE(RpcParams::idList(params(R"([3,"1",3,null,2.5])"), QStringLiteral("v")),
                 (QList<quint64>{3, 1, 3, 0, 0}));
        // A lone id is not wrapped into a list of one.
        QVERIFY(RpcParams::idList(params("\"3\""), QStringLiteral("v")).isEmpty());
    }
};

QTEST_MAIN(TestRpcParams)
#include "tst_rpcparams.moc"
