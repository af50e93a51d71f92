#pragma once

// The document the SDK's text and barcode property tests start from, the
// same in both modes, and the fonts they use: Debian's DejaVu and Liberation
// registered from their files, SHX and stroke font files written outside the
// font library (the SDK copies them in).
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "fonts/fontspec.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "objects/texttesthelpers.h"
#include "sdk/sdkbothmodes.h"
#include "sdk/sdkmoderig.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QVariant>
#include <cmath>
#include <functional>
#include <memory>

namespace SdkPropertyTest {

constexpr const char* kLiberationPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The ids populate() gives; an id-bearing message names them.
constexpr quint64 kText = 1;       // "ABC" in DejaVu Sans, 30 px, horizontal
constexpr quint64 kLocked = 2;     // "LOCK" in DejaVu Sans, 30 px, locked
constexpr quint64 kLiberation = 3; // "XYZ" in Liberation Sans, 30 px
constexpr quint64 kCode128 = 4;    // Code 128 "12345", HRT mode 0
constexpr quint64 kQr = 5;         // QR code "HELLO"
constexpr quint64 kRect = 6;       // a shape
constexpr quint64 kMissing = 999;

inline QString liberationFamily()
{
    static QString family;
    if (family.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kLiberationPath));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
    }
    return family;
}

// Points the settings at the test's data folder, the window's RPC server at
// a free port; false when a font the tests need is not installed.
inline bool useDataFolder(const QTemporaryDir& dir)
{
    SdkModes::prepareProcess(dir);
    return !TextTest::dejaVuFamily().isEmpty() && !liberationFamily().isEmpty();
}

inline QFont fontOf(const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

using TextTest::capPixelSize;

// The cap height the application reports; that it is the marked one is
// checked beside it.
inline double capHeightAt(const QString& family, int pixelSize)
{
    return MarkText::capHeightOf(fontOf(family, pixelSize));
}

inline quint64 addText(MarkDocument& doc, const QString& content, const QFont& font, bool locked = false)
{
    auto text = std::make_unique<MarkText>();
    text->setFontSpec(FontSpec::makeSystem(font));
    text->setText(content);
    text->setLocked(locked);
    return doc.addObject(std::move(text));
}

inline quint64 addBarcode(MarkDocument& doc, int symbology, const QString& content)
{
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setSymbology(symbology);
    barcode->setText(content);
    return doc.addObject(std::move(barcode));
}

// The six objects, directly (no undo step); false when the ids differ from
// the constants above.
inline bool populate(MarkDocument& doc)
{
    const QString dejaVu = TextTest::dejaVuFamily();
    bool ok = addText(doc, QStringLiteral("ABC"), fontOf(dejaVu, 30)) == kText;
    ok = addText(doc, QStringLiteral("LOCK"), fontOf(dejaVu, 30), true) == kLocked && ok;
    ok = addText(doc, QStringLiteral("XYZ"), fontOf(liberationFamily(), 30)) == kLiberation && ok;
    ok = addBarcode(doc, 20, QStringLiteral("12345")) == kCode128 && ok;
    ok = addBarcode(doc, 58, QStringLiteral("HELLO")) == kQr && ok;
    auto rect = std::make_unique<TestObject>(MarkObjectType::Shape);
    rect->setPath(TestObject::rect(0, 0, 5, 5));
    ok = doc.addObject(std::move(rect)) == kRect && ok;
    return ok;
}

inline MarkText* textIn(MarkDocument& doc, quint64 id)
{
    return dynamic_cast<MarkText*>(doc.findById(id));
}

inline MarkBarcode* barcodeIn(MarkDocument& doc, quint64 id)
{
    return dynamic_cast<MarkBarcode*>(doc.findById(id));
}

// An SHX shape font of one glyph ("A") and a stroke font of two, as files.
inline bool writeShx(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(ShxBuilder::shapeFile({{0x41, QByteArray::fromHex("848000")}},
                                            ShxBuilder::shapeDescription(8, 2)))
               > 0;
}

inline bool writeStf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(TextTest::stf({TextTest::box(QLatin1Char('A'), 0.6), TextTest::box(QLatin1Char('B'), 0.5)})) > 0;
}

// Where a table case runs: each mode, or the two as rows of their own.
enum class Modes { Both, LocalOnly, RemoteOnly };

using Prepare = std::function<void(MarkDocument&)>;
using Op = std::function<QVariant(TarvexSDK&)>;
using Check = Prepare;

} // namespace SdkPropertyTest

Q_DECLARE_METATYPE(SdkPropertyTest::Prepare)
Q_DECLARE_METATYPE(SdkPropertyTest::Op)

namespace SdkPropertyTest {

// A case: what is set up on the document, the operation with its result, the
// last error after it, the undo steps it added (-1: not counted) and what the
// document shows then.
inline void addCaseColumns()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("steps");
    QTest::addColumn<Check>("check");
}

inline void addCase(const QString& name, Modes modes, const Prepare& prepare, const Op& op, const QVariant& expected,
                    int code, const QString& message, int steps, const Check& check)
{
    if (modes != Modes::RemoteOnly)
        QTest::newRow(qPrintable(QStringLiteral("local: ") + name))
            << false << prepare << op << expected << code << message << steps << check;
    if (modes != Modes::LocalOnly)
        QTest::newRow(qPrintable(QStringLiteral("remote: ") + name))
            << true << prepare << op << expected << code << message << steps << check;
}

// Runs the current case on a fresh rig over the populated document.
inline void runCase()
{
    QFETCH(bool, remote);
    QFETCH(Prepare, prepare);
    QFETCH(Op, op);
    QFETCH(QVariant, expected);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, steps);
    QFETCH(Check, check);
    SdkModeRig rig(remote);
    QVERIFY(rig.ready());
    QVERIFY(populate(rig.document()));
    // Each edit a second after the last: quick edits of one object would
    // otherwise join into one undo step.
    rig.document().executor()->setMergeClock([t = qint64(0)]() mutable { return t += 1000; });
    if (prepare)
        prepare(rig.document());
    const int before = rig.stack()->count();
    QVariant got;
    QVERIFY(rig.run([&](TarvexSDK& sdk) { got = op(sdk); }));
    QCOMPARE(got, expected);
    QCOMPARE(int(rig.sdk().lastErrorCode()), code);
    QCOMPARE(rig.sdk().lastError(), message);
    if (steps >= 0)
        QCOMPARE(rig.stack()->count() - before, steps);
    if (check)
        check(rig.document());
}

} // namespace SdkPropertyTest
