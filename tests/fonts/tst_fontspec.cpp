/*
 * Checks how a font choice is built, stored, compared and resolved, and how a chosen font file
 * enters the library folder. Specs come from JSON, from the make functions or from shxSpec, which
 * fills the fields without touching the disk. Import tests write a file into m_source, pass its
 * path to makeShx, makeNuv or ensureLibraryFile, and then look at the returned name, the error
 * text and the library below m_data. Before each test and data row, init replaces both folders and
 * sets TARVEX_DATA_DIR, so a test that needs the library folder beforehand has to create it.
 */
#include "fonts/fontpaths.h"
#include "fonts/fontspec.h"
#include "shxbuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// An unreadable file gives empty bytes, which cannot pass for a font in the comparisons, since
// fontBytes is not empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A usable font of the kind the name's suffix says; "other" gives one of
// the same kind with other content.
QByteArray fontBytes(const QString& name, bool other = false)
{
    // Only the end of the name counts, so a whole path works too. Anything that does not end in
    // .stf gets SHX bytes.
    if (name.endsWith(QLatin1String(".stf"), Qt::CaseInsensitive))
        return other ? QByteArray(R"({"U+0042": [[[0,0],[1,1]]]})") : QByteArray(R"({"U+0041": [[[0,0],[1,1]]]})");
    return ShxBuilder::oneGlyphFont(other ? 0x42 : 0x41);
}

// Text that does not parse gives an empty object without an error, so a typo in a row shows up
// only as a wrong result.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// Bypasses makeShx, so the spec can carry a name that no library file backs, such as
// "../outside.shx". The size must be above 0, because QFont::setPixelSize ignores other values
// with a warning.
FontSpec shxSpec(const QString& file, int pixelSize)
{
    FontSpec spec;
    spec.kind = FontSpec::kShx;
    spec.fileName = file;
    spec.font.setPixelSize(pixelSize);
    return spec;
}

} // namespace

class TestFontSpec : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_data;
    // Holds the files to import, apart from m_data so that an import has to copy them.
    std::unique_ptr<QTemporaryDir> m_source;

    QString library(const QString& name) const { return FontPaths::libraryDir() + QLatin1Char('/') + name; }
    // Empty content stands for a usable font of the kind the suffix names, so this helper cannot
    // make an empty file. The path comes back empty if writing fails.
    QString source(const QString& name, const QByteArray& content = QByteArray())
    {
        const QString path = m_source->filePath(name);
        return writeFile(path, content.isEmpty() ? fontBytes(name) : content) ? path : QString();
    }

private slots:
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_source = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid() && m_source->isValid());
        qputenv("TARVEX_DATA_DIR", m_data->path().toUtf8());
    }

    void defaultIsASystemFontOf32Pixels()
    {
        const FontSpec spec;
        QCOMPARE(spec.kind, FontSpec::kSystem);
        QCOMPARE(spec.font.pixelSize(), 32);
        QVERIFY(spec.fileName.isEmpty());
        const QJsonObject out = spec.toJson();
        QCOMPARE(out.value(QLatin1String("kind")).toString(), QStringLiteral("system"));
        // Reading the string back with QFont itself shows that it is in the format of
        // QFont::toString and that the pixel size is part of it.
        QFont parsed;
        QVERIFY(parsed.fromString(out.value(QLatin1String("font")).toString()));
        QCOMPARE(parsed.pixelSize(), 32);
    }

    void fromJson_data()
    {
        QTest::addColumn<QJsonObject>("in");
        // Kinds are plain numbers here: 0 is system, 1 is shx and 2 is nuv.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("empty-object") << QJsonObject() << 0 << QString() << 32;
        QTest::newRow("shx-no-size") << json(R"({"kind":"shx","file":"a.shx"})") << 1 << "a.shx" << 32;
        // A whole number below 1 is raised to 1, here and for -7 below, while a missing or
        // unreadable size gives the default of 32.
        QTest::newRow("shx-size-0") << json(R"({"kind":"shx","file":"a.shx","pixelSize":0})") << 1 << "a.shx" << 1;
        QTest::newRow("shx-size-negative") << json(R"({"kind":"shx","pixelSize":-7})") << 1 << "" << 1;
        // 12.5 is not cut to 12 but treated as unreadable. JSON does not tell 12.0 from 12, so the
        // next row is accepted.
        QTest::newRow("shx-size-fraction") << json(R"({"kind":"shx","pixelSize":12.5})") << 1 << "" << 32;
        QTest::newRow("shx-size-whole-double") << json(R"({"kind":"shx","pixelSize":12.0})") << 1 << "" << 12;
        QTest::newRow("shx-size-string") << json(R"({"kind":"shx","pixelSize":"12"})") << 1 << "" << 32;
        // 1e12 lies above the largest 32-bit int, 2147483647, and gives the default instead of a
        // clamped or wrapped value.
        QTest::newRow("shx-size-beyond-int") << json(R"({"kind":"shx","pixelSize":1e12})") << 1 << "" << 32;
        QTest::newRow("nuv") << json(R"({"kind":"nuv","file":"b.stf","pixelSize":48})") << 2 << "b.stf" << 48;
        QTest::newRow("file-not-string") << json(R"({"kind":"nuv","file":7,"pixelSize":48})") << 2 << "" << 48;
        // Kinds are matched by exact case. An unknown one falls back to the system font and drops
        // the other fields, so the 20 is ignored and the size is 32.
        QTest::newRow("upper-case-kind") << json(R"({"kind":"SHX","file":"a.shx","pixelSize":20})") << 0 << "" << 32;
        QTest::newRow("unknown-kind") << json(R"({"kind":"ttf","file":"a.shx"})") << 0 << "" << 32;
        QTest::newRow("kind-not-string") << json(R"({"kind":1,"file":"a.shx"})") << 0 << "" << 32;
        // In a QFont string the second field is the point size and the third the pixel size, with
        // -1 for the one not in use.
        QTest::newRow("system-pixel-font")
            << json(R"({"kind":"system","font":"Sans,-1,20,5,400,0,0,0,0,0,0,0,0,0,0,1"})") << 0 << "" << 20;
        // The 12 is a point size. It is not converted; the font gets the default of 32 pixels.
        QTest::newRow("system-point-font")
            << json(R"({"kind":"system","font":"Sans,12,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"})") << 0 << "" << 32;
    }
    void fromJson()
    {
        QFETCH(QJsonObject, in);
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(int, pixelSize);
        const FontSpec spec = FontSpec::fromJson(in);
        QCOMPARE(spec.kind, kind);
        QCOMPARE(spec.fileName, file);
        QCOMPARE(spec.font.pixelSize(), pixelSize);
    }

    void fromJsonOfSystemKeepsTheDefaultFamilyWithoutAString()
    {
        QCOMPARE(FontSpec::fromJson(QJsonObject()).font.family(), QFont().family());
        // Has to stand before the call that causes the warning. It also makes the test fail if
        // QFont::fromString does not complain about the four-field string.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QFont::fromString")));
        const FontSpec bad = FontSpec::fromJson(json(R"({"kind":"system","font":"A,1,2,3"})"));
        QCOMPARE(bad.font.family(), QFont().family());
        QCOMPARE(bad.font.pixelSize(), 32);
    }

    void systemFontKeepsFamilyAndStyle()
    {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(18);
        f.setBold(true);
        const FontSpec back = FontSpec::fromJson(FontSpec::makeSystem(f).toJson());
        QCOMPARE(back.font.family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(back.font.bold());
        QCOMPARE(back.font.pixelSize(), 18);
        // Beyond the three properties above, the whole spec must survive the trip through JSON.
        QCOMPARE(back, FontSpec::makeSystem(f));
    }

    void toJsonByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("out");
        QTest::newRow("shx") << 1 << json(R"({"kind":"shx","file":"f.shx","pixelSize":40})");
        // Only the kind differs from the row above, and the file name keeps its .shx ending:
        // toJson does not match the suffix against the kind.
        QTest::newRow("nuv") << 2 << json(R"({"kind":"nuv","file":"f.shx","pixelSize":40})");
        // A kind outside the known ones is written as an empty object, which fromJson reads as a
        // system font of 32 pixels.
        QTest::newRow("unknown") << 5 << QJsonObject();
        QTest::newRow("negative") << -1 << QJsonObject();
    }
    void toJsonByKind()
    {
        QFETCH(int, kind);
        QFETCH(QJsonObject, out);
        FontSpec spec = shxSpec(QStringLiteral("f.shx"), 40);
        spec.kind = kind;
        QCOMPARE(spec.toJson(), out);
    }

    void makeSystemReplacesAPointSize()
    {
        QFont points;
        // After setPointSize a QFont reports a pixel size of -1. makeSystem replaces it with 32,
        // whatever the point size was.
        points.setPointSize(11);
        QCOMPARE(FontSpec::makeSystem(points).font.pixelSize(), 32);
        QFont pixels;
        pixels.setPixelSize(9);
        QCOMPARE(FontSpec::makeSystem(pixels).font.pixelSize(), 9);
    }

    void equality_data()
    {
        QTest::addColumn<FontSpec>("a");
        QTest::addColumn<FontSpec>("b");
        QTest::addColumn<bool>("equal");
        QFont small;
        small.setPixelSize(10);
        QFont large;
        large.setPixelSize(11);
        QTest::newRow("system-pixel-size-differs") << FontSpec::makeSystem(small) << FontSpec::makeSystem(large) << false;
        QTest::newRow("system-same") << FontSpec::makeSystem(small) << FontSpec::makeSystem(small) << true;
        // For a file font the family carries no meaning and is not written to JSON either, so
        // specs that differ only there are equal.
        FontSpec otherFamily = shxSpec(QStringLiteral("a.shx"), 20);
        otherFamily.font.setFamily(QStringLiteral("Something Else"));
        QTest::newRow("shx-family-ignored") << shxSpec(QStringLiteral("a.shx"), 20) << otherFamily << true;
        QTest::newRow("shx-size-differs") << shxSpec(QStringLiteral("a.shx"), 20) << shxSpec(QStringLiteral("a.shx"), 21) << false;
        // Names are compared by exact case, although the suffix check on import ignores case.
        QTest::newRow("shx-name-case") << shxSpec(QStringLiteral("a.shx"), 20) << shxSpec(QStringLiteral("A.shx"), 20) << false;
        FontSpec nuv = shxSpec(QStringLiteral("a.shx"), 20);
        nuv.kind = FontSpec::kNuv;
        QTest::newRow("kind-differs") << shxSpec(QStringLiteral("a.shx"), 20) << nuv << false;
    }
    void equality()
    {
        QFETCH(FontSpec, a);
        QFETCH(FontSpec, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // QVariant compares custom types through the equality registered with their metatype. If
        // the type had none, two equal specs would count as different once wrapped.
        QCOMPARE(QVariant::fromValue(a) == QVariant::fromValue(b), equal);
    }

    // A value below 1 leaves the size as it was, unlike fromJson and makeShx, which raise it to 1:
    // -3 keeps the default 32 here.
    void setPixelSizeIgnoresNonPositive_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("result");
        QTest::newRow("zero") << 0 << 32;
        QTest::newRow("negative") << -3 << 32;
        QTest::newRow("positive") << 20 << 20;
    }
    void setPixelSizeIgnoresNonPositive()
    {
        QFETCH(int, value);
        QFETCH(int, result);
        FontSpec spec;
        spec.setPixelSize(value);
        QCOMPARE(spec.font.pixelSize(), result);
    }

    void displayName()
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        QCOMPARE(FontSpec::makeSystem(f).displayName(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(shxSpec(QStringLiteral("romans.shx"), 10).displayName(), QStringLiteral("romans.shx"));
    }

    void variantRoundTrip()
    {
        const FontSpec spec = shxSpec(QStringLiteral("a.shx"), 24);
        const QVariant v = spec.toVariant();
        // The variant holds a plain map and not a FontSpec, so fromVariant has to rebuild the spec
        // from its entries.
        QCOMPARE(v.typeId(), QMetaType::QVariantMap);
        QCOMPARE(FontSpec::fromVariant(v), spec);
        // An invalid variant is no error; it gives a system font.
        QCOMPARE(FontSpec::fromVariant(QVariant()).kind, FontSpec::kSystem);
    }

    void makeShxAcceptsUpperCaseSuffix()
    {
        // The marker text shows that success leaves the caller's error string alone.
        QString error = QStringLiteral("untouched");
        const FontSpec spec = FontSpec::makeShx(source(QStringLiteral("a.SHX")), 24, &error);
        QCOMPARE(spec.kind, FontSpec::kShx);
        // The name keeps the spelling of the source file; the suffix is not turned into lower
        // case.
        QCOMPARE(spec.fileName, QStringLiteral("a.SHX"));
        QCOMPARE(spec.font.pixelSize(), 24);
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(readFile(library(QStringLiteral("a.SHX"))), fontBytes(QStringLiteral("a.SHX")));
        QCOMPARE(spec.resolveFilePath(), library(QStringLiteral("a.SHX")));
        QVERIFY(spec.isResolvable());
    }

    // Both sources are usable fonts, so the sizes 0 and -4 alone are at issue. Neither makes the
    // call fail.
    void makeShxEmHeightBelowOneBecomesOne()
    {
        QCOMPARE(FontSpec::makeShx(source(QStringLiteral("a.shx")), 0).font.pixelSize(), 1);
        QCOMPARE(FontSpec::makeNuv(source(QStringLiteral("b.stf")), -4).font.pixelSize(), 1);
    }

    void makeNuvOfAShxFileFailsWithTheExtensionMessage()
    {
        QString error;
        const FontSpec spec = FontSpec::makeNuv(source(QStringLiteral("x.shx")), 24, &error);
        // A failed import still returns the kind asked for. Callers can tell it by the empty file
        // name, which also makes the spec unresolvable.
        QCOMPARE(spec.kind, FontSpec::kNuv);
        QVERIFY(spec.fileName.isEmpty());
        QCOMPARE(error, QStringLiteral("文件扩展名不符：期望 .stf，实际 .shx"));
        QVERIFY(!spec.isResolvable());
    }

    void missingSourceIsReported()
    {
        // Only the path is formed; nothing is written there.
        const QString path = m_source->filePath(QStringLiteral("gone.shx"));
        QString error;
        QVERIFY(FontSpec::ensureLibraryFile(path, QStringLiteral("shx"), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("字库文件不存在：%1").arg(path));
        // A folder exists but is no file, so it is refused like a missing source.
        QVERIFY(FontSpec::ensureLibraryFile(m_source->path(), QStringLiteral("shx"), &error).isEmpty());
        QVERIFY(FontSpec::ensureLibraryFile(path, QStringLiteral("shx")).isEmpty()); // null error pointer
    }

    void sameFileTwiceIsCopiedOnce()
    {
        const QString path = source(QStringLiteral("a.shx"));
        QCOMPARE(FontSpec::ensureLibraryFile(path, QStringLiteral("shx")), QStringLiteral("a.shx"));
        // Deleting and rewriting the source gives a new file with the same bytes, so the second
        // import can succeed only by comparing contents. It must neither report a clash nor leave
        // a second copy.
        QVERIFY(QFile::remove(path));
        QVERIFY(writeFile(path, fontBytes(path)));
        QCOMPARE(FontSpec::ensureLibraryFile(path, QStringLiteral("shx")), QStringLiteral("a.shx"));
        QCOMPARE(QDir(FontPaths::libraryDir()).entryList(QDir::Files), QStringList{QStringLiteral("a.shx")});
    }

    void differentFileOfTheSameNameIsRefused()
    {
        QCOMPARE(FontSpec::ensureLibraryFile(source(QStringLiteral("a.shx")), QStringLiteral("shx")),
                 QStringLiteral("a.shx"));
        QTemporaryDir other;
        const QString path = other.filePath(QStringLiteral("a.shx"));
        // The other font has a glyph for 0x42 instead of 0x41 but loads as well, so the refusal
        // comes from the clash of names and not from an unusable file.
        QVERIFY(writeFile(path, fontBytes(path, true)));
        QString error;
        QVERIFY(FontSpec::ensureLibraryFile(path, QStringLiteral("shx"), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("字库目录中已存在同名但内容不同的文件：\n  %1\n\n请重命名源文件后再选。")
                            .arg(library(QStringLiteral("a.shx"))));
        // The font imported first must stay as it was, since existing specs refer to it by name.
        QCOMPARE(readFile(library(QStringLiteral("a.shx"))), fontBytes(QStringLiteral("a.shx")));
    }

    void libraryFileItselfIsReturnedAsIs()
    {
        // No import has run yet, so the folder has to be made before a file can be written into
        // it.
        QVERIFY(QDir().mkpath(FontPaths::libraryDir()));
        QVERIFY(writeFile(library(QStringLiteral("in.stf")), fontBytes(QStringLiteral("in.stf"))));
        // Source and target are the same file here. The call has to return the bare name and must
        // not report the file as a clash with itself.
        QCOMPARE(FontSpec::ensureLibraryFile(library(QStringLiteral("in.stf")), QStringLiteral("stf")),
                 QStringLiteral("in.stf"));
    }

    // A file that does not load as the font its suffix names is refused
    // before anything is copied, also when it already sits in the library.
    void unusableFontFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Must not be empty, because source() would put a usable font in its place.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("inLibrary");
        QTest::addColumn<QString>("message");
        // The %1 stays open in the row, since the path is known only after init has made the
        // folders for that row.
        QTest::newRow("5-byte shx") << "my.shx" << QByteArray("12345") << false << "不是可用的 SHX 字库文件（无法读出字形）：%1";
        // The signature line is complete, but no shape data follows it, so recognising the
        // signature is not enough.
        QTest::newRow("shx without shapes") << "my.shx" << QByteArray("AutoCAD-86 shapes 1.0\r\n\x1a") << false
                                            << "不是可用的 SHX 字库文件（无法读出字形）：%1";
        QTest::newRow("stroke font not JSON") << "my.stf" << QByteArray("font bytes") << false
                                              << "不是可用的单线字库文件（无法读出字形）：%1";
        // This is valid JSON, so it is the lack of glyphs that counts.
        QTest::newRow("stroke font without glyphs") << "my.stf" << QByteArray("{}") << false
                                                    << "不是可用的单线字库文件（无法读出字形）：%1";
        QTest::newRow("broken file in the library") << "in.shx" << QByteArray("12345") << true
                                                    << "不是可用的 SHX 字库文件（无法读出字形）：%1";
    }
    void unusableFontFileIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, inLibrary);
        QFETCH(QString, message);
        QVERIFY(QDir().mkpath(FontPaths::libraryDir()));
        QString path = library(name);
        if (inLibrary)
            QVERIFY(writeFile(path, bytes));
        else
            path = source(name, bytes);
        const QString suffix = QFileInfo(name).suffix();
        QString error;
        QVERIFY(FontSpec::ensureLibraryFile(path, suffix, &error).isEmpty());
        QCOMPARE(error, message.arg(path));
        // A refused source leaves the library empty, and a broken file already there is neither
        // removed nor renamed.
        QCOMPARE(QDir(FontPaths::libraryDir()).entryList(QDir::Files), inLibrary ? QStringList{name} : QStringList());
        // The make functions must pass the refusal on: the name stays empty, so the spec cannot
        // point at the broken file.
        const FontSpec spec = suffix == QLatin1String("shx") ? FontSpec::makeShx(path, 12, &error)
                                                             : FontSpec::makeNuv(path, 12, &error);
        QVERIFY(spec.fileName.isEmpty());
        QVERIFY(!spec.isResolvable());
    }

    void libraryFolderThatCannotBeCreatedIsReported()
    {
        // A plain file takes the folder's path, so creating the folder fails. The source is a
        // usable font, which keeps the earlier checks from answering first.
        QVERIFY(writeFile(FontPaths::libraryDir(), "a file where the folder belongs"));
        QString error;
        QVERIFY(FontSpec::ensureLibraryFile(source(QStringLiteral("a.shx")), QStringLiteral("shx"), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("无法创建字库目录：%1").arg(FontPaths::libraryDir()));
    }

    void unreadableFilesAreNeverTakenForEqual()
    {
        // Root can read files without any permission bits, so the setup below would have no
        // effect.
        if (geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        const QString path = source(QStringLiteral("a.shx"));
        QVERIFY(QDir().mkpath(FontPaths::libraryDir()));
        QVERIFY(writeFile(library(QStringLiteral("a.shx")), "different"));
        // With both files unreadable, a comparison that took failed reads for empty contents would
        // find them equal and accept the import.
        QFile::setPermissions(path, QFileDevice::Permissions());
        QFile::setPermissions(library(QStringLiteral("a.shx")), QFileDevice::Permissions());
        QVERIFY(FontSpec::ensureLibraryFile(path, QStringLiteral("shx")).isEmpty());
    }

    void resolvability_data()
    {
        QTest::addColumn<FontSpec>("spec");
        QTest::addColumn<bool>("resolvable");
        // Kept apart from resolvable because a system font is resolvable without having a path.
        QTest::addColumn<bool>("hasPath");
        QTest::newRow("system") << FontSpec() << true << false;
        QTest::newRow("shx-empty-name") << shxSpec(QString(), 10) << false << false;
        QTest::newRow("shx-present") << shxSpec(QStringLiteral("here.shx"), 10) << true << true;
        QTest::newRow("shx-missing") << shxSpec(QStringLiteral("gone.shx"), 10) << false << false;
        QTest::newRow("parent-traversal") << shxSpec(QStringLiteral("../outside.shx"), 10) << false << false;
        QTest::newRow("absolute-path") << shxSpec(QStringLiteral("/etc/hostname"), 10) << false << false;
        QTest::newRow("subfolder") << shxSpec(QStringLiteral("sub/deep.shx"), 10) << false << false;
        QTest::newRow("folder-name") << shxSpec(QStringLiteral("sub"), 10) << false << false;
    }
    void resolvability()
    {
        QFETCH(FontSpec, spec);
        QFETCH(bool, resolvable);
        QFETCH(bool, hasPath);
        QVERIFY(QDir().mkpath(FontPaths::libraryDir() + QStringLiteral("/sub")));
        // One byte is enough: finding the file does not check that it loads as a font.
        QVERIFY(writeFile(library(QStringLiteral("here.shx")), "x"));
        QVERIFY(writeFile(library(QStringLiteral("sub/deep.shx")), "x"));
        // The file exists, so "../outside.shx" fails for leading out of the library and not for
        // being missing.
        QVERIFY(writeFile(m_data->filePath(QStringLiteral("outside.shx")), "x"));
        QCOMPARE(spec.isResolvable(), resolvable);
        QCOMPARE(!spec.resolveFilePath().isEmpty(), hasPath);
    }

    void specReadFromADocumentKeepsAnUnsafeNameButNeverResolvesIt()
    {
        QVERIFY(writeFile(m_data->filePath(QStringLiteral("outside.shx")), "x"));
        const FontSpec spec = FontSpec::fromJson(json(R"({"kind":"shx","file":"../outside.shx","pixelSize":9})"));
        QCOMPARE(spec.fileName, QStringLiteral("../outside.shx"));
        QVERIFY(spec.resolveFilePath().isEmpty());
        // The name is written back unchanged, so loading and saving a document does not alter it
        // even though it gives no path here.
        QCOMPARE(spec.toJson().value(QLatin1String("file")).toString(), QStringLiteral("../outside.shx"));
    }
};

// The tests create QFont objects, which need a QGuiApplication; the guiless variant would not
// provide one.
QTEST_MAIN(TestFontSpec)
#include "tst_fontspec.moc"
