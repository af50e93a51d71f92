/*
 * Checks how NuvFontCache registers the files of the font library folder, resolves a requested
 * name to one path and keeps loaded fonts. Most slots write files into the folder, call
 * scanAndRegister so that the registry sees them, and then ask by name, family or path. Registry,
 * cache and folder outlive a slot, so init resets them before each one. The name and JSON helpers
 * in NuvFontCacheDetail are tested directly, without files.
 */
#include "fonts/nuvfont.h"
#include "fonts/stfformat.h"
#include "fonts/strokefontconverter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Compared as text with the paths the cache returns, so it has to be spelt the same way: folder,
// one forward slash, file name.
QString libraryPath(const QString& name)
{
    return StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + name;
}

// A failed QVERIFY or QCOMPARE returns only from this helper; the calling slot runs on, though the
// test is recorded as failed. The registry does not know the new file until the next
// scanAndRegister.
void writeLibraryFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(StrokeFontConverter::defaultFontDir());
    QFile file(libraryPath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds a font with one two-point stroke for U+0041. A null family leaves the key out altogether,
// which is how slots get a file that declares no family.
QByteArray stfWithFamily(const QString& family)
{
    QJsonObject root;
    root.insert(QStringLiteral("U+0041"), QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1}}});
    if (!family.isNull())
        root.insert(QLatin1String(StfFormat::kFamilyKey), family);
    return QJsonDocument(root).toJson();
}

} // namespace

class TestNuvFontCache : public QObject
{
    Q_OBJECT
private slots:
    // Qt calls this before each slot and each table row. It deletes the library folder with all
    // its contents. The cache is cleared because slots reuse paths such as a.stf and would
    // otherwise get an earlier font, and the scan then rebuilds the registry from the empty
    // folder.
    void init()
    {
        QDir(StrokeFontConverter::defaultFontDir()).removeRecursively();
        NuvFontCache::cache().clear();
        NuvFontCache::scanAndRegister();
    }

    // The key is lower case, without stop words, separators and symbols. Letters and digits
    // outside ASCII stay, while the middle dot and the dash go, so the test is for the kind of
    // character and not for its range. A name made only of stop words has an empty key.
    void familyKeyNormalisesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("stop phrase") << QStringLiteral("Arial Single Line Font") << QStringLiteral("arial");
        QTest::newRow("stop word and separators") << QStringLiteral("JCZ-Hei_Ti 2") << QStringLiteral("heiti2");
        QTest::newRow("only stop words") << QStringLiteral("Single-Line Font") << QString();
        QTest::newRow("another stop word") << QStringLiteral("EzCad Roman") << QStringLiteral("roman");
        QTest::newRow("cjk letters kept") << QStringLiteral("宋体 (GB)") << QStringLiteral("宋体gb");
        QTest::newRow("symbols above 127 dropped") << QStringLiteral("Sans\u00B7\u2014Mono") << QStringLiteral("sansmono");
        // Half of a surrogate pair is no character, so it is dropped while the letters around it
        // stay.
        QTest::newRow("lone surrogate dropped")
            << (QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("c")) << QStringLiteral("abc");
    }
    void familyKeyNormalisesNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(NuvFontCacheDetail::familyKey(name), key);
    }

    // Some rows are fragments and not whole documents, so the field has to be found by scanning
    // bytes, not by parsing. Whatever cannot be read as a complete string value gives an empty
    // result.
    void jsonStringFieldReadsRawBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray(R"({"_family": "Hei"})") << QStringLiteral("Hei");
        QTest::newRow("escape resolved") << QByteArray("\"_family\"  :\t\"\\u4E2D\\\"x\\\" \"") << QStringLiteral("中\"x\"");
        QTest::newRow("trimmed") << QByteArray("\"_family\":\"  Sans \"") << QStringLiteral("Sans");
        QTest::newRow("first occurrence") << QByteArray(R"("_family":"A","_family":"B")") << QStringLiteral("A");
        QTest::newRow("missing key") << QByteArray(R"({"_span": 2})") << QString();
        QTest::newRow("not a string") << QByteArray(R"({"_family": 3})") << QString();
        // Here _family is an array element. A comma follows it instead of a colon, so the next
        // string is not its value.
        QTest::newRow("no colon") << QByteArray(R"(["_family", "x"])") << QString();
        QTest::newRow("unterminated") << QByteArray("{\"_family\": \"abc") << QString();
        QTest::newRow("invalid unicode escape") << QByteArray(R"({"_family": "a\uZZZZ"})") << QString();
    }
    void jsonStringFieldReadsRawBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, value);
        // A null and an empty QString compare equal, so rows that expect QString() accept either.
        QCOMPARE(NuvFontCacheDetail::jsonStringField(bytes, "_family"), value);
    }

    void scanCreatesMissingFolder()
    {
        // The scan in init has already created the folder, so it has to be removed again.
        QDir(StrokeFontConverter::defaultFontDir()).removeRecursively();
        NuvFontCache::scanAndRegister();
        QVERIFY(QDir(StrokeFontConverter::defaultFontDir()).exists());
        QVERIFY(NuvFontCache::registry().isEmpty());
    }

    void upperCaseSuffixIsRegisteredWithItsFamily()
    {
        writeLibraryFile(QStringLiteral("Sans.STF"), stfWithFamily(QStringLiteral("My Family")));
        writeLibraryFile(QStringLiteral("notes.txt"), "x");
        NuvFontCache::scanAndRegister();
        // The registry key is the file name without its suffix, and notes.txt is not registered.
        QCOMPARE(NuvFontCache::registry().keys(), QStringList{QStringLiteral("Sans")});
        QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("My Family")), libraryPath(QStringLiteral("Sans.STF")));
        QVERIFY(NuvFontCache::isNuvFamily(QStringLiteral("sans")));
    }

    // Each row sees the same six files. Sans exists as .stf and .shx, so a suffix in the request
    // decides, ignoring case and outer spaces. There is no Sans.jsf; that request leads to the
    // .stf of the same base name.
    void familyResolution_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("expected");
        QTest::newRow("suffix picks shx") << QStringLiteral("Sans.shx") << QStringLiteral("Sans.shx");
        QTest::newRow("suffix picks stf") << QStringLiteral(" Sans.STF ") << QStringLiteral("Sans.stf");
        QTest::newRow("jsf means converted stf") << QStringLiteral("Sans.jsf") << QStringLiteral("Sans.stf");
        // The base name fits two files, but only Sans.stf declares the family Sans, so the family
        // settles it.
        QTest::newRow("family step separates") << QStringLiteral("Sans") << QStringLiteral("Sans.stf");
        QTest::newRow("base name ignoring case") << QStringLiteral("MONO") << QStringLiteral("mono.shx");
        QTest::newRow("family ignoring case") << QStringLiteral("kai ti") << QStringLiteral("k1.stf");
        // The request and the family declared in h2.stf both reduce to the key heiti2. The next
        // row reaches the same key by losing its stop words.
        QTest::newRow("family key") << QStringLiteral("Hei Ti 2") << QStringLiteral("h2.stf");
        QTest::newRow("family key of stop words") << QStringLiteral("heiti2 single line") << QStringLiteral("h2.stf");
        // The file declares no family, so the key mono is matched against the registry key.
        QTest::newRow("registry key by family key") << QStringLiteral("mono-") << QStringLiteral("mono.shx");
        QTest::newRow("unknown") << QStringLiteral("Nothing") << QString();
        QTest::newRow("only stop words") << QStringLiteral("single line font") << QString();
        QTest::newRow("suffix alone") << QStringLiteral(".stf") << QString();
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
    }
    void familyResolution()
    {
        QFETCH(QString, request);
        QFETCH(QString, expected);
        writeLibraryFile(QStringLiteral("Sans.stf"), stfWithFamily(QStringLiteral("Sans")));
        writeLibraryFile(QStringLiteral("Sans.shx"), "AutoCAD-86 shapes 1.0\r\n\x1a");
        writeLibraryFile(QStringLiteral("mono.shx"), "x");
        writeLibraryFile(QStringLiteral("k1.stf"), stfWithFamily(QStringLiteral("Kai Ti")));
        writeLibraryFile(QStringLiteral("h2.stf"), stfWithFamily(QStringLiteral("JCZ-Hei_Ti 2")));
        // This family reduces to an empty key, and so does the request "single line font". If
        // empty keys were allowed to match, that request would return this file instead of
        // nothing.
        writeLibraryFile(QStringLiteral("blank.stf"), stfWithFamily(QStringLiteral("JCZ Single-Line Font")));
        NuvFontCache::scanAndRegister();
        // Set after the scan, so it covers only the lookup. An unknown name must give an empty
        // path silently; a warning would fail the row.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // An empty expectation must stay empty; libraryPath would turn it into the folder path
        // with a slash.
        QCOMPARE(NuvFontCache::filePathForFamily(request),
                 expected.isEmpty() ? QString() : libraryPath(expected));
    }

    void ambiguousNameIsRefusedWithWarning()
    {
        // Without a family in the file nothing can separate the two base names.
        writeLibraryFile(QStringLiteral("Sans.stf"), stfWithFamily(QString()));
        writeLibraryFile(QStringLiteral("Sans.shx"), "x");
        NuvFontCache::scanAndRegister();
        // The text must match exactly, including the order of the files, with .shx before .stf. It
        // must be announced before the lookup, and the test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             "NuvFontCache: 字体名匹配到多个字库，拒绝猜测： Sans -> Sans.shx、Sans.stf");
        QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("Sans")), QString());
        // The full file name is still unique, so the refusal concerns only the bare name.
        QVERIFY(!NuvFontCache::findByName(QStringLiteral("Sans.shx")).isNull());
    }

    void laterStepResolvesEarlierAmbiguity()
    {
        // Two files share the base name; a third declares the family in
        // another letter case, and that step answers.
        writeLibraryFile(QStringLiteral("Sans.stf"), stfWithFamily(QString()));
        writeLibraryFile(QStringLiteral("Sans.shx"), "x");
        writeLibraryFile(QStringLiteral("other.stf"), stfWithFamily(QStringLiteral("sans")));
        NuvFontCache::scanAndRegister();
        // With the space trimmed, SANS fits both base names when case is ignored, while only
        // other.stf declares the family. A tie in one step therefore must not end the search.
        QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("SANS ")), libraryPath(QStringLiteral("other.stf")));
    }

    void familyFoundInTailOfLargeFile()
    {
        QJsonObject root;
        const QJsonArray stroke{QJsonArray{0.125, 0.5}, QJsonArray{0.75, 0.875}, QJsonArray{0.25, 0.5}};
        // Gives 12000 distinct keys, from U+4E00 to U+7CDF. QJsonObject keeps its keys sorted and
        // "_" comes after "U", so _family follows all the glyphs.
        for (int code = 0x4E00; code < 0x4E00 + 12000; ++code)
            root.insert(StfFormat::glyphKey(code), QJsonArray{stroke, stroke});
        root.insert(QLatin1String(StfFormat::kFamilyKey), QStringLiteral("Big Font"));
        const QByteArray bytes = StfFormat::toJsonText(root);
        // Guards the setup: below about 262 bytes per glyph the file would be too small for this
        // case.
        QVERIFY(bytes.size() > 3 * 1024 * 1024);
        writeLibraryFile(QStringLiteral("big.stf"), bytes);
        NuvFontCache::scanAndRegister();
        QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("Big Font")), libraryPath(QStringLiteral("big.stf")));
    }

    void familyFoundInHeadWhenTailLacksIt()
    {
        QByteArray bytes = R"({"_family": "Head Font", "U+0041": [)";
        // Spaces inside an array are valid JSON. They put 200000 bytes between _family and the end
        // of the file.
        bytes += QByteArray(200000, ' ');
        bytes += "]}";
        writeLibraryFile(QStringLiteral("head.stf"), bytes);
        NuvFontCache::scanAndRegister();
        QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("Head Font")), libraryPath(QStringLiteral("head.stf")));
    }

    void fontsAreCachedUntilReload()
    {
        writeLibraryFile(QStringLiteral("a.stf"), stfWithFamily(QString()));
        const QString path = libraryPath(QStringLiteral("a.stf"));
        const QSharedPointer<NuvFont> first = NuvFontCache::findOrLoad(path);
        QVERIFY(first && first->loaded);
        // Compares pointers: the second call must return the same object, not an equal one.
        QCOMPARE(NuvFontCache::findOrLoad(path), first);

        writeLibraryFile(QStringLiteral("a.stf"), R"({"U+0042": [[[0,0],[1,1]]]})");
        // A changed file alone does not replace the cached font; reload has to be called for its
        // path.
        QCOMPARE(NuvFontCache::findOrLoad(path), first);
        NuvFontCache::reload(path);
        const QSharedPointer<NuvFont> second = NuvFontCache::findOrLoad(path);
        // The variable first still holds the old font, so its address cannot be reused and a
        // different pointer proves a new object.
        QVERIFY(second != first);
        QCOMPARE(second->glyphs.keys(), QList<quint32>{0x42});
    }

    // An empty path gives a null pointer, but a path that cannot be loaded gives a font object
    // with loaded false. Callers therefore have to check both.
    void failedLoadsAreCachedEmpty()
    {
        QVERIFY(NuvFontCache::findOrLoad(QString()).isNull());
        writeLibraryFile(QStringLiteral("s.shx"), "AutoCAD-86 shapes 1.0");
        const QSharedPointer<NuvFont> shx = NuvFontCache::findOrLoad(libraryPath(QStringLiteral("s.shx")));
        QVERIFY(shx);
        QVERIFY(!shx->loaded);
        QVERIFY(shx->glyphs.isEmpty());
        const QSharedPointer<NuvFont> missing = NuvFontCache::findOrLoad(libraryPath(QStringLiteral("none.stf")));
        QVERIFY(missing && !missing->loaded);
        // The same pointer shows that the failure itself is cached.
        QCOMPARE(NuvFontCache::findOrLoad(libraryPath(QStringLiteral("none.stf"))), missing);
        // A cached failure does not make the name known: findByName still returns null for it.
        QVERIFY(NuvFontCache::findByName(QStringLiteral("none")).isNull());
    }
};

QTEST_GUILESS_MAIN(TestNuvFontCache)
#include "tst_nuvfontcache.moc"
