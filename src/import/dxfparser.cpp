#include "import/dxfparser.h"

#include "import/dxfparserentities.h"
#include "import/readerfile.h"
#include "import/readerpaths.h"
#include "platform/gbkcodec.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace DxfEntities;

namespace {

// Millimetres per drawing unit by the value of "$INSUNITS" (index = code);
// 0 and unknown codes mean millimetres.
constexpr double kUnitFactors[] = {1,         25.4, 304.8,  1609344, 1,     10,    1000, 1000000,
                                   0.0000254, 0.0254, 914.4, 0.0000001, 0.000001, 0.001, 100};
// "$INSUNITS" takes its value from a code-70 pair among the next pairs.
constexpr int kUnitValueReach = 9;

struct Reader
{
    const QList<GroupPair>* pairs = nullptr;
    int index = 0;

    bool atEnd() const { return index >= pairs->size(); }
    const GroupPair& current() const { return pairs->at(index); }
    bool at(int code, QLatin1String value) const
    {
        return !atEnd() && current().code == code && current().value() == value;
    }
    const GroupPair& next() { return pairs->at(index++); }
    // Up to the next code 0; the index of the first pair passed.
    int skipToNextEntity()
    {
        const int begin = index;
        while (!atEnd() && current().code != 0)
            ++index;
        return begin;
    }
};

struct RawEntity
{
    QStringView type;
    QList<GroupPair> pairs;
    int layerIndex = 0;
};

QList<GroupPair> readUntilNextEntity(Reader& r)
{
    const int begin = r.skipToNextEntity();
    return QList<GroupPair>(r.pairs->cbegin() + begin, r.pairs->cbegin() + r.index);
}

// A decimal code line as a drawing writes it ("0", "  10"); anything else is
// left to toInt.
bool plainCode(QStringView line, int* code)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && line[i] == u' ')
        ++i;
    constexpr qsizetype kMaxDigits = 6;
    int v = 0;
    const qsizetype first = i;
    while (i < n && i - first < kMaxDigits && line[i] >= u'0' && line[i] <= u'9')
        v = v * 10 + (line[i++].unicode() - u'0');
    if (i == first || i != n)
        return false;
    *code = v;
    return true;
}

// The first CR or LF at or after pos, or size. Lines are short: eight
// characters looked at at once mostly find the end in the first look.
Q_ALWAYS_INLINE qsizetype lineEnd(const char16_t* data, qsizetype pos, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; pos + 8 <= size; pos += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chars, lf), _mm_cmpeq_epi16(chars, cr)));
        if (ends != 0)
            return pos + qCountTrailingZeroBits(uint(ends)) / 2;
    }
#endif
    while (pos < size && data[pos] != u'\n' && data[pos] != u'\r')
        ++pos;
    return pos;
}

// The line feeds of the text: room for its pairs taken once (a file whose
// lines end in CR alone grows the room as it goes).
qsizetype lineFeeds(const QString& text)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype n = 0;
    qsizetype pos = 0;
#if defined(__SSE2__)
    // Eight counters of 16 bits, each a match taking one off, emptied before
    // they could wrap.
    const __m128i lf = _mm_set1_epi16(u'\n');
    while (pos + 8 <= size) {
        __m128i counts = _mm_setzero_si128();
        const qsizetype stop = std::min<qsizetype>(size - 7, pos + 8 * 0x7fff);
        for (; pos < stop; pos += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
            counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(chars, lf));
        }
        alignas(16) quint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
        for (quint16 c : lanes)
            n += c;
    }
#endif
    for (; pos < size; ++pos)
        n += data[pos] == u'\n';
    return n;
}

// Lines taken two at a time; a pair whose code line is no 32-bit integer is
// dropped without resynchronising. A line ends at CR LF, CR or LF. Walked
// in place: a list of every line of a large file would cost far more than
// the file, and so would a copy with the line ends made one.
struct PairCursor
{
    explicit PairCursor(const QString& text, qsizetype from = 0)
        : all(text)
        , data(all.utf16())
        , size(all.size())
        , pos(from)
    {
    }

    bool nextLine(QStringView* line)
    {
        if (pos > size)
            return false;
        const qsizetype end = lineEnd(data, pos, size);
        *line = all.sliced(pos, end - pos);
        pos = end + 1;
        if (end < size && data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n')
            ++pos;
        return true;
    }
    bool next(GroupPair* pair)
    {
        QStringView codeLine, valueLine;
        while (nextLine(&codeLine) && nextLine(&valueLine)) {
            int code = 0;
            if (!plainCode(codeLine, &code) && !toInt(codeLine, &code))
                continue;
            *pair = GroupPair(code, valueLine);
            return true;
        }
        return false;
    }

    QStringView all;
    const char16_t* data;
    qsizetype size;
    qsizetype pos;
};

// Records that belong to the entity before them.
bool continuesEntity(QStringView type)
{
    return type == QLatin1String("VERTEX") || type == QLatin1String("SEQEND") || type == QLatin1String("ATTRIB");
}

// The first ENTITIES section's body: where it begins in the pair list (a
// small file's pairs are all listed) or, for a large file, in the text,
// read from there as its entities are built (-1 for none); and the records
// in it that may start an entity of their own, room for the elements taken
// once.
struct EntitiesBody
{
    qsizetype listPos = -1;
    qsizetype textPos = -1;
    qsizetype records = 0;
};

// From this size of text on, the entities' pairs are never listed whole:
// their list would cost more than the text. Below it they are, and read
// once.
constexpr qsizetype kStreamedEntitiesChars = qsizetype(1) << 21;

// The pairs of the file (for a large file but those of the first ENTITIES
// section's body; an "$INSUNITS" there is kept with the pairs after it),
// written into room made ahead, not appended one by one.
QList<GroupPair> readPairs(const QString& text, EntitiesBody* body)
{
    const bool stream = text.size() >= kStreamedEntitiesChars;
    const qsizetype allPairs = lineFeeds(text) / 2 + 16;
    QList<GroupPair> pairs;
    // A large file's room grows as it is written: only the written part is
    // touched.
    pairs.resize(stream ? std::min<qsizetype>(allPairs, 1 << 16) : allPairs);
    GroupPair* out = pairs.data();
    qsizetype count = 0;
    PairCursor cursor(text);
    GroupPair p;
    bool inEntities = false;
    int unitsReach = 0;
    while (cursor.next(&p)) {
        if (inEntities) {
            if (p.code == 0) {
                if (p.value() == QLatin1String("ENDSEC"))
                    inEntities = false;
                else if (!continuesEntity(p.value()))
                    ++body->records;
            }
            if (stream) {
                if (p.code == 9 && p.value() == QLatin1String("$INSUNITS"))
                    unitsReach = kUnitValueReach + 1;
                if (inEntities && unitsReach == 0)
                    continue;
                if (unitsReach > 0)
                    --unitsReach;
            }
        }
        if (count == pairs.size()) {
            pairs.resize(count + count / 2);
            out = pairs.data();
        }
        out[count++] = p;
        if (body->listPos < 0 && body->textPos < 0 && p.code == 2 && p.value() == QLatin1String("ENTITIES")
            && count >= 2 && out[count - 2].code == 0 && out[count - 2].value() == QLatin1String("SECTION")) {
            (stream ? body->textPos : body->listPos) = stream ? cursor.pos : count;
            inEntities = true;
        }
    }
    pairs.resize(count);
    return pairs;
}

double unitFactor(const QList<GroupPair>& pairs)
{
    for (int i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs.at(i).code != 9 || pairs.at(i).value() != QLatin1String("$INSUNITS"))
            continue;
        for (int j = i + 1; j < pairs.size() && j <= i + kUnitValueReach; ++j) {
            if (pairs.at(j).code == 70) {
                const int code = getInt({pairs.at(j)}, 70, 0);
                return code >= 0 && code < int(std::size(kUnitFactors)) ? kUnitFactors[code] : 1.0;
            }
        }
        return 1.0;
    }
    return 1.0;
}

// The index of the first pair of the body of the first section of that name,
// or -1.
int findSection(const QList<GroupPair>& pairs, QLatin1String name)
{
    Reader r{&pairs, 0};
    while (!r.atEnd()) {
        if (!r.at(0, QLatin1String("SECTION"))) {
            r.next();
            continue;
        }
        r.next();
        if (!r.atEnd() && r.current().code == 2 && r.next().value() == name)
            return r.index;
    }
    return -1;
}

// The VERTEX and SEQEND records after a POLYLINE join it, behind markers.
void completePolyline(Reader& r, QList<GroupPair>& pairs)
{
    while (r.at(0, QLatin1String("VERTEX"))) {
        r.next();
        pairs.append({100, u"VERTEX"});
        const int begin = r.skipToNextEntity();
        pairs.append(r.pairs->cbegin() + begin, r.pairs->cbegin() + r.index);
    }
    if (r.at(0, QLatin1String("SEQEND"))) {
        r.next();
        r.skipToNextEntity();
        pairs.append({100, u"SEQEND"});
    }
}

Entity readEntity(Reader& r)
{
    Entity e;
    e.first = r.next().value();
    e.second = readUntilNextEntity(r);
    if (e.first == QLatin1String("POLYLINE"))
        completePolyline(r, e.second);
    return e;
}

BlockMap readBlocks(const QList<GroupPair>& pairs)
{
    BlockMap blocks;
    const int begin = findSection(pairs, QLatin1String("BLOCKS"));
    if (begin < 0)
        return blocks;
    Reader r{&pairs, begin};
    while (!r.atEnd()) {
        if (r.current().code != 0) {
            r.next();
        } else if (r.at(0, QLatin1String("ENDSEC"))) {
            break;
        } else if (r.at(0, QLatin1String("BLOCK"))) {
            r.next();
            const QList<GroupPair> own = readUntilNextEntity(r);
            BlockDef def;
            def.basePoint = QPointF(getReal(own, 10, 0), getReal(own, 20, 0));
            const QStringView name = getString(own, 2, QStringView());
            while (!r.atEnd() && r.current().code == 0 && !r.at(0, QLatin1String("ENDBLK"))
                   && !r.at(0, QLatin1String("ENDSEC")))
                def.entities.append(readEntity(r));
            // A paper-space layout's block is never part of the model.
            if (!name.isEmpty() && !name.startsWith(QLatin1String("*Paper_Space"), Qt::CaseInsensitive))
                blocks.insert(name, def);
            if (r.at(0, QLatin1String("ENDBLK"))) {
                r.next();
                r.skipToNextEntity();
            }
        } else {
            r.next();
            r.skipToNextEntity();
        }
    }
    return blocks;
}

// The STYLE records of the TABLES section. Width factors and slants a text
// could not be drawn with are the plain style's.
TextStyleMap readTextStyles(const QList<GroupPair>& pairs)
{
    constexpr double kMinWidthFactor = 0.01;
    constexpr double kMaxWidthFactor = 100;
    constexpr double kMaxObliqueDeg = 85;
    TextStyleMap styles;
    const int begin = findSection(pairs, QLatin1String("TABLES"));
    if (begin < 0)
        return styles;
    Reader r{&pairs, begin};
    while (!r.atEnd() && !r.at(0, QLatin1String("ENDSEC"))) {
        if (!r.at(0, QLatin1String("STYLE"))) {
            r.next();
            continue;
        }
        r.next();
        const QList<GroupPair> own = readUntilNextEntity(r);
        TextStyle style;
        const double width = getReal(own, 41, 1);
        style.widthFactor = width >= kMinWidthFactor ? std::min(width, kMaxWidthFactor) : 1.0;
        style.obliqueDeg = std::clamp(getReal(own, 50, 0), -kMaxObliqueDeg, kMaxObliqueDeg);
        const QStringView name = getString(own, 2, QStringView());
        if (!name.isEmpty())
            styles.insert(name.toString().toUpper(), style);
    }
    return styles;
}

// Each model-space entity of the first ENTITIES section handed to `visit`
// as it is read, none kept: a list of them all would cost more than their
// elements. A large file's are read from the text in runs of pairs, each
// ending before a record that starts an entity of its own; a small file's
// from its list. Layers are numbered in order of
// first appearance, every entity type counted. False when `visit` stopped
// the reading.
template<typename Visit>
bool forEachEntity(const QString& text, const QList<GroupPair>& pairs, const EntitiesBody& body,
                   QStringList* layerNames, Visit&& visit)
{
    if (body.textPos < 0 && body.listPos < 0)
        return true;
    constexpr qsizetype kRunPairs = 1 << 14;
    PairCursor cursor(text, std::max<qsizetype>(body.textPos, 0));
    QHash<QStringView, int> layers;
    QList<GroupPair> run;
    if (body.textPos >= 0)
        run.reserve(kRunPairs + 1);
    GroupPair held;
    bool holding = false;
    // A small file's entities are read from its list in one run.
    bool ended = body.textPos < 0;
    RawEntity raw;
    const auto readRun = [&](Reader& r) {
        while (!r.atEnd()) {
            if (r.current().code != 0) {
                r.next();
                continue;
            }
            if (r.at(0, QLatin1String("ENDSEC")))
                break;
            Entity e = readEntity(r);
            // Paper space (67 = 1) holds the sheet's frame and title block,
            // not the part; a reference's attributes go with it.
            if (getInt(e.second, 67, 0) == 1) {
                if (e.first == QLatin1String("INSERT")) {
                    while (r.at(0, QLatin1String("ATTRIB")) || r.at(0, QLatin1String("SEQEND")))
                        readEntity(r);
                }
                continue;
            }
            raw.type = e.first;
            raw.pairs = std::move(e.second);
            const QStringView layer = getString(raw.pairs, 8, u"0");
            const auto it = layers.constFind(layer);
            if (it == layers.constEnd()) {
                raw.layerIndex = int(layers.size());
                layers.insert(layer, raw.layerIndex);
                layerNames->append(layer.toString());
            } else {
                raw.layerIndex = *it;
            }
            if (!visit(std::as_const(raw)))
                return false;
        }
        return true;
    };
    if (body.listPos >= 0) {
        Reader r{&pairs, int(body.listPos)};
        return readRun(r);
    }
    while (!ended) {
        run.resize(0);
        if (holding)
            run.append(held);
        holding = false;
        GroupPair p;
        while (true) {
            if (!cursor.next(&p)) {
                ended = true;
                break;
            }
            if (p.code == 0 && p.value() == QLatin1String("ENDSEC")) {
                run.append(p);
                ended = true;
                break;
            }
            if (run.size() >= kRunPairs && p.code == 0 && !continuesEntity(p.value())) {
                held = p;
                holding = true;
                break;
            }
            run.append(p);
        }
        Reader r{&run, 0};
        if (!readRun(r))
            return false;
    }
    return true;
}

// What a drawing holds beyond what its elements show: the corner faces
// whose fill is left out and the kinds of entity not drawn, references
// followed into their blocks (each block looked at once).
struct Tally
{
    qint64 cornerFaces = 0;
    QList<QStringView> undrawnKinds; // in order of first appearance

    void add(const Tally& other, qint64 copies)
    {
        cornerFaces += other.cornerFaces * copies;
        for (QStringView kind : other.undrawnKinds)
            note(kind);
    }
    void note(QStringView kind)
    {
        if (!undrawnKinds.contains(kind))
            undrawnKinds.append(kind);
    }
};

class TallyWalk
{
public:
    explicit TallyWalk(const BlockMap& blocks)
        : m_blocks(blocks)
    {
    }

    void add(QStringView type, const QList<GroupPair>& pairs, Tally* into)
    {
        if (isCornerFace(type)) {
            ++into->cornerFaces;
        } else if (type == QLatin1String("INSERT") || type == QLatin1String("DIMENSION")) {
            // An array reference draws its block once per cell.
            const bool insert = type == QLatin1String("INSERT");
            const qint64 copies = insert ? qint64(std::max(1, getInt(pairs, 70, 1))) * std::max(1, getInt(pairs, 71, 1))
                                         : 1;
            into->add(block(getString(pairs, 2, QStringView())), copies);
        } else if (const QStringView kind = type.trimmed();
                   !kind.isEmpty() && !drawsKind(kind) && !partOfAnother(kind)) {
            // A known kind misspelt by blanks is a damaged record, not a
            // kind this reader lacks.
            into->note(kind);
        }
    }

private:
    // Records that belong to an entity before them, or to a block's
    // definition, and are no drawing of their own.
    static bool partOfAnother(QStringView type)
    {
        return type == QLatin1String("SEQEND") || type == QLatin1String("VERTEX") || type == QLatin1String("ATTDEF");
    }

    Tally block(QStringView name)
    {
        if (const auto done = m_done.constFind(name); done != m_done.constEnd())
            return *done;
        const auto it = m_blocks.constFind(name);
        if (it == m_blocks.constEnd() || m_open.contains(name))
            return {};
        // A block that refers to itself adds nothing more at the repeat.
        m_open.append(name);
        Tally t;
        for (const Entity& e : it->entities)
            add(e.first, e.second, &t);
        m_open.removeLast();
        m_done.insert(name, t);
        return t;
    }

    const BlockMap& m_blocks;
    QHash<QStringView, Tally> m_done;
    QList<QStringView> m_open;
};

// Each glyph of the lines mapped once, straight to where the transform of
// its line (and `after`) puts it, into one path.
QPainterPath placedGlyphs(const TextLines& text, const QList<QTransform>& toLines, const QTransform& after)
{
    QPainterPath out;
    out.reserve(int(std::min<qint64>(text.elementCount, std::numeric_limits<int>::max())));
    for (int i = 0; i < text.lines.size(); ++i) {
        const QTransform line = toLines.at(i) * after;
        for (const ReaderPaths::LaidOutText::Glyph& g : text.lines.at(i).glyphs)
            out.addPath((QTransform::fromTranslate(g.at.x(), g.at.y()) * line).map(g.outline));
    }
    return out;
}

// A text's element made straight from its laid-out glyphs, where copies of
// copies would cost as much again each. Where the placement keeps the axes
// the box comes from the glyphs' own boxes; a turned text has its outline
// measured.
bool placeText(const TextLines& text, const QTransform& toScene, ImportGeometry::Element* e, QRectF* sceneBounds)
{
    QList<QTransform> toLines;
    toLines.reserve(text.lines.size());
    ReaderPaths::BoundsUnion glyphBounds;
    bool keepsAxes = true;
    for (int i = 0; i < text.lines.size(); ++i) {
        const QTransform t = text.lineTransform(i) * toScene;
        toLines.append(t);
        if (text.lines.at(i).glyphs.isEmpty())
            continue;
        keepsAxes = keepsAxes && (t.type() <= QTransform::TxScale || (t.m11() == 0 && t.m22() == 0));
        glyphBounds.add(t.mapRect(text.lines.at(i).bounds));
    }
    if (keepsAxes) {
        *sceneBounds = glyphBounds.rect();
        if (!ReaderPaths::isFinite(*sceneBounds))
            return false;
        e->center = sceneBounds->center();
        e->localPath = placedGlyphs(text, toLines, QTransform::fromTranslate(-e->center.x(), -e->center.y()));
    } else {
        const QPainterPath scenePath = placedGlyphs(text, toLines, QTransform());
        *sceneBounds = scenePath.boundingRect();
        if (!ReaderPaths::isFinite(*sceneBounds))
            return false;
        e->center = sceneBounds->center();
        e->localPath = scenePath.translated(-e->center);
    }
    e->localBounds = sceneBounds->translated(-e->center);
    return true;
}

// Drawings before this version store their texts in the code page the
// header names; from it on they are UTF-8.
constexpr QByteArrayView kFirstUtf8Version = "AC1021";

// The value of a header variable, read from the bytes before the header's
// end: the keyword's line, a group-code line, then the value line.
QByteArray headerValue(QByteArrayView header, QByteArrayView name)
{
    qsizetype at = header.indexOf(name);
    while (at >= 0) {
        const qsizetype end = at + name.size();
        const bool alone = end == header.size() || header.at(end) == '\r' || header.at(end) == '\n'
                           || header.at(end) == ' ';
        if (alone)
            break;
        at = header.indexOf(name, end);
    }
    if (at < 0)
        return {};
    qsizetype pos = at + name.size();
    QByteArrayView lines[2];
    for (int i = -1; i < 2; ++i) {
        qsizetype end = pos;
        while (end < header.size() && header.at(end) != '\n' && header.at(end) != '\r')
            ++end;
        if (i >= 0)
            lines[i] = header.sliced(pos, end - pos);
        if (end < header.size() && header.at(end) == '\r' && end + 1 < header.size() && header.at(end + 1) == '\n')
            ++end;
        pos = std::min(end + 1, header.size());
    }
    return lines[1].trimmed().toByteArray();
}

// A code page's converter, by the label the header writes: Windows pages
// ("ANSI_936"), DOS pages ("DOS850", the East Asian ones "DOS936" and the
// like the same double-byte pages), and the names of pages some programs
// write ("GB2312", "BIG5"). An empty name for a label not known here.
struct PageDecoder
{
    QByteArray name;
    bool doubleByte = false;
};

PageDecoder codePageDecoder(const QByteArray& label)
{
    const QByteArray p = label.toUpper();
    const auto number = [&p](const char* prefix) {
        return p.startsWith(prefix) ? p.mid(qstrlen(prefix)) : QByteArray();
    };
    QByteArray n = number("ANSI_");
    const QByteArray dos = number("DOS");
    if (n.isEmpty())
        n = dos;
    if (n == "932")
        return {"Shift_JIS", true};
    if (n == "936" || p == "GB2312" || p == "GBK")
        return {"GBK", true};
    if (n == "949" || p == "KSC5601")
        return {"windows-949", true};
    if (n == "950" || p == "BIG5")
        return {"Big5", true};
    if (n == "1361" || p == "JOHAB")
        return {"johab", true};
    bool ok = false;
    const int page = n.toInt(&ok);
    if (ok && !dos.isEmpty())
        return {"IBM" + dos, false};
    if (ok && (page == 874 || (page >= 1250 && page <= 1258)))
        return {"windows-" + n, false};
    const QByteArray iso = number("ISO8859");
    if (iso.size() >= 2 && (iso.at(0) == '-' || iso.at(0) == '_') && iso.mid(1).toInt(&ok) > 0 && ok)
        return {"ISO-8859-" + iso.mid(1), false};
    if (p == "MAC-ROMAN")
        return {"macintosh", false};
    return {};
}

// What the header says of the text's encoding.
struct EncodingLabels
{
    bool utf8Version = false; // R2007 or later: UTF-8 whatever the page
    QByteArray page;          // "$DWGCODEPAGE" in upper case; empty when none
};

EncodingLabels encodingLabels(const QByteArray& bytes)
{
    const QByteArrayView all(bytes);
    const qsizetype headerEnd = all.indexOf(QByteArrayView("ENDSEC"));
    const QByteArrayView header = headerEnd < 0 ? all : all.first(headerEnd);
    EncodingLabels labels;
    const QByteArray version = headerValue(header, "$ACADVER");
    labels.utf8Version
        = version.size() == kFirstUtf8Version.size() && version.startsWith("AC") && version >= kFirstUtf8Version;
    labels.page = headerValue(header, "$DWGCODEPAGE").toUpper();
    return labels;
}

// The page most drawings are labelled with, whatever they hold: some writers
// put UTF-8 under it.
constexpr QByteArrayView kDefaultPage = "ANSI_1252";

// UTF-8 with each byte that is none replaced by U+FFFD; their number in
// *badBytes. A U+FFFD the file itself holds is no bad byte.
QString utf8Replacing(QByteArrayView bytes, qsizetype* badBytes)
{
    QStringDecoder toUnicode(QStringDecoder::Utf8);
    QString text = toUnicode.decode(bytes);
    *badBytes = 0;
    if (!toUnicode.hasError())
        return text;
    qsizetype held = 0;
    for (qsizetype at = bytes.indexOf("\xEF\xBF\xBD"); at >= 0; at = bytes.indexOf("\xEF\xBF\xBD", at + 3))
        ++held;
    *badBytes = text.count(QChar(QChar::ReplacementCharacter)) - held;
    return text;
}

// The bytes in a page's converter, each byte or sequence the page does not
// hold replaced by U+FFFD and counted in *badBytes; a null string when this
// machine has no converter for the page.
QString decodeWithPage(const PageDecoder& page, const QByteArray& bytes, qsizetype* badBytes)
{
    *badBytes = 0;
    QStringDecoder probe(page.name.constData(), QStringConverter::Flag::Stateless);
    if (!probe.isValid()) {
        // GBK by the platform's road where Qt's converter lacks it.
        if (page.name != "GBK" || !GbkCodec::isAvailable())
            return {};
        QString text = GbkCodec::decode(bytes);
        *badBytes = text.count(QChar(QChar::ReplacementCharacter));
        return text;
    }
    if (!page.doubleByte) {
        // One character per byte, the page's table taken once; the lower
        // half is ASCII in every page (the converters of the DOS pages swap
        // some control characters).
        char16_t table[256];
        bool bad[256] = {};
        for (int b = 0; b < 256; ++b) {
            table[b] = char16_t(b);
            if (b < 0x80)
                continue;
            QStringDecoder one(page.name.constData(), QStringConverter::Flag::Stateless);
            const char c = char(b);
            const QString ch = one.decode(QByteArrayView(&c, 1));
            bad[b] = one.hasError() || ch.size() != 1 || ch.at(0) == QChar::ReplacementCharacter
                     || ch.at(0) == QChar(0x1a);
            table[b] = bad[b] ? char16_t(QChar::ReplacementCharacter) : ch.at(0).unicode();
        }
        QString text(bytes.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
        qsizetype count = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            out[i] = table[in[i]];
            count += bad[in[i]];
        }
        *badBytes = count;
        return text;
    }
    // The converter marks a sequence it cannot read with U+FFFD or with the
    // substitute control (U+001A); a lead byte cut off at the end stays
    // pending unless a line end follows it.
    QString text = probe.decode(bytes + '\n');
    text.chop(1);
    const qsizetype held = bytes.count('\x1a');
    const qsizetype substitutes = text.count(QChar(0x1a)) - held;
    *badBytes = text.count(QChar(QChar::ReplacementCharacter)) + std::max<qsizetype>(0, substitutes);
    if (held == 0 && substitutes > 0)
        text.replace(QChar(0x1a), QChar(QChar::ReplacementCharacter));
    return text;
}

// The refusal of a drawing that gave no element, naming the kinds of
// entity it holds that the reader does not draw.
QString nothingDrawnText(qsizetype entities, int fills, const QList<QStringView>& undrawnKinds)
{
    if (undrawnKinds.isEmpty())
        return QStringLiteral("DXF 文件中无可导入的几何（共 %1 个实体，%2 个填充被忽略）").arg(entities).arg(fills);
    QStringList kinds;
    for (QStringView kind : undrawnKinds)
        kinds.append(kind.toString());
    return QCoreApplication::translate("DxfParser",
                                       "DXF 文件中无可导入的几何（共 %1 个实体，%2 个填充被忽略），不支持的实体类型：%3")
        .arg(entities)
        .arg(fills)
        .arg(kinds.join(QStringLiteral(", ")));
}

QString tooManyPoints()
{
    return QStringLiteral("DXF 文件的图形点数超过上限（%1 个），无法导入").arg(kMaxDrawingPoints);
}

} // namespace

QString DxfParser::decode(const QByteArray& bytes, Decoding* how)
{
    Decoding seen;
    const auto done = qScopeGuard([&] {
        if (how)
            *how = seen;
    });
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return utf8Replacing(QByteArrayView(bytes).sliced(3), &seen.badBytes);
    const EncodingLabels labels = encodingLabels(bytes);
    if (labels.utf8Version)
        return utf8Replacing(bytes, &seen.badBytes);
    // The encoding is the file's, not each text's: a page's bytes are often
    // valid UTF-8 by chance (a GBK "停止" is), so only a drawing under the
    // default label (or none, or one not known here) may be UTF-8, and
    // only when all of it is.
    const bool plainLabel = labels.page.isEmpty() || labels.page == kDefaultPage || labels.page == "ASCII";
    const PageDecoder decoder = codePageDecoder(plainLabel ? QByteArray(kDefaultPage.toByteArray()) : labels.page);
    if (plainLabel) {
        qsizetype notUtf8 = 0;
        QString text = utf8Replacing(bytes, &notUtf8);
        if (notUtf8 == 0)
            return text;
    }
    if (!decoder.name.isEmpty()) {
        qsizetype bad = 0;
        QString byPage = decodeWithPage(decoder, bytes, &bad);
        if (!byPage.isNull()) {
            seen.badBytes = bad;
            if (bad > 0)
                seen.page = QString::fromLatin1(plainLabel ? kDefaultPage : QByteArrayView(labels.page));
            return byPage;
        }
    }
    // A page not known here, or with no converter on this machine: read as
    // an unlabelled file, and said so where the label mattered.
    qsizetype notUtf8 = 0;
    QString text = utf8Replacing(bytes, &notUtf8);
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        seen.unknownPage = QString::fromLatin1(labels.page);
        seen.readAs = notUtf8 == 0 ? QStringLiteral("UTF-8") : QStringLiteral("Latin-1");
    }
    return notUtf8 == 0 ? text : QString::fromLatin1(bytes);
}

QStringList DxfParser::Decoding::warnings() const
{
    QStringList out;
    if (!unknownPage.isEmpty())
        out << QCoreApplication::translate("DxfParser", "DXF 文件的代码页 %1 无法识别，其中的非 ASCII 文字按 %2 读取，可能不正确")
                   .arg(unknownPage, readAs);
    if (badBytes > 0 && page.isEmpty())
        out << QCoreApplication::translate("DxfParser", "DXF 文件中有 %1 个字节不是有效的 UTF-8，已各自替换为“�”")
                   .arg(badBytes);
    else if (badBytes > 0)
        out << QCoreApplication::translate("DxfParser",
                                           "DXF 文件中有 %1 处字节不是代码页 %2 中的字符，已各自替换为“�”")
                   .arg(badBytes)
                   .arg(page);
    return out;
}


namespace {

// The drawing read from its text, which is let go of (where the caller gave
// it up) before the combined outline is made: the two need not be held at
// once.
ReaderResult parseText(QString text)
{
    ReaderResult result;
    ImportGeometry g;
    ReaderPaths::BoundsUnion bounds;
    {
        EntitiesBody entitiesBody;
        const QList<GroupPair> pairs = readPairs(text, &entitiesBody);
        if (pairs.isEmpty()) {
            result.error = QStringLiteral("DXF 内容为空");
            return result;
        }
        const double factor = unitFactor(pairs);
        const BlockMap blocks = readBlocks(pairs);
        const TextStyleMap styles = readTextStyles(pairs);
        g.elements.reserve(entitiesBody.records);

        ReaderPaths::PointBudget budget(kMaxDrawingPoints);
        const ReaderPaths::TextOutlineReuse reuse;
        int pointsLeftOut = 0;
        int zeroLines = 0;
        qsizetype entityCount = 0;
        QTransform toScene = ReaderPaths::flipY();
        if (std::abs(factor - 1) > 1e-9)
            toScene = QTransform::fromScale(factor, factor) * toScene;
        Tally tally;
        TallyWalk walk(blocks);
        const auto visit = [&](const RawEntity& raw) {
            ++entityCount;
            walk.add(raw.type, raw.pairs, &tally);
            if (ReaderFile::cancelled()) {
                result = ReaderResult{false, ReaderFile::cancelledText(), {}};
                return false;
            }
            // A hatch comes in as its boundaries; its fill is named in the warnings.
            if (raw.type == QLatin1String("HATCH"))
                ++g.fillCount;
            if (raw.type == QLatin1String("POINT")) {
                ++pointsLeftOut;
                return true;
            }
            if (raw.type == QLatin1String("INSERT"))
                ++g.blockCount;
            const bool text = isText(raw.type);
            ImportGeometry::Element e;
            QPainterPath scenePath;
            QRectF sceneBounds;
            bool drawn = false;
            if (text) {
                TextLines lines;
                if (!layOutText(raw.type, raw.pairs, budget, &lines, styles)) {
                    result.error = tooManyPoints();
                    return false;
                }
                drawn = lines.elementCount > 0;
                if (drawn && !placeText(lines, toScene, &e, &sceneBounds))
                    return true;
            } else {
                const QPainterPath local = buildLocalPath(raw.type, raw.pairs, blocks, 0, budget, styles);
                // An insert's expansion stops where the reading was given up on.
                if (ReaderFile::cancelled()) {
                    result = ReaderResult{false, ReaderFile::cancelledText(), {}};
                    return false;
                }
                if (budget.exceeded()) {
                    result.error = tooManyPoints();
                    return false;
                }
                drawn = !local.isEmpty();
                if (drawn) {
                    scenePath = toScene.map(local);
                    sceneBounds = scenePath.boundingRect();
                    if (!ReaderPaths::isFinite(sceneBounds))
                        return true;
                    e = ReaderPaths::centredElement(scenePath, sceneBounds);
                }
            }
            if (!drawn) {
                // A dot some writers leave: its two ends one point.
                if (raw.type == QLatin1String("LINE"))
                    ++zeroLines;
                // Without a GUI application a text has no outline; counted all
                // the same, so that a caller learns the file's texts are missing.
                if (text && !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                    ++g.textCount;
                return true;
            }
            const bool circle = raw.type == QLatin1String("CIRCLE");
            e.type = circle ? ImportGeometry::Element::Circle : ImportGeometry::Element::Polyline;
            e.layerIndex = raw.layerIndex;
            e.layerName = g.layerNames.at(raw.layerIndex);
            if (circle)
                ++g.circleCount;
            else if (raw.type == QLatin1String("ARC"))
                ++g.arcCount;
            else if (text)
                ++g.textCount;
            else
                ++g.polylineCount;
            g.elements.append(std::move(e));
            bounds.add(sceneBounds);
            return true;
        };
        if (!forEachEntity(text, pairs, entitiesBody, &g.layerNames, visit))
            return result;
        if (entityCount == 0) {
            result.error = QStringLiteral("DXF 文件不含 ENTITIES 段或段内无实体");
            return result;
        }
        if (g.elements.isEmpty()) {
            result.error = nothingDrawnText(entityCount, g.fillCount, tally.undrawnKinds);
            return result;
        }
        if (g.fillCount > 0)
            g.warnings << QStringLiteral("%1 个填充只导入了边界轮廓，填充图案未导入").arg(g.fillCount);
        if (tally.cornerFaces > 0)
            g.warnings << QCoreApplication::translate("DxfParser",
                                                      "%1 个实心区域（SOLID、TRACE、3DFACE）只导入了轮廓，填充未导入")
                              .arg(tally.cornerFaces);
        if (pointsLeftOut > 0)
            g.warnings << QStringLiteral("%1 个点（POINT）无轮廓，未导入").arg(pointsLeftOut);
        if (zeroLines > 0)
            g.warnings << QCoreApplication::translate("DxfParser", "%1 条长度为零的直线（LINE）无轮廓，未导入").arg(zeroLines);
    }
    // The pairs, blocks and texts' views into it are gone with the scope.
    text = QString();
    // One after another, not united: a union would close or erase open
    // centre lines and takes long on large drawings. Each outline is its
    // element moved back, in one reused path (a moved copy of each would be
    // made and freed again; filled by addPath, its points, start and closure
    // are the copy's), where keeping each scene outline would cost as much
    // as the elements' own, and the room for all is taken at once.
    qint64 total = 0;
    for (const ImportGeometry::Element& e : std::as_const(g.elements))
        total += e.localPath.elementCount();
    g.combinedPath.reserve(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
    QPainterPath moved;
    for (const ImportGeometry::Element& e : std::as_const(g.elements)) {
        moved.clear();
        moved.addPath(e.localPath);
        moved.translate(e.center);
        g.combinedPath.addPath(moved);
    }
    g.bounds = bounds.rect();
    g.format = QStringLiteral("DXF");
    result.geometry = std::move(g);
    result.ok = true;
    return result;
}

} // namespace

ReaderResult DxfParser::parseContent(const QString& text)
{
    return parseText(text);
}

ReaderResult DxfParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    Decoding how;
    QString text = decode(bytes, &how);
    bytes.clear();
    result = parseText(std::move(text));
    if (result.ok)
        result.geometry.warnings << how.warnings();
    return result;
}
