/*
 * Reads text and barcode records into the model and ties each one to the outline elements that
 * follow it in the stream. Both readers parse an argument struct, combine it with the header into
 * a shared record, and add either a text of its own or one nested in the barcode that currently
 * owns texts. They then switch the builder's group and owner state, let the child list add its
 * elements, and store the range of elements that appeared. That state is shared with the child
 * parser, so it is saved before the switch and put back as soon as the children are read.
 */
#include "import/ezd/ezdobjects.h"
#include "import/ezd/ezdrecords.h"

#include <QDebug>
#include <QFile>
#include <QtMath>

#include <cmath>
#include <limits>

namespace Ezd {

namespace {

using Fields = QList<QByteArray>;

// Bounds the work a damaged count of extra blocks can cause.
constexpr int kMaxTextExtras = 1000;
// Scales of this size or smaller are treated as unusable and replaced by 1.
constexpr double kMinScale = 1e-6;

struct Symbology
{
    // Lower-case fragments, since they are searched for in a lower-cased name; unused slots are
    // null and skipped.
    const char* names[3];
    int sym;
};

// The more specific names come first: "micro qr" contains "qr",
// "micropdf417" contains "pdf417".
const Symbology kSymbologies[] = {
    {{"micro qr", "microqr", nullptr}, 97},
    {{"micropdf417", "micro pdf417", nullptr}, 84},
    {{"code 39 extended", "code39 extended", nullptr}, 9},
    {{"code 128", "code128", nullptr}, 20},
    {{"code 39", "code39", nullptr}, 8},
    {{"code 93", "code93", nullptr}, 25},
    {{"ean-13", "ean13", nullptr}, 13},
    {{"ean-8", "ean8", nullptr}, 10},
    {{"upc-a", "upca", nullptr}, 34},
    {{"upc-e", "upce", nullptr}, 37},
    {{"pdf417", nullptr, nullptr}, 55},
    {{"data matrix", "datamatrix", nullptr}, 71},
    {{"qr", nullptr, nullptr}, 58},
    {{"aztec", nullptr, nullptr}, 92},
    {{"hanxin", "han xin", nullptr}, 116},
    {{"dotcode", nullptr, nullptr}, 115},
};

// Clamps before the cast because converting an out-of-range double to int is undefined. 2.9 gives
// 2, -2.9 gives -2, 1e12 gives the largest int, and NaN or infinity gives 0.
int truncInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::trunc(qBound<double>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max())));
}

// Removes a single leading @ only, so "@@X" becomes "@X".
QString dropAt(QString s)
{
    if (s.startsWith(QLatin1Char('@')))
        s.remove(0, 1);
    return s;
}

struct Pose
{
    double rotationDeg = 0;
    double sx = 1;
    double sy = 1;
    QTransform mirror;
};

Pose textPose(const Fields& args)
{
    const QTransform m = asMatrix(args, 9);
    Pose p;
    // When the matrix cannot be decomposed, the lengths of its two rows serve as scales and the
    // direction of the first row as the angle, without a mirror. With m11 = 0 and m12 = 2 that is
    // a scale of 2 at 90 degrees.
    if (!decomposeShapeMatrixWithMirror(m, &p.rotationDeg, &p.sx, &p.sy, &p.mirror)) {
        p.sx = std::hypot(m.m11(), m.m12());
        p.sy = std::hypot(m.m21(), m.m22());
        p.rotationDeg = qRadiansToDegrees(std::atan2(m.m12(), m.m11()));
        p.mirror = QTransform();
    }
    // A zero or non-finite scale would collapse or spoil the text, so it falls back to 1. The test
    // uses the absolute value, which lets negative scales through.
    for (double* s : {&p.sx, &p.sy}) {
        if (!std::isfinite(*s) || std::abs(*s) <= kMinScale)
            *s = 1;
    }
    if (!std::isfinite(p.rotationDeg))
        p.rotationDeg = 0;
    return p;
}

// What text and barcode records share.
struct TextRecord
{
    double height;
    QPointF position;
    Pose pose;
    QString name;
    int align;
    int vertical;
    double charWidth;
};

TextRecord textRecord(const Fields& header, const Fields& args)
{
    // Aggregate initialisation: the values must stay in the order in which TextRecord declares its
    // members.
    return {asNumber(args, 1, 10), asPoint(header, 13), textPose(args), asString(header, 3),
            truncInt(asNumber(args, 8)), truncInt(asNumber(args, 102)), asNumber(args, 2)};
}

void addTextOf(Builder& b, const TextRecord& t, const QString& text, const QString& font, int pen, int type)
{
    b.addText(text, font, t.height, t.position, t.pose.rotationDeg, pen, t.name, t.pose.sx, t.pose.sy, t.charWidth,
              type);
}

int addNestedTextOf(Builder& b, const TextRecord& t, const QString& text, const QString& font, int pen, int type)
{
    // The current textOwner is passed as the owner, so this has to run before the caller resets
    // that field for the children.
    const int nested = b.addNestedText(text, font, t.height, t.position, t.pose.rotationDeg, pen, t.name, t.pose.sx,
                                       t.pose.sy, t.charWidth, type, b.textOwner);
    if (nested >= 0) {
        ImportGeometry::NestedText& n = b.geometry.nestedTexts[nested];
        n.align = t.align;
        n.vertical = t.vertical;
        n.mirror = t.pose.mirror;
    }
    return nested;
}

// The fields both records set on a new text.
ImportGeometry::TextElement& completeText(Builder& b, int index, const TextRecord& t, int sym)
{
    // Callers must not keep the returned reference while children are parsed: adding texts can
    // move the list's storage. containerGroup takes the current group, so this also has to run
    // before curGroup is cleared.
    ImportGeometry::TextElement& text = b.geometry.texts[index];
    text.barcodeSym = sym;
    text.align = t.align;
    text.vertical = t.vertical;
    text.mirror = t.pose.mirror;
    text.containerGroup = b.curGroup;
    b.lastText = index;
    return text;
}

// Reads the child list (the outline); the owner state is the caller's and is
// restored here. First element index of the outline, or -1 when none was added.
struct Outline
{
    bool ok = true;
    int first = -1;
    int count = 0;
};

// An optional child list counts as absent when a new record already starts at the cursor; nothing
// is consumed then and the result is ok. The saved state is restored on failure too, so callers
// can return at once.
Outline readOutline(Reader& r, Builder& b, int depth, QString& messages, int& counter, bool optional,
                    int savedGroup, int savedOwner, int savedNested)
{
    Outline o;
    const int before = int(b.geometry.elements.size());
    if (!(optional && recordStartAt(*r.data, r.pos)))
        o.ok = parseChildren(r, b, depth, messages, counter);
    b.curGroup = savedGroup;
    b.textOwner = savedOwner;
    b.nestedTextOwner = savedNested;
    // Relies on children appending to elements. Growing from 40 to 43 gives first 40 and count 3,
    // and outlineEndBound rises to at least 43.
    const int added = int(b.geometry.elements.size()) - before;
    if (added > 0) {
        o.first = before;
        o.count = added;
        b.outlineEndBound = qMax(b.outlineEndBound, before + added);
    }
    return o;
}

QString g5(double v, int precision)
{
    return QString::number(v, 'g', precision);
}

// Diagnostic output only, switched on by environment variables; neither the model nor the reader
// is touched.
void traceText(const QString& text, const Fields& header, const Fields& args)
{
    if (qEnvironmentVariableIsSet("EZD_TEXTHDR")) {
        QString line;
        for (int i = 0; i < header.size(); ++i)
            line += QStringLiteral("%1:%2 ").arg(i).arg(g5(asNumber(header, i), 5));
        qWarning().noquote() << QStringLiteral("[EZDTH] %1 | %2").arg(text.left(10), line);
    }
    if (qEnvironmentVariableIsSet("EZD_TEXTMATRIX") && args.size() > 9) {
        QString line;
        const QByteArray& m = args.at(9);
        // Prints whole eight-byte doubles and ignores a shorter remainder.
        for (qsizetype at = 0; at + 8 <= m.size(); at += 8)
            line += g5(peekF64(m, at), 8) + QLatin1Char(' ');
        qWarning().noquote() << QStringLiteral("[EZDM] %1 | %2").arg(text.left(10), line);
    }
    const QString strFile = qEnvironmentVariable("EZD_TEXTSTR");
    if (!strFile.isEmpty()) {
        QFile f(strFile);
        if (f.open(QIODevice::Append)) {
            QString line = text + QStringLiteral(" | ");
            for (int i = 8; i <= 39; ++i) {
                const QString s = asString(args, i);
                if (!s.isEmpty())
                    line += QStringLiteral("%1=%2 | ").arg(i).arg(s);
            }
            f.write((line + QLatin1Char('\n')).toUtf8());
        }
    }
    if (qEnvironmentVariableIsSet("EZD_TEXTARGS")) {
        QString line;
        for (int i = 0; i < args.size(); ++i) {
            const double v = asNumber(args, i);
            if (std::abs(v) > 1e-9)
                line += QStringLiteral("%1:%2 ").arg(i).arg(g5(v, 6));
        }
        qWarning().noquote() << QStringLiteral("[EZDT] %1 | %2").arg(text.left(10), line);
    }
}

} // namespace

// Matches fragments anywhere in the name, ignoring case, so "My Code128 Font" gives 20. The first
// table row that matches wins; -1 means the name is not a barcode, which callers test with >= 0.
int ezdBarcodeSymbology(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n.isEmpty())
        return -1;
    for (const Symbology& s : kSymbologies) {
        for (const char* text : s.names) {
            if (text && n.contains(QLatin1String(text)))
                return s.sym;
        }
    }
    return -1;
}

// The name in field 18 normally wins. The table entry selected by the index in field 0 replaces it
// only if that name is missing from the table and reads as a barcode type: with the table "Arial",
// "Foo", index 1 and the name "QR", the result is "Foo".
QString resolveTextFont(const QList<QString>& fontNames, const Fields& args)
{
    const QString name = dropAt(asString(args, 18));
    if (!args.isEmpty() && args.at(0).size() == 4) {
        const qint32 i = qint32(peekU32(args.at(0), 0));
        if (i >= 0 && i < fontNames.size() && !fontNames.at(i).isEmpty()) {
            for (const QString& f : fontNames) {
                if (f.compare(name, Qt::CaseInsensitive) == 0)
                    return name;
            }
            if (ezdBarcodeSymbology(name) >= 0)
                return fontNames.at(i);
        }
    }
    return name;
}

void applyEzdTextLayoutArgs(ImportGeometry::TextElement& t, const Fields& args)
{
    // Angles are stored in radians and kept in degrees; a non-finite one becomes 0.
    const auto deg = [](double rad) { return std::isfinite(rad) ? qRadiansToDegrees(rad) : 0.0; };
    t.charSpacing = asNumber(args, 3);
    // Rounded before truncation so that a stored 1.9999 becomes 2 rather than 1.
    t.charSpacingMode = truncInt(std::round(asNumber(args, 5)));
    t.textSpacing = asNumber(args, 12);
    t.equalCharWidth = asNumber(args, 96) != 0;
    t.charAngle = deg(asNumber(args, 4));
    t.lineSpacing = asNumber(args, 6);
    t.emptyCharWidth = asNumber(args, 95);
    t.bold = asNumber(args, 97) != 0;
    t.italic = asNumber(args, 98) != 0;
    // Field 102 takes precedence: if it is nonzero, field 48 is not consulted. Otherwise a zero in
    // field 48 gives mode 0 and anything else mode 2.
    if (asNumber(args, 102) != 0)
        t.layoutMode = 1;
    else
        t.layoutMode = asNumber(args, 48) == 0 ? 0 : 2;
    t.arcDiameter = asNumber(args, 49, 10);
    t.arcBaseAngle = deg(asNumber(args, 50, M_PI / 2));
    t.arcLimitAngle = asNumber(args, 51) != 0;
    t.arcTotalAngle = deg(asNumber(args, 52, M_PI / 2));
}

// Returns false only if the child list fails to parse; the text added before that stays in the
// model, without an outline range.
bool readText(Reader& r, Builder& b, const Fields& header, int pen, int depth, QString& messages, int& counter)
{
    const Fields args = parseStruct(r);
    const QString text = asString(args, 10);
    // The @ is dropped again because the resolved name may come straight from the font table,
    // where it has not been removed.
    const QString font = dropAt(resolveTextFont(b.fontNames, args));
    if (qEnvironmentVariableIsSet("EZD_FONTIDX")) {
        const int idx = !args.isEmpty() && args.at(0).size() == 4 ? qint32(peekU32(args.at(0), 0)) : -1;
        qWarning().noquote() << QStringLiteral("[EZDFONT] text=%1 idx=%2 table=%3 args18=%4 -> font=%5")
                                    .arg(text.left(12)).arg(idx)
                                    .arg(b.fontNames.join(QLatin1Char('|')), asString(args, 18), font);
    }
    const TextRecord rec = textRecord(header, args);
    auto& texts = b.geometry.texts;
    int added = -1;
    int nested = -1;
    // Three cases: without an owner the text is added on its own, inside a barcode it becomes a
    // nested text, and inside a plain text it is not recorded. The rest of the record is read in
    // each case to keep the cursor in step.
    if (b.textOwner < 0) {
        const qsizetype before = texts.size();
        addTextOf(b, rec, text, font, pen, kTypeText);
        // The list size tells whether addText really added something. textCount goes up either
        // way, so it can exceed the number of texts.
        if (texts.size() > before) {
            added = int(texts.size() - 1);
            ImportGeometry::TextElement& t = completeText(b, added, rec, ezdBarcodeSymbology(font));
            t.ezdPen = pen;
            applyEzdTextLayoutArgs(t, args);
            if (depth == 0)
                b.lastRootText = added;
        }
        ++b.geometry.textCount;
    } else if (b.textOwner < texts.size() && texts.at(b.textOwner).barcodeSym >= 0) {
        nested = addNestedTextOf(b, rec, text, font, pen, kTypeText);
    }

    traceText(text, header, args);
    const qint32 extras = r.i32();
    if (qEnvironmentVariableIsSet("EZD_DEBUG"))
        qWarning("[EZD] TEXT args=%d text=%s extra=%d pos=%d", int(args.size()), qPrintable(text.left(20)), extras,
                 int(r.pos));
    // Each extra block is two bytes and two structs, read only to get past them. A negative count
    // skips the loop, and reaching the end of the data stops it.
    for (qint32 i = 0; i < qMin(extras, kMaxTextExtras) && !r.atEnd(); ++i) {
        r.skip(2);
        parseStruct(r);
        parseStruct(r);
    }

    const int savedGroup = b.curGroup;
    const int savedOwner = b.textOwner;
    const int savedNested = b.nestedTextOwner;
    // The children are read without a current group and with this text as their owner. An
    // unrecorded text leaves textOwner as it was, so its children still belong to the outer text.
    b.curGroup = -1;
    if (nested >= 0) {
        b.textOwner = -1;
        b.nestedTextOwner = nested;
    } else if (added >= 0) {
        b.textOwner = added;
    }
    const Outline o = readOutline(r, b, depth, messages, counter, true, savedGroup, savedOwner, savedNested);
    if (!o.ok)
        return false;
    if (o.first >= 0 && added >= 0) {
        texts[added].outlineFirst = o.first;
        texts[added].outlineCount = o.count;
    }
    if (o.first >= 0 && nested >= 0) {
        b.geometry.nestedTexts[nested].outlineFirst = o.first;
        b.geometry.nestedTexts[nested].outlineCount = o.count;
    }
    return true;
}

// Works like readText, but the child list is mandatory and the barcode type comes from its own
// field, 78, with field 44 used when that is empty.
bool readBarcode(Reader& r, Builder& b, const Fields& header, int pen, int depth, QString& messages, int& counter)
{
    const Fields args = parseStruct(r);
    const QString data = asString(args, 10);
    QString symName = dropAt(asString(args, 78));
    if (symName.isEmpty())
        symName = asString(args, 44);
    const TextRecord rec = textRecord(header, args);
    // Must be saved before the branches below, which already change textOwner.
    const int savedGroup = b.curGroup;
    const int savedOwner = b.textOwner;
    const int savedNested = b.nestedTextOwner;
    auto& texts = b.geometry.texts;
    int added = -1;
    int nested = -1;
    if (b.textOwner < 0) {
        const qsizetype before = texts.size();
        addTextOf(b, rec, data, symName, pen, kTypeBarcode);
        if (texts.size() > before) {
            added = int(texts.size() - 1);
            completeText(b, added, rec, ezdBarcodeSymbology(symName));
            b.textOwner = added;
        }
        ++b.geometry.textCount;
    } else if (b.textOwner < texts.size() && texts.at(b.textOwner).barcodeSym >= 0) {
        nested = addNestedTextOf(b, rec, data, symName, pen, kTypeBarcode);
        if (nested >= 0) {
            b.textOwner = -1;
            b.nestedTextOwner = nested;
        }
    }
    b.curGroup = -1;
    const Outline o = readOutline(r, b, depth, messages, counter, false, savedGroup, savedOwner, savedNested);
    if (!o.ok)
        return false;
    // A barcode without outline elements is still a valid result; its outline fields keep their
    // values.
    if (o.first < 0)
        return true;
    if (nested >= 0) {
        b.geometry.nestedTexts[nested].outlineFirst = o.first;
        b.geometry.nestedTexts[nested].outlineCount = o.count;
    }
    if (added >= 0) {
        // Looked up again by index, since parsing the children may have moved the list.
        ImportGeometry::TextElement& t = texts[added];
        if (t.outlineFirst < 0) {
            t.outlineFirst = o.first;
            t.outlineCount = o.count;
        } else {
            // The outline was already started while the children were read, so its start is kept
            // and the range is stretched to the current end: a start of 10 with 18 elements gives
            // a count of 8. The bound is raised to match.
            t.outlineCount = qMax(t.outlineCount, int(b.geometry.elements.size()) - t.outlineFirst);
            b.outlineEndBound = qMax(b.outlineEndBound, t.outlineFirst + t.outlineCount);
        }
    }
    return true;
}

} // namespace Ezd
