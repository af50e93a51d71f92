#include "document/recordarray.h"

#include "document/markobject.h"
#include "document/markobjectfactory.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QThread>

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

// Calls work(run, begin, end) for each of the runCount(count) contiguous runs
// of [0, count), on several threads that each take the next run not yet
// taken, the calling thread among them; returns when all are done.
template<typename Work>
void inRuns(std::size_t count, Work work)
{
    const std::size_t runs = runCount(count);
    const std::size_t threads =
        std::min(runs, std::size_t(std::clamp(QThread::idealThreadCount(), 1, kMaxThreads)));
    std::atomic<std::size_t> next{0};
    const auto takeRuns = [&]() {
        for (std::size_t r = next++; r < runs; r = next++)
            work(r, count * r / runs, count * (r + 1) / runs);
    };
    std::vector<std::unique_ptr<QThread>> workers;
    for (std::size_t t = 1; t < threads; ++t) {
        workers.emplace_back(QThread::create(takeRuns));
        workers.back()->start();
    }
    takeRuns();
    for (const auto& worker : workers)
        worker->wait();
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

// One past the bracket that closes the object opening at p, or nullptr. Only
// finds the extent; the parser checks the content.
const char* objectEnd(const char* p, const char* end)
{
    int depth = 0;
    while (p < end) {
        switch (*p++) {
        case '"':
            for (;;) {
                if (p >= end)
                    return nullptr;
                const char c = *p++;
                if (c == '"')
                    break;
                if (c == '\\' && p++ >= end)
                    return nullptr;
            }
            break;
        case '{':
        case '[':
            if (++depth > kMaxDepth)
                return nullptr;
            break;
        case '}':
        case ']':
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

std::vector<QByteArray> writePieces(const std::vector<std::unique_ptr<MarkObject>>& objects)
{
    if (objects.empty())
        return {};
    std::vector<QByteArray> pieces(runCount(objects.size()));
    inRuns(objects.size(), [&objects, &pieces](std::size_t run, std::size_t from, std::size_t to) {
        QByteArray& piece = pieces[run];
        for (std::size_t i = from; i < to; ++i) {
            QJsonObject record;
            objects[i]->serialize(record);
            if (i != from)
                piece.append(',');
            piece.append(QJsonDocument(record).toJson(QJsonDocument::Compact));
        }
    });
    return pieces;
}

qint64 joinedSize(const std::vector<QByteArray>& pieces)
{
    qint64 size = 2 + qint64(pieces.empty() ? 0 : pieces.size() - 1); // brackets, commas
    for (const QByteArray& piece : pieces)
        size += piece.size();
    return size;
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
