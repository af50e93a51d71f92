#include "document/recordarray.h"

#include "document/compactjson.h"

#include "document/markobject.h"
#include "document/markobjectfactory.h"
#include "document/parallelruns.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <utility>

namespace {

// Records are handed to the threads in runs of about this many: enough to
// repay the hand-over, few enough that a thread the shared machine holds up
// leaves its part to the others instead of delaying the end.
constexpr std::size_t kRecordsPerRun = 64;
// Well below the JSON parser's own nesting limit, so that an element the
// parser takes alone is one it takes inside the array too.
constexpr int kMaxDepth = 512;
// Texts shorter than this are scanned for their record extents in one piece.
constexpr qsizetype kScanChunkBytes = 1 << 20;

std::size_t runCount(std::size_t count)
{
    return std::max<std::size_t>(1, (count + kRecordsPerRun - 1) / kRecordsPerRun);
}

// Calls work(run, begin, end) for each of the runCount(count) contiguous runs
// of [0, count) on several threads; returns when all are done.
template<typename Work>
void inRuns(std::size_t count, Work work)
{
    const std::size_t runs = runCount(count);
    ParallelRuns::forEachRun(runs, [&](std::size_t r) { work(r, count * r / runs, count * (r + 1) / runs); });
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ---- record extents -------------------------------------------------------------
// The text is cut into chunks scanned on several threads: a first pass sums
// up what each chunk does to the string and bracket state, so that a second
// knows the state each chunk starts in and finds the records' starts and ends.
// Here a backslash always escapes the byte after it. In valid text backslashes
// stand only in strings, so the quotes found are the parser's; a stray one
// elsewhere yields a separator this scan refuses or an element the parser
// refuses. No chunk starts just after a backslash, so no escape straddles two.

enum ByteClass : unsigned char { kPlain = 0, kQuote, kOpen, kClose, kEscape };

constexpr std::array<unsigned char, 256> makeByteClasses()
{
    std::array<unsigned char, 256> c{};
    c['"'] = kQuote;
    c['{'] = kOpen;
    c['['] = kOpen;
    c['}'] = kClose;
    c[']'] = kClose;
    c['\\'] = kEscape;
    return c;
}
constexpr std::array<unsigned char, 256> kByteClass = makeByteClasses();

unsigned char byteClass(char c)
{
    return kByteClass[static_cast<unsigned char>(c)];
}

// Past the plain bytes at p, eight at a time while eight remain.
const char* skipPlain(const char* p, const char* end)
{
    while (end - p >= 8
           && (byteClass(p[0]) | byteClass(p[1]) | byteClass(p[2]) | byteClass(p[3]) | byteClass(p[4])
               | byteClass(p[5]) | byteClass(p[6]) | byteClass(p[7]))
                  == 0)
        p += 8;
    while (p < end && byteClass(*p) == kPlain)
        ++p;
    return p;
}

// What a chunk does to the scan state, for either state it may start in.
struct ChunkEffect
{
    bool flipsQuoted = false;
    qint64 depthChangeFromOutside = 0; // the chunk starts outside a string
    qint64 depthChangeFromInside = 0;  // it starts inside one
};

ChunkEffect effectOf(const char* p, const char* end)
{
    ChunkEffect effect;
    bool flipped = false;
    while ((p = skipPlain(p, end)) < end) {
        switch (byteClass(*p++)) {
        case kQuote:
            flipped = !flipped;
            break;
        case kEscape:
            if (p < end)
                ++p;
            break;
        case kOpen:
            ++(flipped ? effect.depthChangeFromInside : effect.depthChangeFromOutside);
            break;
        case kClose:
            --(flipped ? effect.depthChangeFromInside : effect.depthChangeFromOutside);
            break;
        default:
            break;
        }
    }
    effect.flipsQuoted = flipped;
    return effect;
}

// What the second pass finds at the array's own level.
struct Mark
{
    enum Kind : char { ArrayOpen, RecordStart, RecordEnd, Comma, ArrayClose };
    qsizetype at; // RecordEnd: one past the closing bracket
    Kind kind;
};

// Depth 1 is inside the array, 2 inside a record. False where the bytes
// cannot belong to an array of objects.
bool markChunk(const char* begin, qsizetype from, qsizetype to, bool quoted, qint64 depth, std::vector<Mark>& marks)
{
    if (depth < 0 || depth > kMaxDepth + 1)
        return false;
    const char* p = begin + from;
    const char* const end = begin + to;
    while (p < end) {
        if (quoted) {
            while (p < end && *p != '"' && *p != '\\')
                ++p;
            if (p == end)
                break;
            if (*p++ == '\\') {
                if (p < end)
                    ++p;
            } else {
                quoted = false;
            }
            continue;
        }
        if (depth >= 2) {
            if ((p = skipPlain(p, end)) == end)
                break;
            switch (byteClass(*p++)) {
            case kQuote:
                quoted = true;
                break;
            case kEscape:
                if (p < end)
                    ++p;
                break;
            case kOpen:
                if (++depth > kMaxDepth + 1)
                    return false;
                break;
            case kClose:
                if (--depth == 1)
                    marks.push_back({p - begin, Mark::RecordEnd});
                break;
            default:
                break;
            }
            continue;
        }
        // Between the records and around the array every byte counts.
        const char c = *p++;
        if (isSpace(c))
            continue;
        const qsizetype at = p - 1 - begin;
        if (depth == 0 && c == '[') {
            depth = 1;
            marks.push_back({at, Mark::ArrayOpen});
        } else if (depth == 1 && c == '{') {
            depth = 2;
            marks.push_back({at, Mark::RecordStart});
        } else if (depth == 1 && c == ',') {
            marks.push_back({at, Mark::Comma});
        } else if (depth == 1 && c == ']') {
            depth = 0;
            marks.push_back({at, Mark::ArrayClose});
        } else {
            return false;
        }
    }
    return true;
}

// The records' extents from the marks in text order; false unless they
// spell one array of objects, separated by single commas.
bool spansFromMarks(const std::vector<Mark>& marks, std::vector<std::pair<qsizetype, qsizetype>>& spans)
{
    std::size_t i = 0;
    const auto next = [&](Mark::Kind kind) { return i < marks.size() && marks[i].kind == kind ? &marks[i++] : nullptr; };
    if (!next(Mark::ArrayOpen))
        return false;
    if (!next(Mark::ArrayClose)) {
        do {
            const Mark* start = next(Mark::RecordStart);
            const Mark* close = start ? next(Mark::RecordEnd) : nullptr;
            if (!close)
                return false;
            spans.emplace_back(start->at, close->at - start->at);
        } while (next(Mark::Comma));
        if (!next(Mark::ArrayClose))
            return false;
    }
    return i == marks.size();
}

} // namespace

namespace RecordArray {

bool recordSpans(const QByteArray& text, int chunks, std::vector<std::pair<qsizetype, qsizetype>>& spans)
{
    spans.clear();
    const qsizetype size = text.size();
    const char* const begin = text.constData();
    const std::size_t count = std::size_t(std::clamp<qsizetype>(chunks, 1, std::max<qsizetype>(size, 1)));
    std::vector<qsizetype> edges(count + 1, size);
    edges[0] = 0;
    for (std::size_t k = 1; k < count; ++k) {
        qsizetype edge = std::max(edges[k - 1], qsizetype(double(size) * double(k) / double(count)));
        while (edge > 0 && edge < size && begin[edge - 1] == '\\')
            ++edge;
        edges[k] = edge;
    }

    // The last chunk's effect would start no chunk: it is not computed, and a
    // text scanned in one piece is scanned once.
    std::vector<ChunkEffect> effects(count - 1);
    ParallelRuns::forEachRun(count - 1, [&](std::size_t k) { effects[k] = effectOf(begin + edges[k], begin + edges[k + 1]); });
    std::vector<bool> quotedAt(count, false);
    std::vector<qint64> depthAt(count, 0);
    for (std::size_t k = 1; k < count; ++k) {
        const ChunkEffect& e = effects[k - 1];
        quotedAt[k] = quotedAt[k - 1] != e.flipsQuoted;
        depthAt[k] = depthAt[k - 1] + (quotedAt[k - 1] ? e.depthChangeFromInside : e.depthChangeFromOutside);
    }

    std::vector<std::vector<Mark>> marks(count);
    std::atomic<bool> refused{false};
    ParallelRuns::forEachRun(count, [&](std::size_t k) {
        if (!markChunk(begin, edges[k], edges[k + 1], quotedAt[k], depthAt[k], marks[k]))
            refused.store(true);
    });
    if (refused.load())
        return false;
    std::vector<Mark> all = std::move(marks.front());
    for (std::size_t k = 1; k < count; ++k)
        all.insert(all.end(), marks[k].begin(), marks[k].end());
    if (!spansFromMarks(all, spans)) {
        spans.clear();
        return false;
    }
    return true;
}

} // namespace RecordArray

namespace {

// Makes and fills the object of each record; the records without a class
// are noted per run, so that joined in run order they are in file order.
class Maker
{
public:
    Maker(std::size_t count, const RecordArray::Filled& filled)
        : m_unmade(runCount(count))
        , m_filled(filled)
    {
    }

    void make(std::size_t run, std::size_t index, const QJsonObject& record, std::unique_ptr<MarkObject>& object)
    {
        const int type = record.value(QLatin1String("type")).toInt(0);
        {
            // The factory and the classes' first-use set-up are not made for
            // several threads at once.
            const QMutexLocker lock(&m_factoryMutex);
            object = MarkObjectFactory::create(MarkObjectType(type));
        }
        if (object) {
            object->deserialize(record);
            if (m_filled)
                m_filled(index, *object);
        } else
            m_unmade[run].push_back({type, record.value(QLatin1String("id")).toString()});
    }

    void take(std::vector<RecordArray::Unmade>& unmade)
    {
        for (std::vector<RecordArray::Unmade>& run : m_unmade)
            unmade.insert(unmade.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    }

private:
    QMutex m_factoryMutex;
    std::vector<std::vector<RecordArray::Unmade>> m_unmade;
    const RecordArray::Filled& m_filled;
};

} // namespace

namespace RecordArray {

qint64 write(const std::vector<std::unique_ptr<MarkObject>>& objects, const Sink& sink)
{
    const std::size_t count = objects.size();
    if (count == 0)
        return sink("[]", 2) ? 2 : -1;
    const std::size_t runs = runCount(count);
    // Guarded by mutex; a piece is never empty once made (it holds at least
    // its leading bracket or comma), so empty means not made yet.
    std::vector<std::string> pieces(runs);
    QMutex mutex;
    QWaitCondition madeOne;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    const auto convert = [&](std::size_t run) {
        std::string piece;
        const std::size_t from = count * run / runs;
        const std::size_t to = count * (run + 1) / runs;
        for (std::size_t i = from; i < to; ++i) {
            QJsonObject record;
            objects[i]->serialize(record);
            piece.push_back(i == 0 ? '[' : ',');
            CompactJson::append(piece, record);
        }
        if (run + 1 == runs)
            piece.push_back(']');
        const QMutexLocker lock(&mutex);
        pieces[run] = std::move(piece);
        madeOne.wakeAll();
    };
    const auto takeRuns = [&]() {
        for (std::size_t r = next++; r < runs && !stop.load(); r = next++)
            convert(r);
    };
    const ParallelRuns::Helpers helpers(ParallelRuns::threadsFor(runs) - 1, takeRuns);

    // The calling thread hands the pieces on in order as they are done,
    // converting runs of its own while the next piece is still being made,
    // so the writing overlaps the conversion.
    qint64 written = 0;
    for (std::size_t run = 0; run < runs;) {
        std::string piece;
        {
            const QMutexLocker lock(&mutex);
            piece = std::exchange(pieces[run], std::string());
        }
        if (piece.empty()) {
            const std::size_t own = next++;
            if (own < runs) {
                convert(own);
                continue;
            }
            const QMutexLocker lock(&mutex);
            while (pieces[run].empty())
                madeOne.wait(&mutex);
            piece = std::exchange(pieces[run], std::string());
        }
        if (!sink(piece.data(), qint64(piece.size()))) {
            stop.store(true);
            return -1;
        }
        written += qint64(piece.size());
        ++run;
    }
    return written;
}

bool readObjects(const QByteArray& text, std::vector<std::unique_ptr<MarkObject>>& objects,
                 std::vector<Unmade>& unmade, const Filled& filled)
{
    objects.clear();
    unmade.clear();
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    const qsizetype chunks = std::min<qsizetype>(text.size() / kScanChunkBytes + 1, QThread::idealThreadCount());
    if (!recordSpans(text, int(chunks), spans))
        return false;
    objects.resize(spans.size());
    Maker maker(spans.size(), filled);
    std::atomic<bool> failed{false};
    inRuns(spans.size(), [&](std::size_t run, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && !failed.load(std::memory_order_relaxed); ++i) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(
                QByteArray::fromRawData(text.constData() + spans[i].first, spans[i].second), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                failed.store(true);
                return;
            }
            maker.make(run, i, document.object(), objects[i]);
        }
    });
    if (failed.load()) {
        objects.clear();
        return false;
    }
    maker.take(unmade);
    return true;
}

void makeObjects(std::vector<QJsonObject>& records, std::vector<std::unique_ptr<MarkObject>>& objects,
                 std::vector<Unmade>& unmade, const Filled& filled)
{
    objects.clear();
    objects.resize(records.size());
    Maker maker(records.size(), filled);
    inRuns(records.size(), [&](std::size_t run, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            maker.make(run, i, records[i], objects[i]);
            records[i] = QJsonObject(); // freed on the thread that used it
        }
    });
    records.clear();
    maker.take(unmade);
}

} // namespace RecordArray
