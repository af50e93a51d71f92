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

// Finds where an element ends while its text is still arriving: the scan
// stops at the end of what has arrived and goes on from there with more.
// Only finds the extent; the parser checks the content.
class ElementScan
{
public:
    enum Result { Closed, NeedMore, TooDeep };

    // The element opens with the bracket at begin + at.
    void start(qsizetype at)
    {
        m_pos = at;
        m_depth = 0;
        m_inString = false;
        m_escaped = false;
    }
    // One past the closing bracket once Closed.
    qsizetype pos() const { return m_pos; }

    Result advance(const char* begin, const char* end)
    {
        const char* p = begin + m_pos;
        while (p < end) {
            const char c = *p++;
            if (m_inString) {
                if (m_escaped)
                    m_escaped = false;
                else if (c == '\\')
                    m_escaped = true;
                else if (c == '"')
                    m_inString = false;
                continue;
            }
            switch (c) {
            case '"':
                m_inString = true;
                break;
            case '{':
            case '[':
                if (++m_depth > kMaxDepth)
                    return TooDeep;
                break;
            case '}':
            case ']':
                if (--m_depth == 0) {
                    m_pos = p - begin;
                    return Closed;
                }
                break;
            default:
                break;
            }
        }
        m_pos = p - begin;
        return NeedMore;
    }

private:
    qsizetype m_pos = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};

// The factory and the classes' first-use set-up are not made for several
// threads at once.
QMutex& factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

// The object a record describes, filled from it; null, with unmade filled
// in, when this build has no class for its type.
std::unique_ptr<MarkObject> makeObject(const QJsonObject& record, RecordArray::Unmade& unmade)
{
    const int type = record.value(QLatin1String("type")).toInt(0);
    std::unique_ptr<MarkObject> object;
    {
        const QMutexLocker lock(&factoryMutex());
        object = MarkObjectFactory::create(MarkObjectType(type));
    }
    if (object)
        object->deserialize(record);
    else
        unmade = {type, record.value(QLatin1String("id")).toString()};
    return object;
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
        RecordArray::Unmade without;
        object = makeObject(record, without);
        if (!object)
            m_unmade[run].push_back(std::move(without));
    }

    void take(std::vector<RecordArray::Unmade>& unmade)
    {
        for (std::vector<RecordArray::Unmade>& run : m_unmade)
            unmade.insert(unmade.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    }

private:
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

// ---- reading while the text arrives ----

// What one thread made of the records it took, with their places in the file.
struct Made
{
    std::size_t index = 0;
    std::unique_ptr<MarkObject> object;
    Unmade unmade; // when object is null
};

struct Reader::State
{
    explicit State(const QByteArray& text)
        : text(text)
    {
    }

    void wakeIfRun()
    {
        if (spans.size() - taken >= kRecordsPerRun)
            more.wakeOne();
    }
    void end(bool bad)
    {
        const QMutexLocker lock(&mutex);
        if (bad)
            failed.store(true);
        ended = true;
        more.wakeAll();
    }
    void work()
    {
        std::vector<Made>& mine = made[nextSlot++];
        std::vector<std::pair<qsizetype, qsizetype>> run;
        std::size_t from = 0;
        for (;;) {
            {
                QMutexLocker lock(&mutex);
                while (!failed.load() && !ended && spans.size() - taken < kRecordsPerRun)
                    more.wait(&mutex);
                if (failed.load() || taken == spans.size())
                    return;
                from = taken;
                taken = std::min(spans.size(), taken + kRecordsPerRun);
                run.assign(spans.begin() + qsizetype(from), spans.begin() + qsizetype(taken));
            }
            for (std::size_t k = 0; k < run.size(); ++k) {
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(
                    QByteArray::fromRawData(text.constData() + run[k].first, run[k].second), &error);
                if (error.error != QJsonParseError::NoError || !document.isObject()) {
                    end(true);
                    return;
                }
                Made entry;
                entry.index = from + k;
                entry.object = makeObject(document.object(), entry.unmade);
                mine.push_back(std::move(entry));
            }
        }
    }

    const QByteArray& text;
    // The splitter's, on the thread the bytes arrive on.
    enum Stage { Open, First, Element, InElement, Next, Closed, Bad };
    Stage stage = Open;
    qsizetype scan = 0;
    ElementScan element;
    // Shared with the threads that parse.
    QMutex mutex;
    QWaitCondition more;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    std::size_t taken = 0;
    bool ended = false;
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> nextSlot{0};
    std::vector<std::vector<Made>> made;
    std::unique_ptr<Helpers> helpers; // last: joined first
};

Reader::Reader(const QByteArray& text)
    : d(std::make_unique<State>(text))
{
    // A thread for every quarter MiB, so that a small file is read on the
    // calling thread alone.
    const std::size_t helpers = std::min<std::size_t>(std::size_t(text.size()) >> 18,
                                                      threadsFor(std::size_t(kMaxThreads)) - 1);
    d->made.resize(helpers + 1);
    d->helpers = std::make_unique<Helpers>(helpers, [state = d.get()] { state->work(); });
}

Reader::~Reader()
{
    d->end(true);
    d->helpers.reset();
}

void Reader::arrived(qsizetype bytes)
{
    State& s = *d;
    const char* const begin = s.text.constData();
    const char* const end = begin + bytes;
    for (;;) {
        const char* p = s.stage == State::InElement ? begin + s.scan : skipSpace(begin + s.scan, end);
        s.scan = p - begin;
        if (s.stage == State::Bad || (p == end && s.stage != State::InElement))
            return;
        switch (s.stage) {
        case State::Open:
            if (*p != '[') {
                s.stage = State::Bad;
                break;
            }
            s.scan += 1;
            s.stage = State::First;
            break;
        case State::First:
            s.stage = *p == ']' ? State::Next : State::Element;
            break;
        case State::Element:
            if (*p != '{') {
                s.stage = State::Bad;
                break;
            }
            s.element.start(s.scan);
            s.stage = State::InElement;
            break;
        case State::InElement:
            switch (s.element.advance(begin, end)) {
            case ElementScan::NeedMore:
                return;
            case ElementScan::TooDeep:
                s.stage = State::Bad;
                break;
            case ElementScan::Closed: {
                const QMutexLocker lock(&s.mutex);
                s.spans.emplace_back(s.scan, s.element.pos() - s.scan);
                s.wakeIfRun();
                s.scan = s.element.pos();
                s.stage = State::Next;
                break;
            }
            }
            break;
        case State::Next:
            s.scan += 1;
            s.stage = *p == ']' ? State::Closed : *p == ',' ? State::Element : State::Bad;
            break;
        case State::Closed:
            s.stage = State::Bad; // text after the array
            break;
        case State::Bad:
            return;
        }
    }
}

bool Reader::finish(std::vector<std::unique_ptr<MarkObject>>& objects, std::vector<Unmade>& unmade)
{
    objects.clear();
    unmade.clear();
    State& s = *d;
    s.end(s.stage != State::Closed);
    s.work();
    s.helpers.reset();
    if (s.failed.load())
        return false;
    objects.resize(s.spans.size());
    std::vector<Made*> without;
    for (std::vector<Made>& mine : s.made) {
        for (Made& entry : mine) {
            if (entry.object)
                objects[entry.index] = std::move(entry.object);
            else
                without.push_back(&entry);
        }
    }
    std::sort(without.begin(), without.end(), [](const Made* a, const Made* b) { return a->index < b->index; });
    for (Made* entry : without)
        unmade.push_back(std::move(entry->unmade));
    s.made.clear();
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
