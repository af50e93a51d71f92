/*
 * Sends text and barcode requests to a window through TextRig and checks the same call from
 * several sides: the JSON reply, the object in the document and the steps on the undo stack. Qt
 * Test runs a slot once for each row that its partner ending in _data has filled in, and QFETCH
 * picks up the columns by name. The test functions build a TextRig of their own, so ids and undo
 * steps do not carry over. The temporary directories and the font library do outlive a rig, which
 * is why the font file tests use file names that no other test uses.
 */
#include "rpctextrig.h"

#include "../fonts/shxbuilder.h"
#include "fonts/fontpaths.h"
#include "fonts/stfformat.h"
#include "objects/texttesthelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>

using namespace RpcTextTest;
using RpcWindowTest::call;

namespace {

// A short write counts as a failure, since write() returns the bytes taken, or -1 on error. The
// QFile is destroyed on return, which closes the file before its path is handed to a method.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The smallest SHX font these tests need: one shape, number 65, which is the code of 'A'. The
// methods accept it as a usable kind 1 file, so a test that sends it and is refused is refused for
// another reason.
QByteArray shxBytes()
{
    // The explicit length 3 matters: built from the literal alone, the array would stop before the
    // zero byte at its end.
    return ShxBuilder::shapeFile({{65, QByteArray("\x01\x0C\x00", 3)}}, ShxBuilder::shapeDescription(8, 2));
}

// The kind 2 counterpart of shxBytes(): a stroke font with a glyph for 'A' alone. One glyph is
// enough to be accepted, whereas a font without glyphs is refused, see unusableFontFileRefused.
QByteArray stfBytes()
{
    return TextTest::stf({TextTest::box(QLatin1Char('A'), 0.6)});
}

} // namespace

// Each private slot is a test, apart from initTestCase and the _data slots that supply rows. The
// two directories live as long as this object, and so longer than the rigs inside the tests.
class TestRpcTextMethods : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Lies apart from FontPaths::libraryDir(), so a file that turns up in the library under the
    // same name was put there by the method under test.
    QTemporaryDir m_client; // where a client's font files come from

    // Returns the full path of the written file, or an empty string if writing failed. A second
    // call with the same name replaces the content.
    QString clientFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_client.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

private slots:
    // Runs once before the tests, and a failed check here makes Qt Test skip them. The settings
    // must be in place before the first rig is built.
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY(m_client.isValid());
        // Several tests need a real family other than the default one, to see a change of family
        // and to compute cap heights.
        QVERIFY(!TextTest::dejaVuFamily().isEmpty());
        setUpWindowSettings(m_data.path());
    }

    // The two methods read a size differently. setFont wants an integer and turns 0 or less into
    // the default 32. setTextFontSystem takes a fraction, rounds it and lifts the result to at
    // least 1: 7.5 gives 8, while 0.4 rounds to 0 and becomes 1.
    void fontSizes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("font");
        QTest::addColumn<int>("pixelSize"); // 0: refused, the text keeps its font
        QTest::newRow("setFont fraction is no integer") << QByteArray("setFont")
                                                       << QByteArray(R"({"family":"Arial","pixelSize":7.5})") << 0;
        // Once answered true with the text at the default size.
        QTest::newRow("setFont font not an object") << QByteArray("setFont") << QByteArray(R"("24")") << 0;
        QTest::newRow("system font not an object") << QByteArray("setTextFontSystem") << QByteArray("24") << 0;
        QTest::newRow("setFont 12") << QByteArray("setFont") << QByteArray(R"({"pixelSize":12})") << 12;
        // The expected 32 is the default size, not the 10 pixels the text has before the call, so
        // a size of 0 does not mean "keep".
        QTest::newRow("setFont 0") << QByteArray("setFont") << QByteArray(R"({"pixelSize":0})") << 32;
        QTest::newRow("setFont negative") << QByteArray("setFont") << QByteArray(R"({"pixelSize":-5})") << 32;
        QTest::newRow("system 7.5 rounds") << QByteArray("setTextFontSystem")
                                           << QByteArray(R"({"family":"Arial","pixelSize":7.5})") << 8;
        // An empty font object is still an object: it is accepted, and the absent size becomes the
        // default 32.
        QTest::newRow("system without size") << QByteArray("setTextFontSystem") << QByteArray("{}") << 32;
        QTest::newRow("system 0.4 becomes 1") << QByteArray("setTextFontSystem") << QByteArray(R"({"pixelSize":0.4})") << 1;
        QTest::newRow("system negative becomes 1") << QByteArray("setTextFontSystem")
                                                   << QByteArray(R"({"pixelSize":-2.5})") << 1;
        // The largest size that is still accepted; hugePixelSizesAreRefused covers the values just
        // above it.
        QTest::newRow("system largest") << QByteArray("setTextFontSystem") << QByteArray(R"({"pixelSize":100000})")
                                        << 100000;
    }

    // Follows one font change from the request through the text's FontSpec to undo and redo. Rows
    // that expect a refusal end early, after checking that the text is untouched.
    void fontSizes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, font);
        QFETCH(int, pixelSize);
        TextRig rig;
        // Starts in another family and size, so that every row changes it.
        const quint64 id = rig.addText(put(R"({"text":"AB","font":{"family":"@f","pixelSize":10}})", "@f",
                                           TextTest::dejaVuFamily().toUtf8()));
        // The row's font is pasted in as raw JSON, so a row can send an object, a string or a bare
        // number. The id argument fills the @id placeholder.
        const QJsonObject reply = rig.ask(method, R"({"id":@id,"font":)" + font + "}", id);
        // 0 can serve as the mark for a refusal because no accepted row ends at size 0. The text
        // must still have its 10 pixels and the undo stack must be empty.
        if (pixelSize == 0) {
            QVERIFY(errorOf(reply).startsWith(QStringLiteral("Invalid parameter: ")));
            QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), 10);
            QVERIFY(rig.undoTexts().isEmpty());
            return;
        }
        QCOMPARE(reply.value("result"), QJsonValue(true));
        QCOMPARE(rig.text(id)->fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), pixelSize);
        QCOMPARE(rig.ask("textPixelSize", R"({"id":@id})", id).value("result").toInt(), pixelSize);
        // Exactly one step, although family and size both change. Adding the text before it left
        // no step on the stack.
        QCOMPARE(rig.undoTexts(), QStringList{QStringLiteral("修改字体")});
        // The font survives the step, also without a family.
        const FontSpec set = rig.text(id)->fontSpec();
        rig.stack()->undo();
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), 10);
        rig.stack()->redo();
        QCOMPARE(rig.text(id)->fontSpec(), set);
    }

    void fontStyle_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("setFont") << QByteArray("setFont");
        QTest::newRow("setTextFontSystem") << QByteArray("setTextFontSystem");
    }

    // Style flags are set on the first call and left out on the second. Both methods must treat an
    // absent flag as off, so a font request replaces the style and does not merge with the old
    // one.
    void fontStyle()
    {
        QFETCH(QByteArray, method);
        TextRig rig;
        const quint64 id = rig.addText();
        const QByteArray family = TextTest::dejaVuFamily().toUtf8();
        rig.ask(method, put(R"({"id":@id,"font":{"family":"@f","pixelSize":20,"bold":true,"italic":true}})", "@f", family),
                id);
        // Read through textInfo, so the flags are checked as a client sees them; the second half
        // looks at the FontSpec itself.
        const QJsonObject info = rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject();
        QCOMPARE(info.value("family").toString(), TextTest::dejaVuFamily());
        QCOMPARE(info.value("bold"), QJsonValue(true));
        QCOMPARE(info.value("italic"), QJsonValue(true));
        // Same family and size as before without bold and italic, so a style that survived would
        // show here.
        rig.ask(method, put(R"({"id":@id,"font":{"family":"@f","pixelSize":20}})", "@f", family), id);
        QCOMPARE(rig.text(id)->fontSpec().font.weight(), QFont::Normal);
        QVERIFY(!rig.text(id)->fontSpec().font.italic());
    }

    // Sizes arrive as doubles; a huge one would overflow the int it becomes.
    void hugePixelSizesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::newRow("setFont") << QByteArray("setFont") << QByteArray(R"({"id":@id,"font":{"pixelSize":100001}})");
        // 1e12 is far beyond the largest int, 2147483647, so the limit has to be applied while the
        // value is still a double.
        QTest::newRow("setTextFontSystem") << QByteArray("setTextFontSystem")
                                           << QByteArray(R"({"id":@id,"font":{"pixelSize":1e12}})");
        // Half a pixel over the limit is already too much, although this method accepts fractions
        // and rounds them.
        QTest::newRow("setTextFontSystem just past") << QByteArray("setTextFontSystem")
                                                     << QByteArray(R"({"id":@id,"font":{"pixelSize":100000.5}})");
        QTest::newRow("setTextPixelSize") << QByteArray("setTextPixelSize") << QByteArray(R"({"id":@id,"px":200000})");
        // The request gives millimetres, yet the expected error speaks of pixelSize: the limit
        // applies to the size worked out from the height.
        QTest::newRow("setTextCapHeight") << QByteArray("setTextCapHeight") << QByteArray(R"({"id":@id,"mm":1e12})");
        // 2000000000 still fits in an int, so it is the limit of 100000 that refuses it. No test
        // writes x.shx, yet the size error is expected, so the size is judged before the file.
        QTest::newRow("setTextFontFile") << QByteArray("setTextFontFile")
                                         << QByteArray(R"({"id":@id,"kind":1,"path":"x.shx","pixelSize":2000000000})");
    }

    // All rows share one message and code 4. The text must keep 32, the size addText gives when
    // none is asked for, and no undo step may appear.
    void hugePixelSizesAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        TextRig rig;
        const quint64 id = rig.addText();
        const QJsonObject reply = rig.ask(method, params, id);
        QCOMPARE(errorOf(reply), QStringLiteral("pixelSize must be <= 100000"));
        QCOMPARE(codeOf(reply), 4);
        QCOMPARE(rig.undoCount(), 0);
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), 32);
    }

    // Three outcomes: a positive integer is applied with one step, 0 or less answers true but
    // changes nothing, and a value that is no integer is refused with an error.
    void pixelSize_data()
    {
        QTest::addColumn<QByteArray>("px");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("refused"); // "Invalid parameter: px", 4
        QTest::newRow("20") << QByteArray("20") << 20 << 1 << false;
        QTest::newRow("0 changes nothing") << QByteArray("0") << 32 << 0 << false;
        QTest::newRow("negative changes nothing") << QByteArray("-3") << 32 << 0 << false;
        // Unlike setTextFontSystem, which rounds 7.5 to 8, this method does not round: 12.5 is
        // refused and the text stays at 32.
        QTest::newRow("fraction refused") << QByteArray("12.5") << 32 << 0 << true;
        QTest::newRow("string refused") << QByteArray(R"("20")") << 32 << 0 << true;
    }

    // A true result does not prove a change, since 0 and -3 also answer true. The size and the
    // number of steps tell the cases apart.
    void pixelSize()
    {
        QFETCH(QByteArray, px);
        QFETCH(int, pixelSize);
        QFETCH(int, steps);
        QFETCH(bool, refused);
        TextRig rig;
        const quint64 id = rig.addText();
        const QJsonObject reply = rig.ask("setTextPixelSize", R"({"id":@id,"px":)" + px + "}", id);
        if (refused) {
            QCOMPARE(errorOf(reply), QStringLiteral("Invalid parameter: px"));
            QCOMPARE(codeOf(reply), 4);
        } else {
            QCOMPARE(reply.value("result"), QJsonValue(true));
        }
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), pixelSize);
        QCOMPARE(rig.undoCount(), steps);
        // Without a step there is no entry 0 to read, so the step's name is checked only for rows
        // that expect one.
        if (steps)
            QCOMPARE(rig.stack()->text(0), QStringLiteral("修改字号"));
    }

    void fontFileRefusals_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("fileName"); // the client's file, written first ("" none)
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("kind 3") << QByteArray(R"({"id":@id,"kind":3,"path":"@path"})") << "rpc-k3.shx"
                                << "kind must be 1(Shx) or 2(Nuv)";
        // An absent kind gets the same range message as 3, whereas a kind of the wrong JSON type,
        // as in the next row, is an invalid parameter.
        QTest::newRow("kind absent") << QByteArray(R"({"id":@id,"path":"@path"})") << "rpc-k0.shx"
                                     << "kind must be 1(Shx) or 2(Nuv)";
        QTest::newRow("kind as string") << QByteArray(R"({"id":@id,"kind":"1","path":"@path"})") << "rpc-ks.shx"
                                        << "Invalid parameter: kind";
        // In these two rows the file is a good font of its own type; what does not fit is its
        // suffix and the kind that was sent.
        QTest::newRow("shx kind with a stroke font") << QByteArray(R"({"id":@id,"kind":1,"path":"@path"})")
                                                     << "rpc-wrong.stf" << "文件扩展名不符：期望 .shx，实际 .stf";
        QTest::newRow("stroke kind with an shx") << QByteArray(R"({"id":@id,"kind":2,"path":"@path"})")
                                                 << "rpc-wrong.shx" << "文件扩展名不符：期望 .stf，实际 .shx";
        QTest::newRow("missing file") << QByteArray(R"({"id":@id,"kind":1,"path":"@path"})") << ""
                                      << "字库文件不存在：";
    }

    // Whatever the reason for the refusal, three things hold: code 4, no undo step, and no file of
    // that name in the library.
    void fontFileRefusals()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, fileName);
        QFETCH(QString, errorStart);
        // The content follows the file's suffix, not the kind sent, so the file itself is usable
        // and the refusal stems from the parameters. Without a file name, the path points to a
        // file that is never written.
        const QString path = fileName.isEmpty() ? m_client.filePath("rpc-none.shx")
                                                : clientFile(fileName, fileName.endsWith("stf") ? stfBytes() : shxBytes());
        QVERIFY(!path.isEmpty());
        TextRig rig;
        const quint64 id = rig.addText();
        const QJsonObject reply = rig.ask("setTextFontFile", params.replace("@path", path.toUtf8()), id);
        QVERIFY2(errorOf(reply).startsWith(errorStart), qPrintable(errorOf(reply)));
        QCOMPARE(codeOf(reply), 4);
        QCOMPARE(rig.undoCount(), 0);
        if (!fileName.isEmpty())
            QVERIFY(!QFileInfo::exists(FontPaths::libraryDir() + '/' + fileName));
    }

    // A FIFO would block the copy, and a file past the reader's limit is
    // refused by the reader anyway: neither reaches the library.
    void fontFileNotCopied_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorStart");
        // The path exists, but a folder is no font file, so it gets the same message as a missing
        // one. The FIFO in the next row is treated alike.
        QTest::newRow("folder") << "folder" << 1 << "字库文件不存在：";
        QTest::newRow("fifo") << "fifo" << 2 << "字库文件不存在：";
        // The two kinds have separate size limits, so each is tested against its own.
        QTest::newRow("shx past the limit") << "big" << 1 << "字库文件过大：";
        QTest::newRow("stroke font past the limit") << "big" << 2 << "字库文件过大：";
    }

    void fontFileNotCopied()
    {
        QFETCH(QString, what);
        QFETCH(int, kind);
        QFETCH(QString, errorStart);
        // The suffix fits the kind in all rows, so the suffix check cannot be what refuses the
        // path.
        const QString name = QStringLiteral("rpc-nocopy-%1.%2").arg(what, kind == 1 ? "shx" : "stf");
        const QString path = m_client.filePath(name);
        if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (what == QLatin1String("fifo")) {
            // Opening a FIFO for reading waits until someone opens it for writing. Nobody does
            // here, so a method that opened it would hang the test instead of failing it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // Sparse: one byte past the limit, no disk space taken.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The limit itself is the largest size allowed, so limit + 1 is the smallest that must
            // be refused: kMaxFileBytes for stroke fonts, kMaxFontFileBytes for SHX.
            QVERIFY(file.resize((kind == 2 ? StfFormat::kMaxFileBytes : FontPaths::kMaxFontFileBytes) + 1));
        }
        TextRig rig;
        const quint64 id = rig.addText();
        const QByteArray params = put(R"({"id":@id,"kind":@k,"path":"@p"})", "@k", QByteArray::number(kind));
        const QJsonObject reply = rig.ask("setTextFontFile", put(params, "@p", path.toUtf8()), id);
        QVERIFY2(errorOf(reply).startsWith(errorStart), qPrintable(errorOf(reply)));
        QCOMPARE(codeOf(reply), 4);
        // The library is checked as well as the reply, because a copy made before the refusal
        // would stay behind unnoticed.
        QVERIFY(!QFileInfo::exists(FontPaths::libraryDir() + '/' + name));
        QCOMPARE(rig.text(id)->fontSpec().kind, FontSpec::kSystem);
    }

    void fontFileSetsTheFont_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("pixelSize");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expectedSize");
        // An absent size becomes 1 here, not the 32 that the system font methods fall back to.
        QTest::newRow("shx, size absent") << "rpc-set.shx" << QByteArray() << 1 << 1;
        // The fragment brings its own leading comma, so the empty array in the row above still
        // leaves valid JSON.
        QTest::newRow("stroke font 20") << "rpc-set.stf" << QByteArray(R"(,"pixelSize":20)") << 2 << 20;
    }

    // The accepted path from end to end: the client's file is copied to the library, the text
    // refers to it, and the reader methods report the same kind, name and size as the FontSpec.
    void fontFileSetsTheFont()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, pixelSize);
        QFETCH(int, kind);
        QFETCH(int, expectedSize);
        const QString path = clientFile(fileName, kind == 1 ? shxBytes() : stfBytes());
        TextRig rig;
        const quint64 id = rig.addText();
        QByteArray params = put(R"({"id":@id,"kind":@k,"path":"@p"@s})", "@k", QByteArray::number(kind));
        // @s is filled last and takes either nothing or the size member with its comma, giving
        // "path":"..." followed by } or by ,"pixelSize":20}.
        params = put(put(params, "@p", path.toUtf8()), "@s", pixelSize);
        const QJsonObject reply = rig.ask("setTextFontFile", params, id);
        QCOMPARE(reply.value("result"), QJsonValue(true));
        // The kind number in the request is also the value stored in FontSpec, so the two can be
        // compared directly.
        QCOMPARE(rig.text(id)->fontSpec().kind, kind);
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), expectedSize);
        // A non-empty path means that the library now holds a file of this name.
        QVERIFY(!FontPaths::libraryFilePath(fileName).isEmpty());
        QCOMPARE(rig.undoTexts(), QStringList{QStringLiteral("修改字体")});
        QCOMPARE(rig.ask("textFontKind", R"({"id":@id})", id).value("result").toInt(), kind);
        // The reader returns the bare file name, not the path the client sent.
        QCOMPARE(rig.ask("textFontFile", R"({"id":@id})", id).value("result").toString(), fileName);
        QCOMPARE(rig.ask("textPixelSize", R"({"id":@id})", id).value("result").toInt(), expectedSize);
    }

    // A file that does not load as the font its suffix names would leave
    // the text with a font that draws nothing: refused, not copied.
    void unusableFontFileRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("5-byte shx") << "rpc-tiny.shx" << QByteArray("12345") << 1 << "不是可用的 SHX 字库文件";
        // This one gets past a look at the opening bytes but defines no shapes, so recognising the
        // header is not enough to accept a file.
        QTest::newRow("shx header only") << "rpc-empty.shx" << QByteArray("AutoCAD-86 shapes 1.0\r\n\x1a") << 1
                                         << "不是可用的 SHX 字库文件";
        QTest::newRow("stroke font not JSON") << "rpc-junk.stf" << QByteArray("junk") << 2 << "不是可用的单线字库文件";
        // {} is valid JSON, unlike the row above, so it is refused for having no glyphs and not
        // for its syntax.
        QTest::newRow("stroke font without glyphs") << "rpc-none.stf" << QByteArray("{}") << 2
                                                    << "不是可用的单线字库文件";
    }
    // Suffix and kind agree in each row, so the refusal must come from loading the content. The
    // text keeps its system font and the library gets no file.
    void unusableFontFileRefused()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, errorStart);
        const QString path = clientFile(fileName, bytes);
        TextRig rig;
        const quint64 id = rig.addText();
        const QByteArray params = put(R"({"id":@id,"kind":@k,"path":"@p"})", "@k", QByteArray::number(kind));
        const QJsonObject reply = rig.ask("setTextFontFile", put(params, "@p", path.toUtf8()), id);
        QVERIFY2(errorOf(reply).startsWith(errorStart), qPrintable(errorOf(reply)));
        // The message ends with the path as the client sent it, so that the client can tell which
        // file was meant.
        QVERIFY(errorOf(reply).endsWith(path));
        QCOMPARE(codeOf(reply), 4);
        QVERIFY(!QFileInfo::exists(FontPaths::libraryDir() + '/' + fileName));
        QCOMPARE(rig.text(id)->fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(rig.undoCount(), 0);
    }

    // A library file of that name with other content is neither used nor overwritten.
    void fontFileNameClash()
    {
        // Must be in the library before the request, otherwise the client's file would simply be
        // copied and there would be no clash.
        QVERIFY(TextTest::writeLibraryFile("rpc-clash.shx", "other bytes"));
        // A usable font with the right suffix, so the differing content under the same name is the
        // one reason left to refuse it.
        const QString path = clientFile("rpc-clash.shx", shxBytes());
        TextRig rig;
        const quint64 id = rig.addText();
        const QJsonObject reply =
            rig.ask("setTextFontFile", put(R"({"id":@id,"kind":1,"path":"@p"})", "@p", path.toUtf8()), id);
        QVERIFY2(errorOf(reply).startsWith(QStringLiteral("字库目录中已存在同名但内容不同的文件")),
                 qPrintable(errorOf(reply)));
        QCOMPARE(codeOf(reply), 4);
        // Read back from disk, since a refusal in the reply alone would not show whether the old
        // bytes are still there.
        QFile library(FontPaths::libraryDir() + "/rpc-clash.shx");
        QVERIFY(library.open(QIODevice::ReadOnly));
        QCOMPARE(library.readAll(), QByteArray("other bytes"));
        QCOMPARE(rig.undoCount(), 0);
    }

    // The copy does not depend on the id: with no object, a barcode or an unknown id the call
    // answers true and the file lands in the library. No text changes, so there is no undo step.
    void fontFileForNoTextIsStillCopied()
    {
        const QString path = clientFile("rpc-notext.shx", shxBytes());
        TextRig rig;
        const quint64 barcode = rig.addBarcode(false);
        // The first call copies the file. The later two find the same name with the same content
        // and still answer true, so an identical file is no clash.
        for (const quint64 id : {quint64(0), barcode, quint64(999)}) {
            const QJsonObject reply =
                rig.ask("setTextFontFile", put(R"({"id":@id,"kind":1,"path":"@p"})", "@p", path.toUtf8()), id);
            QCOMPARE(reply.value("result"), QJsonValue(true));
        }
        QVERIFY(!FontPaths::libraryFilePath("rpc-notext.shx").isEmpty());
        QCOMPARE(rig.undoCount(), 0);
    }

    void capHeight_data()
    {
        QTest::addColumn<QByteArray>("mm");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        QTest::newRow("5 mm") << QByteArray("5") << "" << 0;
        QTest::newRow("0") << QByteArray("0") << "mm must be > 0" << 4;
        QTest::newRow("negative") << QByteArray("-1") << "mm must be > 0" << 4;
        // A missing height is treated like 0 and gets the range message; a string gets the type
        // error instead.
        QTest::newRow("absent") << QByteArray() << "mm must be > 0" << 4;
        QTest::newRow("string") << QByteArray(R"("5")") << "Invalid parameter: mm" << 4;
    }

    // A good height yields a new pixel size, which must agree in the reply, in the text and in the
    // calculation for the same family. A refused one leaves no step.
    void capHeight()
    {
        QFETCH(QByteArray, mm);
        QFETCH(QString, error);
        QFETCH(int, code);
        TextRig rig;
        const QString family = TextTest::dejaVuFamily();
        const quint64 id = rig.addText(put(R"({"text":"AB","font":{"family":"@f"}})", "@f", family.toUtf8()));
        // An empty mm column leaves the member out of the request altogether, which is not the
        // same as sending 0.
        const QJsonObject reply =
            rig.ask("setTextCapHeight", mm.isEmpty() ? QByteArray(R"({"id":@id})") : R"({"id":@id,"mm":)" + mm + "}", id);
        // Covers both outcomes: a reply without an error compares equal to the empty string in the
        // 5 mm row.
        QCOMPARE(errorOf(reply), error);
        if (code) {
            QCOMPARE(codeOf(reply), code);
            QCOMPARE(rig.undoCount(), 0);
            return;
        }
        const int expected = capPixelSize(5, family);
        const QJsonObject r = reply.value("result").toObject();
        QCOMPARE(r.value("pixelSize").toInt(), expected);
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), expected);
        // The reported height is compared with the one measured on the font now set, not with 5: a
        // whole pixel size may miss the requested height by a little.
        QVERIFY(TextTest::sameCapHeight(r.value("capHeight").toDouble(),
                                        TextTest::markedCapHeight(rig.text(id)->fontSpec().font)));
        QCOMPARE(rig.undoTexts(), QStringList{QStringLiteral("修改字号")});
    }

    // The cap height of an SHX text comes from the family its font carries.
    void capHeightOfAnShxText()
    {
        const QString path = clientFile("rpc-cap.shx", shxBytes());
        TextRig rig;
        const quint64 id = rig.addText();
        // Starts at 10 pixels with the file font, so the later size must come from the cap height
        // call.
        rig.ask("setTextFontFile", put(R"({"id":@id,"kind":1,"pixelSize":10,"path":"@p"})", "@p", path.toUtf8()), id);
        const QString family = rig.text(id)->fontSpec().font.family();
        const QJsonObject r = rig.ask("setTextCapHeight", R"({"id":@id,"mm":3})", id).value("result").toObject();
        QCOMPARE(r.value("pixelSize").toInt(), MarkText::pixelSizeForCapHeightMM(3, family));
        // Setting the height changes the size alone; the text must not fall back to a system font.
        QCOMPARE(rig.text(id)->fontSpec().kind, FontSpec::kShx);
        QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), r.value("pixelSize").toInt());
    }

    void capHeightOnNoTextFailsFirst_data()
    {
        QTest::addColumn<bool>("barcode");
        QTest::newRow("barcode") << true;
        QTest::newRow("no object") << false;
    }

    // The request has two mistakes, an id that is no text and a height of 0. Error 15 must win
    // over "mm must be > 0" with code 4, so the object is looked up before the height is judged.
    void capHeightOnNoTextFailsFirst()
    {
        QFETCH(bool, barcode);
        TextRig rig;
        // Nothing was added to this rig in the second case, so 77 names no object.
        const quint64 id = barcode ? rig.addBarcode(false) : 77;
        const QJsonObject reply = rig.ask("setTextCapHeight", R"({"id":@id,"mm":0})", id);
        QCOMPARE(errorOf(reply), QStringLiteral("Object is not a text: %1").arg(id));
        QCOMPARE(codeOf(reply), 15);
    }

    // For an object that is no text these readers answer with a plain value of the usual type, not
    // with an error.
    void readersOfOtherObjects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonValue>("neutral");
        QTest::newRow("textFontKind") << QByteArray("textFontKind") << QJsonValue(0);
        QTest::newRow("textFontFile") << QByteArray("textFontFile") << QJsonValue("");
        QTest::newRow("textPixelSize") << QByteArray("textPixelSize") << QJsonValue(0);
        QTest::newRow("textIsBitmap") << QByteArray("textIsBitmap") << QJsonValue(false);
        QTest::newRow("textLongSide") << QByteArray("textLongSide") << QJsonValue(0);
        QTest::newRow("textContent") << QByteArray("textContent") << QJsonValue("");
    }

    void readersOfOtherObjects()
    {
        QFETCH(QByteArray, method);
        QFETCH(QJsonValue, neutral);
        TextRig rig;
        // A rectangle stands for an object that exists but is neither text nor barcode; 0 and 999
        // stand for no object.
        const quint64 shape = quint64(rig.ask("addRect", R"({"w":2,"h":2})").value("result").toInteger());
        for (const quint64 id : {quint64(0), quint64(999), shape})
            QCOMPARE(rig.ask(method, R"({"id":@id})", id).value("result"), neutral);
        // A barcode has content, but no text font.
        const quint64 barcode = rig.addBarcode(false);
        QCOMPARE(rig.ask(method, R"({"id":@id})", barcode).value("result"),
                 method == "textContent" ? QJsonValue("12345678") : neutral);
    }

    // A text in a system font reports kind 0 and an empty file name, the same values
    // readersOfOtherObjects expects for a missing object. These two readers therefore cannot tell
    // a client whether the id is a text.
    void readersOfAText()
    {
        TextRig rig;
        const quint64 id = rig.addText(R"({"text":"Hi","font":{"pixelSize":12}})");
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", id).value("result"), QJsonValue("Hi"));
        QCOMPARE(rig.ask("textFontKind", R"({"id":@id})", id).value("result"), QJsonValue(0));
        QCOMPARE(rig.ask("textFontFile", R"({"id":@id})", id).value("result"), QJsonValue(""));
        QCOMPARE(rig.ask("textPixelSize", R"({"id":@id})", id).value("result"), QJsonValue(12));
        QCOMPARE(rig.ask("textIsBitmap", R"({"id":@id})", id).value("result"), QJsonValue(false));
        QCOMPARE(rig.ask("textLongSide", R"({"id":@id})", id).value("result").toDouble(), rig.text(id)->longSideMM());
    }

    // Both methods work on both kinds of object. The name of the undo step follows the object, not
    // the method that was called.
    void setTextChangesContent_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("onBarcode");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("setText on a text") << QByteArray("setText") << false << "修改文字";
        QTest::newRow("setBarcodeText on a text") << QByteArray("setBarcodeText") << false << "修改文字";
        QTest::newRow("setText on a barcode") << QByteArray("setText") << true << "修改条码内容";
        QTest::newRow("setBarcodeText on a barcode") << QByteArray("setBarcodeText") << true << "修改条码内容";
    }

    void setTextChangesContent()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, onBarcode);
        QFETCH(QString, undoText);
        TextRig rig;
        const quint64 id = onBarcode ? rig.addBarcode(false) : rig.addText();
        QCOMPARE(rig.ask(method, R"({"id":@id,"text":"4711"})", id).value("result"), QJsonValue(true));
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", id).value("result"), QJsonValue("4711"));
        QCOMPARE(rig.undoTexts(), QStringList{undoText});
        // Absent text: empty content.
        QCOMPARE(rig.ask(method, R"({"id":@id})", id).value("result"), QJsonValue(true));
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", id).value("result"), QJsonValue(""));
    }

    // The separate text of a barcode takes its content from the barcode. Writing to it answers
    // true but changes nothing and leaves no step, while writing to the barcode changes what the
    // text shows.
    void customTextShowsItsBarcode()
    {
        TextRig rig;
        const quint64 barcode = rig.addBarcode(true);
        // The link is kept in the barcode as an object id, and 0 would mean that there is no such
        // text.
        const quint64 custom = rig.barcode(barcode)->customHrtTextId();
        QVERIFY(custom != 0);
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", custom).value("result"), QJsonValue("12345678"));
        QCOMPARE(rig.ask("setText", R"({"id":@id,"text":"other"})", custom).value("result"), QJsonValue(true));
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", custom).value("result"), QJsonValue("12345678"));
        QCOMPARE(rig.undoCount(), 0);
        rig.ask("setBarcodeText", R"({"id":@id,"text":"999"})", barcode);
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", custom).value("result"), QJsonValue("999"));
        QCOMPARE(rig.ask("textInfo", R"({"id":@id})", custom).value("result").toObject().value("text"),
                 QJsonValue("999"));
    }

    // Content longer than a text keeps is refused whole, for a text as for a
    // barcode: nothing is created, changed or measured. The longest text is
    // kept whole.
    void longContent_data()
    {
        // 4096 characters is the longest accepted content and 4097 the shortest refused one, so
        // the pair pins the limit for each method.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("target"); // 0 no object, 1 a text, 2 a barcode
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        for (const char* method : {"setText", "setBarcodeText"}) {
            QTest::addRow("%s on a barcode 4096", method) << QByteArray(method) << 2 << 4096 << false;
            QTest::addRow("%s on a barcode 4097", method) << QByteArray(method) << 2 << 4097 << true;
            QTest::addRow("%s on a text 4096", method) << QByteArray(method) << 1 << 4096 << false;
            QTest::addRow("%s on a text 4097", method) << QByteArray(method) << 1 << 4097 << true;
            QTest::addRow("%s on a text 5000", method) << QByteArray(method) << 1 << 5000 << true;
        }
        QTest::newRow("addText 4096") << QByteArray("addText") << 0 << 4096 << false;
        QTest::newRow("addText 4097") << QByteArray("addText") << 0 << 4097 << true;
        QTest::newRow("measureText 4096") << QByteArray("measureText") << 0 << 4096 << false;
        QTest::newRow("measureText 5000") << QByteArray("measureText") << 0 << 5000 << true;
    }

    void longContent()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, target);
        QFETCH(int, length);
        QFETCH(bool, refused);
        TextRig rig;
        // Target 0 leaves id at 0. addText and measureText receive it in the request as well,
        // although they work on no existing object.
        const quint64 id = target == 2 ? rig.addBarcode(false) : target == 1 ? rig.addText() : 0;
        // Counted after the setup, so a difference later on can only come from the call under
        // test.
        const size_t objects = rig.document.objects().size();
        // Asks anew on each use, so the same lambda gives the content before and after the call.
        const auto content = [&] {
            return rig.ask("textContent", R"({"id":@id})", id).value("result").toString();
        };
        const QString before = content();
        const QByteArray text(length, 'A');
        const QJsonObject reply = rig.ask(method, put(R"({"id":@id,"text":"@t"})", "@t", text), id);
        if (refused) {
            QCOMPARE(errorOf(reply), QStringLiteral("text too long (max 4096 characters)"));
            QCOMPARE(codeOf(reply), 4);
            QVERIFY(!reply.contains("result"));
            QCOMPARE(rig.document.objects().size(), objects);
            QCOMPARE(rig.undoCount(), 0);
            if (id != 0)
                QCOMPARE(content(), before);
            return;
        }
        QVERIFY2(!reply.contains("error"), qPrintable(errorOf(reply)));
        if (method == "measureText") {
            // The whole text is measured: wider than a text of one character fewer.
            const QJsonObject shorter =
                rig.ask(method, put(R"({"text":"@t"})", "@t", QByteArray(length - 1, 'A')));
            QVERIFY(reply.value("result").toObject().value("width").toDouble()
                    > shorter.value("result").toObject().value("width").toDouble());
            QCOMPARE(rig.document.objects().size(), objects);
            return;
        }
        // addText returns the id of the new text; the other methods changed the object that was
        // passed in.
        const quint64 changed = method == "addText" ? quint64(reply.value("result").toInteger()) : id;
        QVERIFY(changed != 0);
        QCOMPARE(rig.ask("textContent", R"({"id":@id})", changed).value("result").toString(), QString(text));
    }

    // The switch can be undone for a text. A barcode answers true but is not switched by this
    // method, and an unknown id answers false.
    void textBitmapSwitch()
    {
        TextRig rig;
        const quint64 id = rig.addText();
        QCOMPARE(rig.ask("setTextIsBitmap", R"({"id":@id,"enable":true})", id).value("result"), QJsonValue(true));
        QCOMPARE(rig.ask("textIsBitmap", R"({"id":@id})", id).value("result"), QJsonValue(true));
        QCOMPARE(rig.undoTexts(), QStringList{QStringLiteral("文字转位图")});
        // An absent enable counts as false, so this call turns the bitmap back into vectors and
        // adds a second step.
        QCOMPARE(rig.ask("setTextIsBitmap", R"({"id":@id})", id).value("result"), QJsonValue(true));
        QCOMPARE(rig.undoTexts(), (QStringList{QStringLiteral("文字转位图"), QStringLiteral("文字转矢量")}));

        const quint64 barcode = rig.addBarcode(false);
        QCOMPARE(rig.ask("setTextIsBitmap", R"({"id":@id,"enable":true})", barcode).value("result"), QJsonValue(true));
        QVERIFY(!rig.barcode(barcode)->isBitmap());
        QCOMPARE(rig.ask("setTextIsBitmap", R"({"id":999,"enable":true})").value("result"), QJsonValue(false));
        // Two steps stood on the stack above, so the 0 relies on addBarcode leaving it empty; the
        // two calls after it must add nothing.
        QCOMPARE(rig.undoCount(), 0);
    }

    // The long side can be set on a bitmap text and with a positive value. Otherwise the text
    // keeps its 20 mm.
    void longSide_data()
    {
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<QByteArray>("mm");
        QTest::addColumn<double>("longSide");
        QTest::newRow("bitmap 35") << true << QByteArray("35") << 35.0;
        QTest::newRow("vector text unchanged") << false << QByteArray("35") << 20.0;
        QTest::newRow("0 unchanged") << true << QByteArray("0") << 20.0;
        QTest::newRow("negative unchanged") << true << QByteArray("-4") << 20.0;
        // 1e300 is within the range of a double, so it is stored as it is, neither limited nor
        // turned into infinity.
        QTest::newRow("huge is finite") << true << QByteArray("1e300") << 1e300;
    }

    // The reply is true in each row, even when nothing changes, so the value read back and the
    // undo stack decide.
    void longSide()
    {
        QFETCH(bool, bitmap);
        QFETCH(QByteArray, mm);
        QFETCH(double, longSide);
        TextRig rig;
        const quint64 id = rig.addText();
        QCOMPARE(rig.text(id)->longSideMM(), 20.0);
        if (bitmap)
            rig.ask("setTextIsBitmap", R"({"id":@id,"enable":true})", id);
        // Removes the step left by the bitmap switch, so that the last check sees just what
        // setTextLongSide adds.
        rig.stack()->clear();
        QCOMPARE(rig.ask("setTextLongSide", R"({"id":@id,"mm":)" + mm + "}", id).value("result"), QJsonValue(true));
        QCOMPARE(rig.ask("textLongSide", R"({"id":@id})", id).value("result").toDouble(), longSide);
        // The expected step follows from the value: 35 differs from 20 and gives one step, an
        // unchanged 20 gives none.
        QCOMPARE(rig.undoTexts(), longSide != 20.0 ? QStringList{QStringLiteral("文字位图长边")} : QStringList());
    }

    // Unlike setTextIsBitmap on a text, this switch cannot be undone: the barcode changes and the
    // document counts as modified, but the undo stack stays empty.
    void barcodeBitmapSwitchLeavesNoStep()
    {
        TextRig rig;
        const quint64 id = rig.addBarcode(false);
        const quint64 text = rig.addText();
        // Done after both objects are added, so that the modified flag checked below comes from
        // the switch itself.
        rig.document.setModified(false);
        QCOMPARE(rig.ask("setBarcodeIsBitmap", R"({"id":@id,"enable":true})", id).value("result"), QJsonValue(true));
        QVERIFY(rig.barcode(id)->isBitmap());
        QVERIFY(rig.document.isModified());
        QCOMPARE(rig.undoCount(), 0);
        QCOMPARE(rig.ask("setBarcodeIsBitmap", R"({"id":@id})", id).value("result"), QJsonValue(true));
        QVERIFY(!rig.barcode(id)->isBitmap());
        // A text is refused with false and stays as it was, where setTextIsBitmap on a barcode
        // answers true.
        QCOMPARE(rig.ask("setBarcodeIsBitmap", R"({"id":@id,"enable":true})", text).value("result"), QJsonValue(false));
        QVERIFY(!rig.text(text)->isBitmap());
        QCOMPARE(rig.ask("setBarcodeIsBitmap", R"({"id":0,"enable":true})").value("result"), QJsonValue(false));
        QCOMPARE(rig.undoCount(), 0);
    }

    // While a job runs, methods that change an object are refused with code 7, and the readers
    // keep answering.
    void whileMarking_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("refused");
        const QByteArray font(R"({"id":@id,"font":{"pixelSize":9}})");
        for (const char* m : {"setText", "setBarcodeText"})
            QTest::newRow(m) << QByteArray(m) << QByteArray(R"({"id":@id,"text":"x"})") << true;
        QTest::newRow("setFont") << QByteArray("setFont") << font << true;
        QTest::newRow("setTextFontSystem") << QByteArray("setTextFontSystem") << font << true;
        // There is no path in this request, yet code 7 is expected, so the running job is noticed
        // before the path is looked at.
        QTest::newRow("setTextFontFile") << QByteArray("setTextFontFile") << QByteArray(R"({"id":@id,"kind":1})") << true;
        QTest::newRow("setTextPixelSize") << QByteArray("setTextPixelSize") << QByteArray(R"({"id":@id,"px":9})") << true;
        QTest::newRow("setTextCapHeight") << QByteArray("setTextCapHeight") << QByteArray(R"({"id":@id,"mm":2})") << true;
        QTest::newRow("setTextIsBitmap") << QByteArray("setTextIsBitmap") << QByteArray(R"({"id":@id,"enable":true})")
                                         << true;
        QTest::newRow("setTextLongSide") << QByteArray("setTextLongSide") << QByteArray(R"({"id":@id,"mm":3})") << true;
        QTest::newRow("setBarcodeIsBitmap") << QByteArray("setBarcodeIsBitmap")
                                            << QByteArray(R"({"id":@id,"enable":true})") << true;
        for (const char* m : {"textContent", "textFontKind", "textFontFile", "textPixelSize", "textIsBitmap",
                              "textLongSide"})
            QTest::newRow(m) << QByteArray(m) << QByteArray(R"({"id":@id})") << false;
    }

    // The same three properties are checked after any refused method, so a row need not say what
    // it would have changed.
    void whileMarking()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(bool, refused);
        RpcWindowTest::CardRig card;
        // Works on the card's own rig, so the text and the job belong to the same window. Declared
        // after card, it is also destroyed first.
        TextRig rig(card.rig);
        const quint64 id = rig.addText();
        // The text has to exist before this point; a start that fails ends the test, since the
        // replies would then prove nothing.
        QVERIFY(card.startJob());
        const QJsonObject reply = rig.ask(method, params, id);
        if (refused) {
            QCOMPARE(codeOf(reply), 7);
            QCOMPARE(rig.text(id)->fontSpec().font.pixelSize(), 32);
            QVERIFY(!rig.text(id)->isBitmap());
            QCOMPARE(rig.text(id)->text(), QStringLiteral("AB"));
        } else {
            QVERIFY(reply.contains("result"));
        }
        QCOMPARE(rig.undoCount(), 0);
        // Ends the job before the rigs are destroyed and checks that it could be ended.
        QVERIFY(rig.abortJob());
    }
};

// Supplies main(): it creates the application object first and then runs the slots of the class.
QTEST_MAIN(TestRpcTextMethods)
#include "tst_rpctextmethods.moc"
