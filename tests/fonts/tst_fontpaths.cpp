/*
 * Checks the rules for the font folders: where they lie, which names count as bare file names,
 * which of them resolve to a library file, how a folder is listed and when two files count as
 * equal. Before each test and each data row, init points TARVEX_DATA_DIR at a new temporary
 * folder, and the folder functions are then expected to answer below it. The slots ending in _data
 * supply rows to the slot of the same name.
 */
#include "fonts/fontpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// False also when fewer bytes were written than given, so a broken setup stops the test at the
// surrounding QVERIFY. The folder must exist already, as QFile creates none.
bool touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestFontPaths : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_data;

private slots:
    void init()
    {
        // The assignment destroys the previous QTemporaryDir, which removes its files, so
        // leftovers cannot reach the next test.
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        qputenv("TARVEX_DATA_DIR", m_data->path().toUtf8());
    }

    void foldersLieBesideTheData()
    {
        QCOMPARE(FontPaths::libraryDir(), QDir::cleanPath(m_data->path() + QStringLiteral("/nuvfont")));
        QCOMPARE(FontPaths::appFontsDir(), QDir::cleanPath(m_data->path() + QStringLiteral("/fonts")));
    }

    void bareFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bare");
        QTest::newRow("plain") << QStringLiteral("a.shx") << true;
        QTest::newRow("chinese") << QStringLiteral("宋体.stf") << true;
        // Dots inside a name are harmless; only a name that is "." or ".." as a whole is refused.
        QTest::newRow("inner-dots") << QStringLiteral("a..b.shx") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot-dot") << QStringLiteral("..") << false;
        QTest::newRow("parent") << QStringLiteral("../a.shx") << false;
        QTest::newRow("subfolder") << QStringLiteral("sub/a.shx") << false;
        QTest::newRow("backslash") << QStringLiteral("..\\a.shx") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
        // QString keeps the embedded zero, so this name has 7 characters, while a C function would
        // stop after "a.shx".
        QTest::newRow("nul") << QStringLiteral("a.shx") + QChar(0) + QStringLiteral("x") << false;
    }
    void bareFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, bare);
        QCOMPARE(FontPaths::isBareFileName(name), bare);
    }

    void libraryFilePathStaysInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("inside") << QStringLiteral("in.shx") << true;
        QTest::newRow("missing") << QStringLiteral("absent.shx") << false;
        QTest::newRow("parent-file") << QStringLiteral("../outside.shx") << false;
        QTest::newRow("folder") << QStringLiteral("sub") << false;
        QTest::newRow("file-in-subfolder") << QStringLiteral("sub/deep.shx") << false;
        // The name is bare and present in the library; it fails only because the link's target
        // lies one folder above.
        QTest::newRow("link-leading-out") << QStringLiteral("link.shx") << false;
        QTest::newRow("link-inside") << QStringLiteral("inner-link.shx") << true;
    }
    void libraryFilePathStaysInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, resolves);
        const QString lib = FontPaths::libraryDir();
        // Creates the library folder along with "sub", so it has to precede the files written
        // below.
        QVERIFY(QDir().mkpath(lib + QStringLiteral("/sub")));
        QVERIFY(touch(lib + QStringLiteral("/in.shx")));
        QVERIFY(touch(lib + QStringLiteral("/sub/deep.shx")));
        QVERIFY(touch(m_data->filePath(QStringLiteral("outside.shx"))));
        QVERIFY(QFile::link(m_data->filePath(QStringLiteral("outside.shx")), lib + QStringLiteral("/link.shx")));
        QVERIFY(QFile::link(lib + QStringLiteral("/in.shx"), lib + QStringLiteral("/inner-link.shx")));
        const QString path = FontPaths::libraryFilePath(name);
        QCOMPARE(!path.isEmpty(), resolves);
        // The path keeps the name asked for: inner-link.shx is not replaced by its target in.shx.
        if (resolves)
            QCOMPARE(path, lib + QLatin1Char('/') + name);
    }

    void scansMatchSuffixesIgnoringCase()
    {
        const QString dir = m_data->path();
        // The last three must be left out: "d.txt" has another suffix, "shx" has no dot, and
        // "e.shx.bak" ends in "bak".
        for (const char* name : {"A.SHX", "b.shx", "Sans.STF", "c.Stf", "d.txt", "shx", "e.shx.bak"})
            QVERIFY(touch(dir + QLatin1Char('/') + QLatin1String(name)));
        QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.shx")));
        // The expected order is by character code, so "Sans.STF" comes before "b.shx".
        QCOMPARE(FontPaths::filesWithSuffixes(dir, {QStringLiteral("shx"), QStringLiteral("stf")}),
                 (QStringList{QStringLiteral("A.SHX"), QStringLiteral("Sans.STF"), QStringLiteral("b.shx"),
                              QStringLiteral("c.Stf")}));
        QCOMPARE(FontPaths::filesWithSuffixes(dir + QStringLiteral("/none"), {QStringLiteral("shx")}),
                 QStringList());
    }

    void sameContentComparesBytes()
    {
        const QString a = m_data->filePath(QStringLiteral("a"));
        const QString b = m_data->filePath(QStringLiteral("b"));
        const QString c = m_data->filePath(QStringLiteral("c"));
        QVERIFY(touch(a, "same"));
        QVERIFY(touch(b, "same"));
        QVERIFY(touch(c, "other"));
        QVERIFY(FontPaths::sameContent(a, b));
        QVERIFY(!FontPaths::sameContent(a, c));
        // Two unreadable (here: missing) files are not "the same".
        QVERIFY(!FontPaths::sameContent(m_data->filePath(QStringLiteral("x")),
                                        m_data->filePath(QStringLiteral("y"))));
    }
};

QTEST_GUILESS_MAIN(TestFontPaths)
#include "tst_fontpaths.moc"
