/*
 * Checks that a single import call routes each file by its suffix: STF and SHX files are copied
 * into the stroke font library, TrueType files go to the application fonts, and other suffixes are
 * tried as JSF and converted. A test writes its source file into a temporary folder, imports it,
 * then compares the outcome, the bytes on disk and what the font cache knows. The library folder
 * and the cache outlive a test, so init() resets both before the next one.
 */
#include "jsfbuilder.h"
#include "shxbuilder.h"

#include "fonts/appfontloader.h"
#include "fonts/fontimporter.h"
#include "fonts/nuvfont.h"
#include "fonts/strokefontconverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Outcome paths are compared with this as plain strings, so it must be spelled just as the
// importer spells them.
QString libraryFile(const QString& name)
{
    return StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + name;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a font with entries 0x41 to 0x44, each a single slanted stroke from (i, 0) to (i + 1, 9),
// so no two glyphs are alike. The inner name "Imported" differs from the file name the test uses,
// which lets it tell the two apart.
QByteArray jsfFont()
{
    JsfBuilder b;
    b.name = "Imported";
    for (int i = 0; i < 4; ++i)
        b.setEntry(0x41 + i, b.addGlyph({JsfBuilder::Stroke{2, {QPointF(i, 0), QPointF(i + 1, 9)}}}));
    return b.build();
}

} // namespace

class TestFontImporter : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests of the class. A source of the same name is simply overwritten.
    QTemporaryDir m_dir;

    // Returns an empty path when the write fails. The file is closed on return, so the importer
    // sees its full content.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // The files go first and the scan comes last. Scanned earlier, the registry would still
        // list fonts that were just deleted.
        QDir(StrokeFontConverter::defaultFontDir()).removeRecursively();
        NuvFontCache::cache().clear();
        NuvFontCache::scanAndRegister();
    }

    void strokeAndShxFilesAreCopiedAndRegistered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("stf") << QStringLiteral("Mine.stf") << QByteArray(R"({"U+0041": [[[0,0],[1,1]]], "_family": "Mine Hei"})");
        // The suffix is recognised in capitals, and the library copy keeps the name as it was:
        // Shapes.SHX.
        QTest::newRow("upper-case shx") << QStringLiteral("Shapes.SHX")
                                        << ShxBuilder::oneGlyphFont(0x41);
    }
    void strokeAndShxFilesAreCopiedAndRegistered()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString target = libraryFile(name);
        // A font cached before the import must not survive it.
        QVERIFY(!NuvFontCache::findOrLoad(target)->loaded);
        const FontImporter::Outcome outcome = FontImporter::importFile(source(name, bytes));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(outcome.path, target);
        QCOMPARE(readBytes(target), bytes);
        // The registry is keyed by the file name without its suffix, here "Mine" or "Shapes".
        QVERIFY(NuvFontCache::registry().contains(QFileInfo(name).completeBaseName()));
        if (name.endsWith(QLatin1String(".stf"))) {
            // The same path gave an unloaded font before the import, so this shows that the cached
            // failure was dropped. The family lookup uses the "_family" text in the file, not the
            // file name.
            QVERIFY(NuvFontCache::findOrLoad(target)->loaded);
            QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("Mine Hei")), target);
        }
    }

    // The user's import replaces a library font of that name, and says so.
    void sameNamedDifferentLibraryFileIsReplaced()
    {
        const QByteArray existing = R"({"U+0042": [[[0,0],[1,1]]]})";
        const QByteArray fresh = R"({"U+0041": [[[0,0],[1,1]]]})";
        // init() removed the folder, and this test writes into it directly before any import could
        // create it.
        QDir().mkpath(StrokeFontConverter::defaultFontDir());
        {
            // The block closes the file, so the old bytes are on disk before the import compares
            // and replaces them.
            QFile file(libraryFile(QStringLiteral("Mine.stf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
        }
        const FontImporter::Outcome outcome = FontImporter::importFile(source(QStringLiteral("Mine.stf"), fresh));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        // The second line of the message appears only when a file with other content was replaced;
        // compare the repeated import below.
        QCOMPARE(outcome.message, QStringLiteral("字库已导入：Mine\n已替换字库目录中的同名文件。"));
        QCOMPARE(readBytes(libraryFile(QStringLiteral("Mine.stf"))), fresh);
        // No temporary file of the atomic write is left behind.
        QCOMPARE(QDir(StrokeFontConverter::defaultFontDir()).entryList(QDir::Files), QStringList{"Mine.stf"});

        // The same content again changes nothing and replaces nothing.
        const FontImporter::Outcome again = FontImporter::importFile(source(QStringLiteral("Mine.stf"), fresh));
        QVERIFY(again.ok);
        QCOMPARE(again.message, QStringLiteral("字库已导入：Mine"));
        QCOMPARE(readBytes(libraryFile(QStringLiteral("Mine.stf"))), fresh);

        // Chosen from the library itself: kept as it is.
        const FontImporter::Outcome itself = FontImporter::importFile(libraryFile(QStringLiteral("Mine.stf")));
        QVERIFY(itself.ok);
        QCOMPARE(readBytes(libraryFile(QStringLiteral("Mine.stf"))), fresh);
    }

    void otherSuffixesGoThroughJsfConversion()
    {
        const FontImporter::Outcome outcome = FontImporter::importFile(source(QStringLiteral("Single.jsf"), jsfFont()));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        // The new file takes its name from the source file, while the family comes from inside the
        // font.
        QCOMPARE(outcome.path, libraryFile(QStringLiteral("Single.stf")));
        QCOMPARE(outcome.message, QStringLiteral("字库已导入：Single"));
        QCOMPARE(NuvFontCache::filePathForFamily(QStringLiteral("Imported")), outcome.path);
    }

    void jsfFailureShowsItsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Neither suffix has a route of its own, so both files are tried as JSF and fail with that
        // text, the short one and the longer one alike.
        QTest::newRow("not a font") << QStringLiteral("notes.txt") << QByteArray("hello")
                                    << QStringLiteral("导入失败：不是有效的 JSF 字库文件");
        QTest::newRow("no suffix") << QStringLiteral("font") << QByteArray(600, 'x')
                                   << QStringLiteral("导入失败：不是有效的 JSF 字库文件");
    }
    void jsfFailureShowsItsText()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const FontImporter::Outcome outcome = FontImporter::importFile(source(name, bytes));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
    }

    void missingFileIsReported()
    {
        // Only a path, with no file behind it. The answer must be that the file is missing, not
        // that it is an invalid font.
        const FontImporter::Outcome outcome = FontImporter::importFile(m_dir.filePath(QStringLiteral("gone.jsf")));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("导入失败：找不到文件"));
    }

    void trueTypeGoesToTheApplicationFonts()
    {
        if (!QFile::exists(QString::fromLatin1(kDejaVuSans)))
            QSKIP("DejaVu Sans is not installed");
        const QString copy = m_dir.filePath(QStringLiteral("dejavu.TTF"));
        // QFile::copy() refuses to overwrite, so a leftover copy would make the next line fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(QString::fromLatin1(kDejaVuSans), copy));
        const FontImporter::Outcome outcome = FontImporter::importFile(copy);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        // Only the folder is compared, since the loader names the file after its family and not
        // after dejavu.TTF.
        QCOMPARE(QFileInfo(outcome.path).absolutePath(), QDir(AppFontLoader::fontsDir()).absolutePath());
        QVERIFY(outcome.message.contains(QStringLiteral("DejaVu Sans")));
        // A TrueType font must not land in the stroke font library as well.
        QVERIFY(!QFileInfo::exists(StrokeFontConverter::defaultFontDir() + QStringLiteral("/dejavu.TTF")));
    }
};

// Registering a TrueType font needs the GUI application object that this macro creates.
QTEST_MAIN(TestFontImporter)
#include "tst_fontimporter.moc"
