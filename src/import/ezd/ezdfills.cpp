/*
 * Decodes hatch argument records into FillParams and gives them to the group or text they belong
 * to. scanFillTokens searches the raw stream and keys its finds by offset; consumeFillToken looks
 * up the reader's position among the builder's tokens and takes the record out of the stream. Both
 * get their fills from hatchFillsFromArgs, which the group reader can call directly with fields it
 * has parsed itself. An argument record describes up to three hatches, and a target list is held
 * to three entries as well.
 */
#include "import/ezd/ezdfills.h"

#include "import/ezd/ezdobjects.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace Ezd {

namespace {

using Fields = QList<QByteArray>;

// A tight bound on field length lets the byte-by-byte scan give up early on offsets that hold no
// record.
constexpr quint32 kMaxTokenFieldBytes = 4096;
constexpr double kMinSpacing = 1e-6;
constexpr int kMaxFills = 3;
constexpr int kMaxScratchObjects = 200000;

// Field positions of the three hatches in a record. Layout B is layout A moved down by one field,
// while spacing, angle and loop count stand at the same positions in both and are kept outside.
struct Layout
{
    int enable[3];
    int pen[3];
    int flags[3];
    int edge[3];
};
constexpr int kSpace[3] = {5, 13, 24};
constexpr int kAngle[3] = {8, 16, 27};
constexpr int kLoop[3] = {42, 43, 44};
constexpr Layout kLayoutA{{1, 9, 20}, {2, 10, 21}, {3, 11, 22}, {4, 12, 23}};
constexpr Layout kLayoutB{{0, 8, 19}, {1, 9, 20}, {2, 10, 21}, {3, 11, 22}};

// Truncated toward zero and held inside int, so damage converts defined.
int truncInt(double v, int fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return int(std::trunc(qBound<double>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max())));
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

QList<FillParams> readLayout(const Fields& f, const Layout& l, bool outlineFromField, int defaultLayer)
{
    const bool forceParallel = qEnvironmentVariableIsSet("EZD_FORCE_PARALLEL_FILL");
    QList<FillParams> out;
    // Returns three entries in any case; a disabled hatch stays as a None entry, so the others
    // keep their positions.
    for (int g = 0; g < 3; ++g) {
        FillParams p;
        p.type = FillParams::None;
        p.spacing = 1.0;
        p.angle = 0;
        p.inset = 0;
        p.direction = 0;
        p.align = FillAlignEdge;
        p.fillLayer = 0;
        p.repeatCount = 1;
        p.drawOutline = outlineFromField ? asNumber(f, 0, 1) != 0 : true;
        const int flags = truncInt(asNumber(f, l.flags[g]), 0);
        p.walkEdge = flags & 0x2;
        const double spacing = asNumber(f, kSpace[g]);
        // NaN spacing is damage: no hatch, like a spacing of zero.
        if (asNumber(f, l.enable[g]) == 0 || !(spacing > kMinSpacing)) {
            out.append(p);
            continue;
        }
        // The order decides when several flags are set: 0x410 gives Cross, not Contour. The
        // environment override affects Bow alone, so Cross and Contour stay as they are.
        if (flags & 0x400)
            p.type = FillParams::Cross;
        else if (flags & 0x10)
            p.type = FillParams::Contour;
        else if ((flags & 0x204) && !forceParallel)
            p.type = FillParams::Bow;
        else
            p.type = FillParams::Parallel;
        p.spacing = spacing;
        // Negated because the model's Y points down, then brought into the half turn from 0 to
        // 180: 30 becomes -30 and then 150.
        double angle = std::fmod(-finiteOr(asNumber(f, kAngle[g]), 0), 180.0);
        if (angle < 0)
            angle += 180;
        p.angle = angle + 0.0; // no negative zero
        p.direction = (flags & 0x8) ? 1 : 0;
        p.inset = finiteOr(asNumber(f, l.edge[g]), 0);
        const int pen = truncInt(asNumber(f, l.pen[g], -1), -1);
        // A missing or negative pen falls back to defaultLayer, which may itself be -1 when the
        // caller knows no layer.
        p.fillLayer = pen < 0 ? defaultLayer : pen;
        p.repeatCount = qMax(1, truncInt(asNumber(f, kLoop[g], 1), 1));
        out.append(p);
    }
    return out;
}

bool hasLayoutAShape(const Fields& f)
{
    // Judges by field sizes alone: the fifth field is not checked, and the sixth must have eight
    // bytes.
    return f.size() > 5 && f.at(0).size() == 4 && f.at(1).size() == 4 && f.at(2).size() == 4
           && f.at(3).size() == 4 && f.at(5).size() == 8;
}

bool sameFill(const FillParams& a, const FillParams& b)
{
    // Stricter than appendDistinctFill, since type and direction count here too. Inset, repeat
    // count and the outline flag are ignored, so fills differing just in those are the same.
    return a.type == b.type && a.fillLayer == b.fillLayer && a.direction == b.direction
           && nearValue(a.spacing, b.spacing) && nearValue(a.angle, b.angle);
}

// A field's first four bytes as uint32, zero-padded; never past the field.
quint32 fieldU32(const QByteArray& f)
{
    quint32 v = 0;
    for (int i = 0; i < qMin<qsizetype>(4, f.size()); ++i)
        v |= quint32(quint8(f.at(i))) << (8 * i);
    return v;
}

// The candidate whose field count stands at b, or false. The fields are
// views of the stream (no copies); fills are decoded only when wanted.
bool readCandidate(const QByteArray& s, qint64 b, quint32 n, FillToken* token, bool wantFills)
{
    const qint64 size = s.size();
    qint64 pos = b + 4;
    Fields fields;
    fields.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        // A field is a four-byte length followed by that many bytes. Positions are 64-bit, so
        // adding a damaged length cannot wrap past the size check.
        if (pos + 4 > size)
            return false;
        const quint32 d = peekU32(s, pos);
        pos += 4;
        if (d > kMaxTokenFieldBytes || pos + d > size)
            return false;
        // The views hold no data of their own and are used just within this call; the token
        // receives decoded values.
        fields.append(QByteArray::fromRawData(s.constData() + pos, d));
        pos += d;
    }
    // scanFillTokens passes counts from 40 up, so the fixed indices up to 20 exist.
    if (fields.at(0).size() != 4 || fields.at(1).size() != 4 || fields.at(2).size() != 4
        || fields.at(3).size() != 4 || fields.at(5).size() != 8)
        return false;
    // These are layout A's three enable fields. The combined value exceeds 1 as soon as one of
    // them is neither 0 nor 1: 1, 0, 1 passes, 0, 2, 0 fails.
    if ((fieldU32(fields.at(1)) | fieldU32(fields.at(9)) | fieldU32(fields.at(20))) > 1)
        return false;
    if (pos + 4 > size)
        return false;
    // What follows has to make sense too: a child block, a zero or a known type. This weeds out
    // chance matches, and also a record with fewer than four bytes behind it.
    const quint32 next = peekU32(s, pos);
    const bool child = next == kChildBlockMarker;
    if (!child && next != 0 && !isKnownObjectType(int(next)))
        return false;
    if (!wantFills)
        return true;
    token->start = int(b);
    token->end = int(pos);
    token->fieldCount = int(n);
    token->hasChildBlock = child;
    token->fills = hatchFillsFromArgs(fields, -1, true);
    // The first entry may be an inactive one, whose layer is 0.
    token->fillLayer = token->fills.isEmpty() ? 0 : token->fills.first().fillLayer;
    return true;
}

} // namespace

bool hasActiveFill(const QList<FillParams>& fills)
{
    for (const FillParams& p : fills) {
        if (p.isActive())
            return true;
    }
    return false;
}

QList<FillParams> hatchFillsFromArgs(const Fields& f, int defaultLayer, bool preferFirstLayout)
{
    // Layout A is tried first. Layout B gets its turn when A yields no active hatch, except when
    // preferFirstLayout is set and the field sizes look like A; then the record counts as A with
    // its hatches switched off.
    if (f.size() < kMinFillFields)
        return {};
    QList<FillParams> result = readLayout(f, kLayoutA, true, defaultLayer);
    if (!hasActiveFill(result) && !(hasLayoutAShape(f) && preferFirstLayout)) {
        const QList<FillParams> b = readLayout(f, kLayoutB, false, defaultLayer);
        if (hasActiveFill(b))
            result = b;
    }
    // Trailing inactive entries go, inner ones stay: active, None, active keeps three entries,
    // active, None, None keeps one.
    while (!result.isEmpty() && !result.last().isActive())
        result.removeLast();
    return result;
}

void mergeImportFills(QList<FillParams>& target, const QList<FillParams>& source)
{
    for (const FillParams& p : source) {
        if (!p.isActive())
            continue;
        bool present = false;
        for (const FillParams& q : std::as_const(target))
            present = present || sameFill(p, q);
        if (!present && target.size() < kMaxFills)
            target.append(p);
    }
}

QHash<int, FillToken> scanFillTokens(const QByteArray& s, int* dropped)
{
    // One pass finds every count 40..60: each offset holds one count, so the
    // keys are those of one search per count.
    QHash<int, FillToken> tokens;
    int over = 0;
    const qint64 last = qint64(s.size()) - 4;
    // Records need not be aligned, so every byte offset is tried.
    for (qint64 b = 0; b <= last; ++b) {
        const quint32 n = peekU32(s, b);
        if (n < quint32(kMinFillFields) || n > quint32(kMaxFillFields))
            continue;
        FillToken token;
        // Past the cap a candidate is still checked, so that it can be counted, but its fills are
        // not decoded.
        const bool full = tokens.size() >= kMaxFillTokens;
        if (!readCandidate(s, b, n, &token, !full))
            continue;
        if (full)
            ++over;
        else
            tokens.insert(int(b), token);
    }
    if (dropped)
        *dropped = over;
    return tokens;
}

bool consumeFillToken(Reader& r, Builder& b, int depth, QString& messages, int& objectCounter)
{
    const qint64 p = r.pos;
    const auto it = b.fillTokens.constFind(int(p));
    if (it == b.fillTokens.constEnd())
        return false;
    const FillToken token = it.value();
    const Fields fields = parseStruct(r);
    // The real parse must agree with the scan; otherwise the reader goes back and the caller can
    // try the bytes as something else.
    if (fields.size() != token.fieldCount) {
        r.pos = p;
        return false;
    }
    if (token.hasChildBlock && r.remaining() >= 4 && peekU32(*r.data, r.pos) == kChildBlockMarker) {
        // The marker doubles as the field count of the struct it opens, so parseStruct starts on
        // it. The number of stored lines follows.
        parseStruct(r);
        const qint32 count = r.i32();
        if (count > 0) {
            // The hatch lines stored with the record; the system computes its own.
            ImportGeometry scratch;
            // The lines land in a scratch model that is thrown away. The reader and the object
            // counter are shared, so the position moves past them.
            Builder sb(scratch);
            QString ignored;
            for (qint32 i = 0; i < count && i < kMaxScratchObjects && !r.atEnd(); ++i) {
                if (!parseOneObject(r, sb, depth + 1, ignored, objectCounter))
                    break;
            }
        }
    }
    b.consumedFillTokens.insert(int(p));

    const bool audit = qEnvironmentVariableIsSet("EZD_DEBUG") || qEnvironmentVariableIsSet("EZD_FILL_AUDIT");
    auto& groups = b.geometry.groups;
    // The group being read comes first, then the last top-level group, then the last top-level
    // text.
    int owner = -1;
    if (b.curGroupValid())
        owner = b.curGroup;
    else if (b.lastRootGroup >= 0 && b.lastRootGroup < groups.size())
        owner = b.lastRootGroup;
    if (owner >= 0) {
        mergeImportFills(groups[owner].fills, token.fills);
        if (audit)
            qWarning("[EZD] fill token @%d n=%d layer=%d -> group g%d (cur=%d root=%d)", int(p), token.fieldCount,
                     token.fillLayer, owner, b.curGroup, b.lastRootGroup);
    } else if (b.lastRootText >= 0 && b.lastRootText < b.geometry.texts.size()) {
        mergeImportFills(b.geometry.texts[b.lastRootText].fills, token.fills);
        if (audit)
            qWarning("[EZD] fill token @%d n=%d layer=%d -> text t%d", int(p), token.fieldCount, token.fillLayer,
                     b.lastRootText);
    } else {
        ++b.skippedObjects;
        appendMessage(messages, QStringLiteral("填充块 @%1 找不到归属对象，已跳过").arg(p));
    }
    // Also true without an owner, since the bytes have been consumed either way.
    return true;
}

} // namespace Ezd
