/*
 * Feeds the application font loader real files in throwaway folders and checks what it registers,
 * copies, renames and refuses. Each test gets a fresh data folder, passed to the loader through an
 * environment variable, and a second folder that stands for the place a user imports from. Fonts
 * with chosen family names are renamed copies of one system font, so the family tells which file
 * was registered. Registered fonts belong to the process and are not taken back between tests,
 * which is why the tests use different family names.
 */
#include "fonts/appfontloader.h"
#include "ttfnames.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char kSystemFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSystemFamily[] = "DejaVu Sans";

// False on a short write too. The file is closed on return, so the loader can read all its bytes
// at once.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Gives empty bytes for a missing file, so a comparison with real font bytes also proves that the
// file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The system font under another family name (at most 11 characters).
QByteArray fontOfFamily(const QString& family)
{
    QByteArray bytes = readFile(QLatin1String(kSystemFont));
    // Zero is taken as a failed rename. The empty result then makes a file that cannot load, so
    // the test fails instead of running with the wrong family.
    if (TtfNames::renameFamily(bytes, QLatin1String(kSystemFamily), family) == 0)
        return {};
    return bytes;
}

// Whether text set in `family` really gets that family's font file.
bool familyRenders(const QString& family)
{
    // Qt silently substitutes another font for an unknown family. QFont::family() would just
    // repeat the request, so the matched font is asked through QFontInfo.
    QFont font(family);
    font.setPixelSize(20);
    return QFontInfo(font).family() == family;
}

// Sorted by name with case counting, so capitals come before small letters. A folder that does not
// exist gives an empty list.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestAppFontLoader : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that init() can swap in a new folder; the swap deletes the old one with
    // its files.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_outside;

    QString fonts(const QString& name = QString()) const
    {
        return name.isEmpty() ? AppFontLoader::fontsDir() : AppFontLoader::fontsDir() + QLatin1Char('/') + name;
    }
    // Returns an empty path if the write fails, so the import that uses it fails as well.
    QString outside(const QString& name, const QByteArray& content)
    {
        const QString path = m_outside->filePath(name);
        return writeFile(path, content) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // A skip here, before the first test, skips the whole class, as nearly all the fonts used
        // are made from this file.
        if (!QFile::exists(QLatin1String(kSystemFont)))
            QSKIP("the system sans-serif font is not installed");
    }

    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_outside = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid() && m_outside->isValid());
        // Must be set before the test's first call to the loader, or it would work on another
        // folder.
        qputenv("TARVEX_DATA_DIR", m_data->path().toUtf8());
    }

    void fontsDirIsBesideTheData()
    {
        QCOMPARE(AppFontLoader::fontsDir(), QDir(m_data->path()).filePath(QStringLiteral("fonts")));
    }

    void isFontFile_data()
    {
        // Only the last suffix counts, in either case: "d.ttf.bak" ends in "bak", and "ttf"
        // without a dot has no suffix at all.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("font");
        QTest::newRow("upper-ttf") << QStringLiteral("A.TTF") << true;
        QTest::newRow("mixed-otf") << QStringLiteral("b.Otf") << true;
        QTest::newRow("with-folder") << QStringLiteral("/x/y/c.ttf") << true;
        QTest::newRow("collection") << QStringLiteral("c.ttc") << false;
        QTest::newRow("no-suffix") << QStringLiteral("ttf") << false;
        QTest::newRow("backup") << QStringLiteral("d.ttf.bak") << false;
    }
    void isFontFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, font);
        QCOMPARE(AppFontLoader::isFontFile(path), font);
    }

    void loadAllWithoutFolderCreatesNothing()
    {
        // Looking for fonts must not create the folder; only an import does that.
        QCOMPARE(AppFontLoader::loadAll(), 0);
        QVERIFY(!QFileInfo::exists(fonts()));
    }

    void loadAllRegistersEachFileOnce()
    {
        QVERIFY(QDir().mkpath(fonts()));
        QVERIFY(writeFile(fonts(QStringLiteral("A.TTF")), fontOfFamily(QStringLiteral("Tarvex Load"))));
        QVERIFY(writeFile(fonts(QStringLiteral("b.Otf")), fontOfFamily(QStringLiteral("Tarvex Otf"))));
        // The broken file has the right suffix but no font in it, while notes.txt holds a good
        // font under the wrong suffix. Neither may count, so four files give 2.
        QVERIFY(writeFile(fonts(QStringLiteral("broken.ttf")), QByteArray(200, 'x')));
        QVERIFY(writeFile(fonts(QStringLiteral("notes.txt")), fontOfFamily(QStringLiteral("Tarvex Txt"))));
        QCOMPARE(AppFontLoader::loadAll(), 2);
        // Both good files are registered by now, so the second call finds nothing new and returns
        // 0.
        QCOMPARE(AppFontLoader::loadAll(), 0);
        const QStringList families = AppFontLoader::loadedFamilies();
        QVERIFY(families.contains(QStringLiteral("Tarvex Load")));
        QVERIFY(families.contains(QStringLiteral("Tarvex Otf")));
        QVERIFY(!families.contains(QStringLiteral("Tarvex Txt")));
        QVERIFY(familyRenders(QStringLiteral("Tarvex Load")));
    }

    void importRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("message");
        QTest::newRow("not-a-font-name") << QStringLiteral("font.ttc") << true << QStringLiteral("不是 TTF/OTF 字体文件");
        QTest::newRow("missing") << QStringLiteral("gone.ttf") << false << QStringLiteral("文件不存在");
    }
    void importRefusals()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(QString, message);
        // For the missing file only the path is made up and nothing is written.
        const QString path = create ? outside(name, "x") : m_outside->filePath(name);
        QString error;
        QVERIFY(!AppFontLoader::importFont(path, nullptr, nullptr, &error));
        QCOMPARE(error, message);
        // Both refusals come before the font folder is created.
        QVERIFY(!QFileInfo::exists(fonts()));
    }

    void importReportsAFolderThatCannotBeMade()
    {
        // A plain file at the folder's path makes creating the folder fail. The source holds just
        // "x", yet the folder is what gets reported, so that step comes before the font is loaded.
        QVERIFY(writeFile(fonts(), "a file where the folder belongs"));
        QString error;
        QVERIFY(!AppFontLoader::importFont(outside(QStringLiteral("a.ttf"), "x"), nullptr, nullptr, &error));
        QCOMPARE(error, QStringLiteral("无法创建字体目录：%1").arg(QDir(fonts()).absolutePath()));
    }

    void damagedFontIsReportedAndItsCopyStays()
    {
        QString error;
        QVERIFY(!AppFontLoader::importFont(outside(QStringLiteral("bad.ttf"), QByteArray(300, 'z')), nullptr,
                                           nullptr, &error));
        QCOMPARE(error, QStringLiteral("字体无法加载（文件可能损坏）"));
        // The damage shows only when the copy is loaded, and the copy is left in the folder under
        // its first name.
        QCOMPARE(filesIn(fonts()), QStringList{QStringLiteral("bad.ttf")});
    }

    void importNamesTheFileAfterItsFamily()
    {
        // The slash and the colon each become an underscore in the file name and the suffix turns
        // to lower case: x.TTF ends as My_Font_1.ttf. The reported family keeps its real
        // characters.
        const QString source = outside(QStringLiteral("x.TTF"), fontOfFamily(QStringLiteral("My/Font:1")));
        QString destination;
        QStringList families;
        // Preset to show that a successful import leaves the error text alone.
        QString error = QStringLiteral("untouched");
        QVERIFY(AppFontLoader::importFont(source, &destination, &families, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(destination, fonts(QStringLiteral("My_Font_1.ttf")));
        QCOMPARE(families, QStringList{QStringLiteral("My/Font:1")});
        QCOMPARE(filesIn(fonts()), QStringList{QStringLiteral("My_Font_1.ttf")});
        QVERIFY(AppFontLoader::loadedFamilies().contains(QStringLiteral("My/Font:1")));
        // The import copies, so the user's own file stays where it was.
        QVERIFY(QFile::exists(source));
    }

    void renamedFontStaysUsable()
    {
        // The font database refers to the file by path; after the rename the
        // family must still reach a file that exists.
        const QString source = outside(QStringLiteral("usable.ttf"), fontOfFamily(QStringLiteral("Tarvex Use")));
        QString destination;
        QVERIFY(AppFontLoader::importFont(source, &destination));
        QCOMPARE(destination, fonts(QStringLiteral("Tarvex Use.ttf")));
        QVERIFY(!QFile::exists(fonts(QStringLiteral("usable.ttf"))));
        QVERIFY(familyRenders(QStringLiteral("Tarvex Use")));
    }

    void nameEqualIgnoringCaseIsNotRenamed()
    {
        // The family would give "Probe.ttf", which differs from "probe.TTF" only in case. On a
        // file system that ignores case both are one file, so the copy keeps its name.
        const QString source = outside(QStringLiteral("probe.TTF"), fontOfFamily(QStringLiteral("Probe")));
        QString destination;
        QVERIFY(AppFontLoader::importFont(source, &destination));
        QCOMPARE(destination, fonts(QStringLiteral("probe.TTF")));
        QCOMPARE(filesIn(fonts()), QStringList{QStringLiteral("probe.TTF")});
    }

    void blankFamilyKeepsTheFilesOwnName()
    {
        // A family of three spaces leaves nothing to name a file after.
        const QString source = outside(QStringLiteral("Blank.ttf"), fontOfFamily(QStringLiteral("   ")));
        QString destination;
        QVERIFY(AppFontLoader::importFont(source, &destination));
        QCOMPARE(destination, fonts(QStringLiteral("Blank.ttf")));
    }

    void fileAlreadyInTheFolderIsRegisteredWithoutCopy()
    {
        QVERIFY(QDir().mkpath(fonts()));
        // Already in the folder and already named after its family, so it is neither copied nor
        // renamed, yet its path and family are still reported.
        const QString inside = fonts(QStringLiteral("Tarvex In.ttf"));
        QVERIFY(writeFile(inside, fontOfFamily(QStringLiteral("Tarvex In"))));
        QString destination;
        QStringList families;
        QVERIFY(AppFontLoader::importFont(inside, &destination, &families));
        QCOMPARE(destination, inside);
        QCOMPARE(families, QStringList{QStringLiteral("Tarvex In")});
        QCOMPARE(filesIn(fonts()), QStringList{QStringLiteral("Tarvex In.ttf")});
    }

    void differentFileOfTheSameNameIsKept()
    {
        QVERIFY(QDir().mkpath(fonts()));
        const QByteArray existing = fontOfFamily(QStringLiteral("Tarvex Old"));
        QVERIFY(writeFile(fonts(QStringLiteral("dup.ttf")), existing));
        // Same file name as the one in the library but other content. The import must get past the
        // taken name without writing over it, and ends under the family name.
        const QString source = outside(QStringLiteral("dup.ttf"), fontOfFamily(QStringLiteral("Tarvex New")));
        QString destination;
        QVERIFY(AppFontLoader::importFont(source, &destination));
        QCOMPARE(destination, fonts(QStringLiteral("Tarvex New.ttf")));
        QCOMPARE(readFile(fonts(QStringLiteral("dup.ttf"))), existing);
        QCOMPARE(filesIn(fonts()), (QStringList{QStringLiteral("Tarvex New.ttf"), QStringLiteral("dup.ttf")}));
    }

    void sameFamilyFromAnotherFileDeletesNothing()
    {
        // Two faces of one family (say regular and bold) both keep their files.
        const QByteArray regular = fontOfFamily(QStringLiteral("Tarvex Fam"));
        // Zeros after the end change the content but not the font, as its tables are found by
        // their recorded offsets. So there are two different files of one family.
        const QByteArray bold = regular + QByteArray(4, '\0');
        QString first;
        QString second;
        QVERIFY(AppFontLoader::importFont(outside(QStringLiteral("regular.ttf"), regular), &first));
        QVERIFY(AppFontLoader::importFont(outside(QStringLiteral("bold.ttf"), bold), &second));
        QCOMPARE(first, fonts(QStringLiteral("Tarvex Fam.ttf")));
        // The family name is taken by other content, so a number is added rather than the first
        // face being replaced.
        QCOMPARE(second, fonts(QStringLiteral("Tarvex Fam_1.ttf")));
        QCOMPARE(readFile(first), regular);
        QCOMPARE(readFile(second), bold);
        QVERIFY(familyRenders(QStringLiteral("Tarvex Fam")));
    }

    void repeatedImportLeavesOneFile()
    {
        const QString source = outside(QStringLiteral("again.ttf"), fontOfFamily(QStringLiteral("Tarvex Rep")));
        QString first;
        QString second;
        QVERIFY(AppFontLoader::importFont(source, &first));
        QVERIFY(AppFontLoader::importFont(source, &second));
        // The content equals the file already stored under the family name, so that file is
        // reported again. No "_1" copy appears and no again.ttf is left over.
        QCOMPARE(second, first);
        QCOMPARE(filesIn(fonts()), QStringList{QStringLiteral("Tarvex Rep.ttf")});
        QVERIFY(familyRenders(QStringLiteral("Tarvex Rep")));
    }
};

// The macro creates the GUI application object that fonts need before the tests run. The .moc file
// is included because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAppFontLoader)
#include "tst_appfontloader.moc"
