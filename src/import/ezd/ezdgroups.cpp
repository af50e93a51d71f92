/*
 * Reads the container records of the stream (groups, combined shapes, vector files and hatch
 * containers) and finds the owner of the fills stored behind them. A container is appended to the
 * model, made the builder's current group while its children are read through parseChildren or
 * parseOneObject, and then left again, so that what follows is filed with its siblings. Behind the
 * children may come more records, argument structs and cached hatch lines, none of them announced;
 * each is recognised by its shape, and most attempts put the reader back when it does not fit.
 * Combined shapes and vector files with several elements are then reduced to one element. Reader
 * position and Builder state are shared through the whole recursion, so the order of these steps
 * matters.
 */
#include "import/ezd/ezdfills.h"
#include "import/ezd/ezdobjects.h"
#include "import/ezd/ezdrecords.h"

#include <QDebug>

#include <algorithm>
#include <climits>

namespace Ezd {

namespace {

using Fields = QList<QByteArray>;
using Group = ImportGeometry::GroupElement;

// The limits here are plausibility bounds: a word above them is not taken as a count and stays in
// the stream for the next attempt.
constexpr quint32 kMaxTrailingRecords = 9999;
constexpr quint32 kMaxTrailingStructCount = 4095;
constexpr quint32 kMaxVectorChildren = 199999;
constexpr quint32 kMaxVectorTailFields = 64;
// Bounds how far one vector file may look ahead for its fill block.
constexpr qint64 kFillBlockWindow = 512 * 1024;
constexpr int kMaxScratchObjects = 200000;

bool debug()
{
    return qEnvironmentVariableIsSet("EZD_DEBUG");
}

quint32 u32At(const Reader& r, qint64 offset = 0)
{
    return peekU32Checked(*r.data, r.pos + offset);
}

// End of the struct of exactly n fields at `at`, walked without copying, or -1.
qint64 structEndWith(const QByteArray& d, qint64 at, quint32 n)
{
    // A struct is a field count followed by fields, which are a four-byte length and that many
    // bytes each.
    if (at + 4 > d.size() || peekU32(d, at) != n)
        return -1;
    qint64 pos = at + 4;
    for (quint32 i = 0; i < n; ++i) {
        if (pos + 4 > d.size())
            return -1;
        const quint32 len = peekU32(d, pos);
        pos += 4;
        if (len > kMaxFieldBytes || pos + len > d.size())
            return -1;
        pos += len;
    }
    return pos;
}

bool validGroup(const Builder& b, int g)
{
    return g >= 0 && g < b.geometry.groups.size();
}

// srcIds grow in creation order and merging keeps the first, so both lists
// stay sorted by srcId during the walk.
template <typename List>
bool hasSrcId(const List& list, int id)
{
    const auto it = std::lower_bound(list.begin(), list.end(), id,
                                     [](const auto& item, int v) { return item.srcId < v; });
    return it != list.end() && it->srcId == id;
}

int createGroup(Reader& r, Builder& b, const Fields& header, int pen, int type, bool hatch)
{
    Group g;
    g.name = asString(header, 3);
    g.ezdPen = pen;
    g.ezdType = type;
    // Peeks at the child count without consuming it, so parseChildren still finds it. It is the
    // stream's claim, capped to fit an int, and may differ from what gets read.
    g.declaredChildCount = r.remaining() >= 4 ? int(qMin<quint32>(u32At(r), INT_MAX)) : 0;
    g.textOwner = b.textOwner;
    g.nestedTextOwner = b.nestedTextOwner;
    // Whatever is read while a text owner is set belongs to that text's outline.
    g.isTextOutline = b.textOwner >= 0 || b.nestedTextOwner >= 0;
    g.isHatchGroup = hatch;
    // Takes the group that is current now, so createGroup has to run before enterGroup.
    g.parent = b.curGroup;
    auto& groups = b.geometry.groups;
    const int index = int(groups.size());
    // Appending may move the list's storage, so groups are addressed by index here and in the
    // callers, not by references kept across a read.
    groups.append(g);
    if (b.curGroupValid()) {
        groups[b.curGroup].childGroups.append(index);
        // Outline groups at the top level are left out of rootChildren; their owner fields connect
        // them to the text.
        groups[b.curGroup].children.append({ImportGeometry::ChildRef::Group, index});
    } else if (!g.isTextOutline) {
        b.geometry.rootChildren.append({ImportGeometry::ChildRef::Group, index});
        // Remembered so that a fill token met later at the top level can find its owner. A vector
        // file does not qualify.
        if (type == kTypeGroup || type == kTypeCombined || type == kTypeHatch)
            b.lastRootGroup = index;
    }
    return index;
}

struct SavedGroup
{
    int group;
    int first;
};

// Whoever calls this must pass the result to leaveGroup on every way out, failures included;
// otherwise later records are filed under the wrong group.
SavedGroup enterGroup(Builder& b, int index)
{
    const SavedGroup saved{b.curGroup, b.curGroupFirst};
    b.curGroup = index;
    b.curGroupFirst = int(b.geometry.elements.size());
    return saved;
}

void leaveGroup(Builder& b, const SavedGroup& saved)
{
    b.curGroup = saved.group;
    b.curGroupFirst = saved.first;
}

// Up to n records of the current group, stopping at the first failure.
void readRecords(Reader& r, Builder& b, quint32 n, int depth, QString& messages, int& counter)
{
    for (quint32 i = 0; i < n && !r.atEnd(); ++i) {
        if (!parseOneObject(r, b, depth + 1, messages, counter))
            break;
    }
}

// A count 1..9999 followed by a record start: the count is consumed and the
// records read as further children.
bool readCountedTrailing(Reader& r, Builder& b, int depth, QString& messages, int& counter)
{
    // Eight bytes are the count and the type word of the first record.
    if (r.remaining() < 8)
        return false;
    const quint32 n = u32At(r);
    // The record start behind the count is what tells it from some other small number. On false
    // nothing has been consumed.
    if (n < 1 || n > kMaxTrailingRecords || !recordStartAt(*r.data, r.pos + 4))
        return false;
    r.skip(4);
    readRecords(r, b, n, depth, messages, counter);
    return true;
}

void skipCachedFillLines(Reader& r, const Builder& b, int depth, int& counter)
{
    parseStruct(r);
    const qint32 count = r.i32();
    ImportGeometry scratch;
    Builder sb(scratch);
    // Groups among the cached lines must not look for fills behind themselves, since those bytes
    // belong to the records around them.
    sb.groupFillsOff = true;
    // Passed on so that a container inside the cached lines does not start a look-ahead of its
    // own.
    sb.inLookAhead = b.inLookAhead;
    QString ignored;
    // A negative count reads nothing. On a failed record the reader stays where that record
    // stopped.
    for (qint32 i = 0; i < count && i < kMaxScratchObjects && !r.atEnd(); ++i) {
        if (!parseOneObject(r, sb, depth + 1, ignored, counter))
            break;
    }
}

void setRanges(Builder& b, int index, int elemBefore, int textBefore, int elemAfter, int textAfter)
{
    Group& g = b.geometry.groups[index];
    g.firstElem = elemBefore;
    // Ranges are half open: four elements before and seven after give first 4 and count 3.
    g.elemCount = elemAfter - elemBefore;
    g.firstText = textBefore;
    g.textCount = textAfter - textBefore;
}

void repairChildIds(Builder& b, int index)
{
    Group& g = b.geometry.groups[index];
    if (g.childSrcIds.isEmpty())
        return;
    // One id that still names a live element or text is enough to leave the list alone. It is
    // rebuilt when all of them are dead.
    for (int id : std::as_const(g.childSrcIds)) {
        if (id > 0 && (hasSrcId(b.geometry.elements, id) || hasSrcId(b.geometry.texts, id)))
            return;
    }
    // The rebuilt list takes the elements first and the texts after them, from the ranges
    // setRanges stored.
    QList<int> ids;
    for (int i = g.firstElem; i >= 0 && i < g.firstElem + g.elemCount && i < b.geometry.elements.size(); ++i) {
        if (b.geometry.elements.at(i).srcId != 0)
            ids.append(b.geometry.elements.at(i).srcId);
    }
    for (int i = g.firstText; i >= 0 && i < g.firstText + g.textCount && i < b.geometry.texts.size(); ++i) {
        if (b.geometry.texts.at(i).srcId != 0)
            ids.append(b.geometry.texts.at(i).srcId);
    }
    g.childSrcIds = ids;
}

// The elements from `first` on become one outline element.
void mergeElements(Builder& b, int first, int pen, int ezdType, const QString& name, bool withFills)
{
    auto& elements = b.geometry.elements;
    const int n = int(elements.size()) - first;
    QList<FillParams> fills;
    QPainterPath path;
    for (int i = first; i < elements.size(); ++i) {
        const ImportGeometry::Element& e = elements.at(i);
        // Each local path is moved back into scene coordinates, since the elements have different
        // centres.
        path.addPath(e.localPath.translated(e.center));
        for (const FillParams& p : e.fills) {
            // Up to three distinct fills of the parts survive on the merged element if the caller
            // asks for it; otherwise they are dropped with the parts.
            if (withFills)
                appendDistinctFill(fills, p);
        }
    }
    // Without any path there is nothing to merge into, so the elements stay as they are.
    if (path.isEmpty())
        return;
    ImportGeometry::Element merged;
    merged.type = ImportGeometry::Element::Polyline;
    merged.ezdType = ezdType;
    merged.center = path.boundingRect().center();
    merged.localPath = path.translated(-merged.center);
    merged.localBounds = merged.localPath.boundingRect();
    merged.layerIndex = b.layerFor(pen);
    merged.layerName = b.geometry.layerNames.at(merged.layerIndex);
    merged.name = name;
    merged.fills = fills;
    // Keeping the first id leaves references to it valid and the list sorted, which the binary
    // search in hasSrcId needs.
    merged.srcId = elements.at(first).srcId;
    QSet<int> removed;
    for (int i = first + 1; i < elements.size(); ++i) {
        if (elements.at(i).srcId != 0)
            removed.insert(elements.at(i).srcId);
    }
    // The ids to remove were collected above, because this cut destroys the elements that hold
    // them.
    elements.resize(first + 1);
    elements[first] = merged;
    b.remapGroupRefs(removed, merged.srcId);
    // With first 4 and three elements, 5 and 6 are gone, so the call is noteRemoval(5, 2).
    b.noteRemoval(first + 1, n - 1);
    if (debug())
        qWarning("[EZD]   combine merged n=%d -> 1", n);
}

// The group on g's parent chain (g included) that is a hatch container, or -1.
int hatchOwnerFrom(const Builder& b, int g)
{
    const auto& groups = b.geometry.groups;
    // The step limit ends the walk even if damaged parent links form a circle.
    for (int steps = 0; g >= 0 && g < groups.size() && steps <= groups.size(); ++steps) {
        if (groups.at(g).isHatchGroup)
            return g;
        const int parent = groups.at(g).parent;
        if (parent == g)
            break;
        g = parent;
    }
    return -1;
}

int trailingFillOwner(const Builder& b, int g, const char** mode)
{
    // Tries four owners in turn: a hatch container around the group, a hatch container around the
    // text whose outline the group is, a neighbouring top-level group that holds that text, and
    // finally the group itself. g must be a valid index; mode names the choice for the debug
    // output.
    const auto& groups = b.geometry.groups;
    const auto& texts = b.geometry.texts;
    *mode = "hatch";
    int owner = hatchOwnerFrom(b, g);
    if (owner >= 0)
        return owner;
    const Group& group = groups.at(g);
    if (group.isTextOutline && group.textOwner >= 0 && group.textOwner < texts.size()) {
        owner = hatchOwnerFrom(b, texts.at(group.textOwner).containerGroup);
        if (owner >= 0)
            return owner;
    }
    *mode = "self";
    // Where the group has no start of its own, the lowest start among its direct child groups is
    // used.
    int f = group.firstElem;
    if (f < 0) {
        for (int c : group.childGroups) {
            if (validGroup(b, c) && groups.at(c).firstElem >= 0 && (f < 0 || groups.at(c).firstElem < f))
                f = groups.at(c).firstElem;
        }
    }
    // The bound spares the search through every text for a top-level group
    // that no outline can contain.
    if (f < 0 || validGroup(b, group.parent) || f >= b.outlineEndBound)
        return g;
    // The first text whose outline range contains that element.
    int t = -1;
    for (int i = 0; i < texts.size() && t < 0; ++i) {
        const auto& text = texts.at(i);
        if (text.outlineFirst >= 0 && text.outlineCount > 0 && f >= text.outlineFirst
            && f < text.outlineFirst + text.outlineCount)
            t = i;
    }
    if (t < 0)
        return g;
    // Looks for another top-level group that holds this text and whose elements end exactly where
    // this group begins. If it starts at 3 with two elements and this group starts at 5, the fill
    // belongs to it.
    for (int h = 0; h < groups.size(); ++h) {
        const Group& c = groups.at(h);
        if (h == g || validGroup(b, c.parent) || c.elemCount <= 0 || c.textCount <= 0)
            continue;
        if (t < c.firstText || t >= c.firstText + c.textCount || c.firstElem + c.elemCount != f
            || c.childSrcIds.isEmpty())
            continue;
        *mode = "combo";
        return h;
    }
    return g;
}

bool hasTrailingFillForm(const Fields& f)
{
    if (f.size() < kMinFillFields || f.size() > kMaxFillFields)
        return false;
    if (f.at(0).size() != 4 || f.at(1).size() != 4 || f.at(3).size() != 4 || f.at(5).size() != 8)
        return false;
    // The enable field must read between 0 and 1, which sorts out structs that merely have a
    // fitting field count.
    const double enable = asNumber(f, 1);
    return enable >= 0 && enable <= 1;
}

void readTrailingFill(Reader& r, Builder& b, int index, int depth, int& counter)
{
    if (r.remaining() < 8)
        return;
    const quint32 n = u32At(r);
    if (n < quint32(kMinFillFields) || n > quint32(kMaxFillFields))
        return;
    const qint64 before = r.pos;
    const Fields args = parseStruct(r);
    // -1 stands for no word left, a value that cannot equal the marker.
    const qint64 next = r.remaining() >= 4 ? qint64(u32At(r)) : -1;
    if (!hasTrailingFillForm(args) || !(next == kChildBlockMarker || isKnownObjectType(int(next)))) {
        // Not a fill record after all, so its bytes go back to whoever reads next.
        r.pos = before;
        return;
    }
    const QList<FillParams> fills = hatchFillsFromArgs(args, -1, true);
    // The cached lines have to be skipped even for a disabled fill, or the reader would stop in
    // the middle of the block.
    if (next == kChildBlockMarker)
        skipCachedFillLines(r, b, depth, counter);
    if (!hasActiveFill(fills)) {
        if (debug())
            qWarning("[EZD] group fill disabled: g%d n=%d pos=%d", index, int(args.size()), int(before));
        return;
    }
    // A hatch container is waiting for this group's fills. They are handed over through the probe
    // fields and not stored on the group, and the probe is switched off so that a later fill
    // cannot overwrite them.
    if (b.probeActive && index == b.probeGroup) {
        b.probeFound = true;
        b.probeResultGroup = index;
        b.probeFills = fills;
        b.probeActive = false;
        return;
    }
    const char* mode = "self";
    const int owner = trailingFillOwner(b, index, &mode);
    QList<FillParams>& target = b.geometry.groups[owner].fills;
    // An empty target takes the list as it is, including inactive entries between active ones;
    // merging would leave those out.
    if (target.isEmpty())
        target = fills;
    else
        mergeImportFills(target, fills);
    if (debug())
        qWarning("[EZD] group fill: g%d -> owner g%d (%s) pos=%d depth=%d n=%d", index, owner, mode, int(before),
                 depth, int(fills.size()));
}

void skipTrailingStruct(Reader& r)
{
    if (r.remaining() < 4)
        return;
    const quint32 u = u32At(r);
    // A known type number is the start of the next record, not a field count.
    if (isKnownObjectType(int(u)) || u < 1 || u > kMaxTrailingStructCount)
        return;
    const qint64 before = r.pos;
    parseStruct(r);
    // A struct that ends exactly with the stream needs no further proof.
    if (r.atEnd() && r.pos == r.size())
        return;
    // Otherwise the bytes behind it have to fit: a record start, or a count of 30 to 70 whose
    // first field is four bytes long and not negative. If neither is there, the struct is given
    // back.
    if (r.remaining() >= 12) {
        const quint32 next = u32At(r);
        if (recordStartAt(*r.data, r.pos))
            return;
        if (next >= 30 && next <= 70 && u32At(r, 4) == 4 && qint32(u32At(r, 8)) >= 0)
            return;
    }
    r.pos = before;
}

bool isFillBlockAt(const QByteArray& d, qint64 at)
{
    // Tests just two field counts, fewer than readTrailingFill accepts, because it runs on every
    // byte offset of a window. The caller keeps at least eight bytes behind `at`.
    const quint32 n = peekU32(d, at);
    if (n != 42 && n != 54)
        return false;
    const qint64 end = structEndWith(d, at, n);
    return end >= 0 && end + 4 <= d.size() && peekU32(d, end) == kChildBlockMarker;
}

// The vector file's fill block, searched when it does not follow at once.
void seekFillBlock(Reader& r, Builder& b)
{
    // A fitting count right here needs no search.
    if (r.remaining() >= 8) {
        const quint32 n = u32At(r);
        if (n >= quint32(kMinFillFields) && n <= quint32(kMaxFillFields))
            return;
    }
    const QByteArray& d = *r.data;
    const qint64 from = r.pos;
    const qint64 last = qMin(from + kFillBlockWindow, r.size() - 8);
    qint64 at = from;
    qint64 hit = -1;
    const bool cached = b.fillBlockScanFrom >= 0 && b.fillBlockScanFrom <= from && from <= b.fillBlockScanTo;
    // The earlier hit is still the first match from here on, so it is reused if it lies inside
    // this window; setting `at` to the end skips the search loop.
    if (cached && b.fillBlockScanHit >= from) {
        hit = b.fillBlockScanHit < last ? b.fillBlockScanHit : -1;
        at = last;
    } else if (cached) {
        // Continues where the last search ended. After a fruitless search from 1000 to 525288, a
        // window starting at 3000 tests from 525288 on.
        at = qMax(from, b.fillBlockScanTo);
    }
    for (; hit < 0 && at < last; ++at) {
        if (isFillBlockAt(d, at))
            hit = at;
    }
    b.fillBlockScanFrom = from;
    // After a hit just the bytes up to and including it are known, so a later window starting
    // behind it resumes there.
    b.fillBlockScanTo = hit >= 0 ? hit + 1 : qMax(last, from);
    b.fillBlockScanHit = hit;
    // Without a hit the reader has not moved.
    if (hit < 0)
        return;
    if (debug())
        qWarning("[EZD] fill block scanned: from %d to %d (count=%d)", int(from), int(hit), int(peekU32(d, hit)));
    r.pos = hit;
}

bool readVectorFile(Reader& r, Builder& b, int index, int pen, int depth, QString& messages, int& counter,
                    const SavedGroup& saved)
{
    const int first = int(b.geometry.elements.size());
    const bool hasChildren = r.remaining() >= 8 && u32At(r) >= 1 && u32At(r) <= kMaxVectorChildren
                             && recordStartAt(*r.data, r.pos + 4);
    if (debug())
        qWarning("[EZD] 0x50 at %d hasChildren=%d c0=%d t0=0x%X", int(r.pos), int(hasChildren), int(u32At(r)),
                 u32At(r, 4));
    // The group has to be left on failure too, since the caller returns this result directly.
    if (hasChildren && !parseChildren(r, b, depth, messages, counter)) {
        leaveGroup(b, saved);
        if (debug())
            qWarning("[EZD] 0x50 parseChildren FAILED");
        return false;
    }
    if (r.remaining() >= 4 && u32At(r) >= 1 && u32At(r) <= kMaxVectorTailFields)
        parseStruct(r);
    // Several outlines become one element under the group's name. Fills of the parts are not
    // carried over; the file's own fill goes to a group below.
    if (b.geometry.elements.size() - first > 1) {
        const QString name = b.geometry.groups.at(index).name;
        mergeElements(b, first, pen, kTypeVectorFile, name.isEmpty() ? QStringLiteral("矢量文件") : name, false);
    }
    seekFillBlock(r, b);
    if (r.remaining() >= 8 && u32At(r) >= quint32(kMinFillFields) && u32At(r) <= quint32(kMaxFillFields)) {
        const qint64 before = r.pos;
        const Fields args = parseStruct(r);
        const bool form = args.size() >= kMinFillFields && args.size() <= kMaxFillFields && r.remaining() >= 4
                          && u32At(r) == kChildBlockMarker;
        // Without the marker behind it the struct is no fill block. A hatch without a pen takes
        // the pen of the vector file.
        const QList<FillParams> fills = form ? hatchFillsFromArgs(args, pen, false) : QList<FillParams>();
        if (hasActiveFill(fills)) {
            // The nearest enclosing hatch container takes the fill, otherwise the vector file's
            // own group.
            int owner = hatchOwnerFrom(b, index);
            if (owner < 0)
                owner = index;
            mergeImportFills(b.geometry.groups[owner].fills, fills);
            skipCachedFillLines(r, b, depth, counter);
        } else {
            // Covers both a struct of another form and a block whose hatches are all off.
            r.pos = before;
        }
    }
    leaveGroup(b, saved);
    return true;
}

bool hasFillArgForm(const Fields& f)
{
    return f.size() >= 20 && f.size() <= 90 && f.at(0).size() == 4 && f.at(1).size() == 2;
}

} // namespace

bool recordStartAt(const QByteArray& data, qint64 at)
{
    if (at < 0 || at + 4 > data.size())
        return false;
    // A type number alone turns up easily in arbitrary bytes, so the header behind it must look
    // right as well.
    const int type = int(peekU32(data, at));
    return isKnownObjectType(type) && headerLooksValid(data, at + 4, type);
}

bool readGroup(Reader& r, Builder& b, const Fields& header, int pen, int type, int depth, QString& messages,
               int& counter)
{
    const int index = createGroup(r, b, header, pen, type, false);
    const SavedGroup saved = enterGroup(b, index);
    // readVectorFile leaves the group itself, on success and on failure.
    if (type == kTypeVectorFile)
        return readVectorFile(r, b, index, pen, depth, messages, counter, saved);
    if (debug() && depth <= 3)
        qWarning("[EZD] GROUP depth=%d pos=%d cnt=%d", depth, int(r.pos - 4), int(u32At(r)));
    const int elemBefore = int(b.geometry.elements.size());
    const int textBefore = int(b.geometry.texts.size());
    const bool ok = parseChildren(r, b, depth, messages, counter);
    if (debug() && depth < 3) {
        const qint64 next = r.remaining() >= 4 ? qint64(u32At(r)) : -1;
        const qint64 next2 = r.remaining() >= 8 ? qint64(u32At(r, 4)) : -1;
        qWarning("[EZD] GRPEND type=0x%X depth=%d pos=%d next=%d next2=%d known=%d hdr=%d", type, depth, int(r.pos),
                 int(next), int(next2), int(isKnownObjectType(int(next2))),
                 int(headerLooksValid(*r.data, r.pos + 8, int(next2))));
    }
    // The extra records are optional, so the result is not checked. They are read before the group
    // is left and thus become its children.
    if (ok && type == kTypeGroup)
        readCountedTrailing(r, b, depth, messages, counter);
    // Comes before the check of ok, so that a failed read does not leave this group current.
    leaveGroup(b, saved);
    b.lastGroup = index;
    if (!ok)
        return false;
    // repairChildIds rebuilds from these ranges, so they have to be set first.
    setRanges(b, index, elemBefore, textBefore, int(b.geometry.elements.size()), int(b.geometry.texts.size()));
    repairChildIds(b, index);
    if (type == kTypeCombined) {
        if (debug()) {
            QString ints;
            QString doubles;
            for (int i = 0; i < 8 && r.remaining() >= 4 * (i + 1); ++i)
                ints += QString::number(qint32(u32At(r, 4 * i))) + QLatin1Char(' ');
            for (int i = 0; i < 12 && r.remaining() >= 8 * (i + 1); ++i)
                doubles += QString::number(peekF64(*r.data, r.pos + 8 * i), 'g', 6) + QLatin1Char(' ');
            qWarning().noquote() << QStringLiteral("[EZD] combine tail ints: %1 | doubles: %2").arg(ints, doubles);
        }
        const int n = int(b.geometry.elements.size()) - elemBefore;
        if (n > 1) {
            if (debug())
                qWarning("[EZD]   combine at depth=%d n=%d", depth, n);
            const QString name = b.geometry.groups.at(index).name;
            // Unlike a vector file, a combined shape keeps the distinct fills of its parts.
            mergeElements(b, elemBefore, pen, kTypeCombined, name.isEmpty() ? QStringLiteral("组合") : name, true);
        }
        b.lastCombineFirst = elemBefore;
        // The size is read again because merging shortened the list.
        b.lastCombineCount = int(b.geometry.elements.size()) - elemBefore;
    }
    // Off while cached hatch lines are read, where the bytes behind a group belong to the
    // enclosing block.
    if (!b.groupFillsOff)
        readTrailingFill(r, b, index, depth, counter);
    skipTrailingStruct(r);
    return true;
}

bool readHatchContainer(Reader& r, Builder& b, const Fields& header, int pen, int depth, QString& messages,
                        int& counter)
{
    // Marked as a hatch group from the start, so that fills found while its children are read can
    // already find it through hatchOwnerFrom.
    const int index = createGroup(r, b, header, pen, kTypeHatch, true);
    b.lastGroup = index;
    const SavedGroup saved = enterGroup(b, index);
    if (debug() && depth <= 3)
        qWarning("[EZD] HATCHCHILD depth=%d cnt=%d pos=%d", depth, int(u32At(r)), int(r.pos));
    const int elemBefore = int(b.geometry.elements.size());
    const int textBefore = int(b.geometry.texts.size());
    if (!parseChildren(r, b, depth, messages, counter)) {
        leaveGroup(b, saved);
        return false;
    }
    // The count may also lie just behind the reader, already consumed, with the records starting
    // at the current position. Then it is read from the four bytes before.
    if (!readCountedTrailing(r, b, depth, messages, counter) && r.pos > 3 && r.remaining() >= 4) {
        const quint32 n = peekU32(*r.data, r.pos - 4);
        if (n >= 1 && n <= kMaxTrailingRecords && recordStartAt(*r.data, r.pos))
            readRecords(r, b, n, depth, messages, counter);
    }
    // Taken now, because the look-ahead below may read a sibling group whose elements must not
    // count as the container's.
    const int elemAfter = int(b.geometry.elements.size());
    const int textAfter = int(b.geometry.texts.size());
    // What follows is the container's sibling level.
    leaveGroup(b, saved);

    const qint64 argsAt = r.pos;
    Fields args = parseStruct(r);
    if (qEnvironmentVariableIsSet("EZD_FILLARGS")) {
        QString line;
        for (int i = 0; i < args.size(); ++i)
            line += QStringLiteral("%1[%2]:%3 ").arg(i).arg(args.at(i).size()).arg(asNumber(args, i), 0, 'g');
        qWarning().noquote() << QStringLiteral("[FILL] n=%1 %2").arg(args.size()).arg(line);
    }
    // No argument struct was stored: the bytes parsed as one are really the next record, so they
    // are given back. Anything else that does not fit stays consumed.
    if (!hasFillArgForm(args) && recordStartAt(*r.data, argsAt)) {
        args.clear();
        r.pos = argsAt;
    }
    QList<FillParams> fills = hatchFillsFromArgs(args, pen, false);
    bool assign = hasActiveFill(fills);
    // Runs when the container has no active fill of its own and is not itself part of a
    // look-ahead.
    if (!assign && !b.inLookAhead && r.remaining() >= 8) {
        const quint32 next = u32At(r);
        if ((next == kTypeGroup || next == kTypeCombined) && headerLooksValid(*r.data, r.pos + 4, int(next))) {
            // Look-ahead: does the following group carry this container's fills?
            ImportGeometry scratch;
            Builder sb(scratch);
            sb.probeActive = true;
            // The scratch model is empty, so the group about to be read gets index 0.
            sb.probeGroup = 0;
            sb.inLookAhead = true;
            // The trial run moves a copy of the reader and counts on a copy of the counter, so a
            // negative answer leaves no trace.
            Reader copy = r;
            QString ignored;
            int scratchCounter = counter;
            if (parseOneObject(copy, sb, depth + 1, ignored, scratchCounter) && sb.probeFound) {
                b.probeActive = true;
                b.probeFound = false;
                b.probeResultGroup = -1;
                // The real read repeats the trial on the model. createGroup will append the group
                // at this index, which is how readTrailingFill recognises it.
                b.probeGroup = int(b.geometry.groups.size());
                b.probeFills.clear();
                // The container has been left already, so this group is filed beside it, while its
                // fills go to the container.
                if (parseOneObject(r, b, depth + 1, messages, counter) && validGroup(b, b.probeResultGroup)
                    && hasActiveFill(b.probeFills)) {
                    fills = b.probeFills;
                    assign = true;
                }
                b.probeActive = false;
            }
        }
    }
    if (r.remaining() >= 4 && u32At(r) == kChildBlockMarker)
        skipCachedFillLines(r, b, depth, counter);
    if (assign) {
        const Group& g = b.geometry.groups.at(index);
        // A container inside a text outline hands its fills to the text, a nested text before an
        // ordinary one; otherwise it keeps them.
        if (b.nestedTextOwner >= 0 && b.nestedTextOwner < b.geometry.nestedTexts.size())
            mergeImportFills(b.geometry.nestedTexts[b.nestedTextOwner].fills, fills);
        else if (g.isTextOutline && b.textOwner >= 0 && b.textOwner < b.geometry.texts.size())
            mergeImportFills(b.geometry.texts[b.textOwner].fills, fills);
        else
            mergeImportFills(b.geometry.groups[index].fills, fills);
    }
    setRanges(b, index, elemBefore, textBefore, elemAfter, textAfter);
    // Set once more, because the children and the look-ahead group have changed it in the
    // meantime.
    b.lastGroup = index;
    return true;
}

bool readHatchBlock(Reader& r, Builder& b, QString& messages)
{
    const qint64 behindType = r.pos;
    if (debug())
        qWarning("[EZD] 0x2A block at %d curGroupFirst=%d", int(behindType), b.curGroupFirst);
    // Negative when no group start is recorded; then the block is skipped without being decoded.
    if (b.curGroupFirst >= 0) {
        const Fields args = parseStruct(r);
        if (args.size() >= kMinFillFields && args.size() <= kMaxFillFields && r.remaining() >= 4
            && u32At(r) == kChildBlockMarker) {
            const QList<FillParams> fills = hatchFillsFromArgs(args, -1, false);
            if (hasActiveFill(fills)) {
                if (b.curGroupValid()) {
                    // Replaces the group's fills, where the other readers merge.
                    b.geometry.groups[b.curGroup].fills = fills;
                } else {
                    auto& elements = b.geometry.elements;
                    // With no valid current group, the fills go to the single elements read since
                    // the recorded start.
                    for (int i = b.curGroupFirst; i < elements.size(); ++i)
                        Builder::prependFills(elements[i], fills);
                }
            }
            // Steps over the marker struct. The cached lines are not parsed; the reader jumps to
            // the next object start, or to the end if there is none.
            parseStruct(r);
            const qint64 resume = findNextObjectStart(*r.data, r.pos);
            if (resume >= 0)
                r.pos = resume;
            else
                r.toEnd();
            return true;
        }
        // Not the expected form, so the search below starts again right behind the type word.
        r.pos = behindType;
    }
    const qint64 resume = findNextObjectStart(*r.data, r.pos);
    // With no further object the block cannot be stepped over, and the caller gets a failure.
    if (resume < 1)
        return false;
    r.pos = resume;
    ++b.skippedObjects;
    appendMessage(messages, QStringLiteral("跳过了 0x2A 参数块（从偏移 %1 继续）").arg(resume));
    return true;
}

} // namespace Ezd
