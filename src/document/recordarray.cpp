#include "document/recordarray.h"

#include "document/compactjson.h"

#include "document/markobject.h"
#include "document/markobjectfactory.h"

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
constexpr int kMaxThreads = 16;
// Well below the JSON parser's own nesting limit, so that an element the
// parser takes alone is one it takes inside the array too.
constexpr int kMaxDepth = 512;

std::size_t runCount(std::size_t count)
{
    return std::max<std::size_t>(1, (count + kRecordsPerRun - 1) / kRecordsPerRun);
}

// Threads that each run the same function, started at construction and
// joined at destruction; the calling thread is not among them.
class Helpers
{
public:
    template<typename Work>
    Helpers(std::size_t count, const Work& work)
    {
        for (std::size_t t = 0; t < count; ++t) {
            m_threads.emplace_back(QThread::create(work));
            m_threads.back()->start();
        }
    }
    ~Helpers()
    {
        for (const auto& thread : m_threads)
            thread->wait();
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

private:
    std::vector<std::unique_ptr<QThread>> m_threads;
};

// How many threads, the calling one among them, share the runs.
std::size_t threadsFor(std::size_t runs)
{
    return std::min(runs, std::size_t(std::clamp(QThread::idealThreadCount(), 1, kMaxThreads)));
}

// Calls work(run, begin, end) for each of the runCount(count) contiguous runs
// of [0, count), on several threads that each take the next run not yet
// taken, the calling thread among them; returns when all are done.
template<typename Work>
void inRuns(std::size_t count, Work work)
{
    const std::size_t runs = runCount(count);
    std::atomic<std::size_t> next{0};
    const auto takeRuns = [&]() {
        for (std::size_t r = next++; r < runs; r = next++)
            work(r, count * r / runs, count * (r + 1) / runs);
    };
    const Helpers helpers(threadsFor(runs) - 1, takeRuns);
    takeRuns();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// What the extent scan must look at: 1 a quote, 2 an opening bracket, 3 a
// closing one; everything else (mostly the digits of paths) is skipped.
constexpr std::array<unsigned char, 256> makeByteClasses()
{
    std::array<unsigned char, 256> c{};
    c['"'] = 1;
    c['{'] = 2;
    c['['] = 2;
    c['}'] = 3;
    c[']'] = 3;
    return c;
}
constexpr std::array<unsigned char, 256> kByteClass = makeByteClasses();

unsigned char byteClass(char c)
{
    return kByteClass[static_cast<unsigned char>(c)];
}

// One past the bracket that closes the object opening at p, or nullptr. Only
// finds the extent; the parser checks the content. The scan runs alone
// before the records are shared out, so it skips plain bytes eight at a time.
const char* objectEnd(const char* p, const char* end)
{
    int depth = 0;
    while (p < end) {
        while (end - p >= 8
               && (byteClass(p[0]) | byteClass(p[1]) | byteClass(p[2]) | byteClass(p[3]) | byteClass(p[4])
                   | byteClass(p[5]) | byteClass(p[6]) | byteClass(p[7]))
                      == 0)
            p += 8;
        if (p >= end)
            break;
        switch (byteClass(*p++)) {
        case 1:
            for (;;) {
                while (p < end && *p != '"' && *p != '\\')
                    ++p;
                if (p >= end)
                    return nullptr;
                if (*p++ == '"')
                    break;
                if (p++ >= end) // the escaped character
                    return nullptr;
            }
            break;
        case 2:
            if (++depth > kMaxDepth)
                return nullptr;
            break;
        case 3:
            if (--depth == 0)
                return p;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

// Where each element of the array starts and how long it is; false unless
// the text is an array whose elements all look like objects.
bool split(const QByteArray& text, std::vector<std::pair<qsizetype, qsizetype>>& spans)
{
    const char* const begin = text.constData();
    const char* const end = begin + text.size();
    const char* p = skipSpace(begin, end);
    if (p == end || *p++ != '[')
        return false;
    p = skipSpace(p, end);
    if (p < end && *p == ']')
        return skipSpace(p + 1, end) == end;
    for (;;) {
        if (p == end || *p != '{')
            return false;
        const char* const close = objectEnd(p, end);
        if (!close)
            return false;
        spans.emplace_back(p - begin, close - p);
        p = skipSpace(close, end);
        if (p == end)
            return false;
        const char c = *p++;
        if (c == ']')
            return skipSpace(p, end) == end;
        if (c != ',')
            return false;
        p = skipSpace(p, end);
    }
}

// Makes and fills the object of each record; the records without a class
// are noted per run, so that joined in run order they are in file order.
class Maker
{
public:
    explicit Maker(std::size_t count)
        : m_unmade(runCount(count))
    {
    }

    void make(std::size_t run, const QJsonObject& record, std::unique_ptr<MarkObject>& object)
    {
        const int type = record.value(QLatin1String("type")).toInt(0);
        {
            // The factory and the classes' first-use set-up are not made for
            // several threads at once.
            const QMutexLocker lock(&m_factoryMutex);
            object = MarkObjectFactory::create(MarkObjectType(type));
        }
        if (object)
            object->deserialize(record);
        else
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
};

} // namespace

namespace RecordArray {

qint64 write(const std::vector<std::unique_ptr<MarkObject>>& objects, const Sink& sink)
{
    const std::size_t count = objects.size();
    if (count == 0)
        return sink("[]", 2) ? 2 : -1;
    const std::size_t runs = runCount(count);
    std::vector<std::string> pieces(runs);
    std::vector<bool> ready(runs, false); // guarded by mutex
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
        ready[run] = true;
        madeOne.wakeAll();
    };
    const auto takeRuns = [&]() {
        for (std::size_t r = next++; r < runs && !stop.load(); r = next++)
            convert(r);
    };
    const Helpers helpers(threadsFor(runs) - 1, takeRuns);

    // The calling thread hands the pieces on in order as they are done,
    // converting runs of its own while the next piece is still being made,
    // so the writing overlaps the conversion.
    qint64 written = 0;
    for (std::size_t run = 0; run < runs;) {
        std::string piece;
        {
            const QMutexLocker lock(&mutex);
            if (ready[run])
                piece = std::move(pieces[run]);
        }
        if (piece.empty()) {
            const std::size_t own = next++;
            if (own < runs) {
                convert(own);
                continue;
            }
            const QMutexLocker lock(&mutex);
            while (!ready[run])
                madeOne.wait(&mutex);
            piece = std::move(pieces[run]);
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
                 std::vector<Unmade>& unmade)
{
    objects.clear();
    unmade.clear();
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    if (!split(text, spans))
        return false;
    objects.resize(spans.size());
    Maker maker(spans.size());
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
            maker.make(run, document.object(), objects[i]);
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
                 std::vector<Unmade>& unmade)
{
    objects.clear();
    objects.resize(records.size());
    Maker maker(records.size());
    inRuns(records.size(), [&](std::size_t run, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            maker.make(run, records[i], objects[i]);
            records[i] = QJsonObject(); // freed on the thread that used it
        }
    });
    records.clear();
    maker.take(unmade);
}

} // namespace RecordArray
