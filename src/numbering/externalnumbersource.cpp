/*
 * Turns lines from an outside device or file into numbering values. LineBuffer cuts raw bytes into
 * lines; ExternalLineSource draws lines through the subclass's readLine into m_queued, where
 * peeking looks at them and nextValue takes them. Recent rounds stay in m_rounds so that stepBack
 * can return their lines, while reading and rewind save and restore queue, rounds and device
 * position together. A start attempt, a stop, a non-empty round, a step back and a rewind each
 * raise m_mark.
 */
#include "numbering/externalnumbersource.h"

#include "numbering/numberingformat.h"

#include <algorithm>

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr int kMinTimeoutMs = 100;
constexpr int kMaxTimeoutMs = 30000;
constexpr int kMinSliceMs = 20;
constexpr int kMaxSliceMs = 200;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

void LineBuffer::append(const QByteArray& bytes)
{
    qsizetype from = 0;
    // The rest of an overlong line is skipped up to its line feed, or its tail would pass for a
    // line of its own.
    if (m_dropping) {
        const qsizetype end = bytes.indexOf(kLineFeed);
        if (end < 0)
            return;
        m_dropping = false;
        from = end + 1;
    }
    m_bytes.append(bytes.constData() + from, bytes.size() - from);
    // A partial line may still lose its carriage return, hence the one byte.
    if (!m_bytes.contains(kLineFeed) && m_bytes.size() > kMaxLineBytes + 1) {
        // No line feed is in the buffer here, so only the overlong line is lost.
        m_bytes.clear();
        m_dropping = true;
        // Kept apart from m_dropping, which lasts until the line ends: take clears this flag when
        // it reports, so one long line gives one error however many pieces it arrives in.
        m_overflow = true;
    }
}

LineBuffer::Take LineBuffer::take(QString* line, QString* error)
{
    const auto tooLong = [error] {
        setError(error, QStringLiteral("数据行过长（超过 %1 字节）").arg(kMaxLineBytes));
        return Take::TooLong;
    };
    if (m_overflow) {
        m_overflow = false;
        return tooLong();
    }
    const qsizetype end = m_bytes.indexOf(kLineFeed);
    if (end < 0)
        return Take::Nothing;
    QByteArray raw = m_bytes.left(end);
    // Removed before the length check, so an overlong line is gone once reported and the next call
    // goes on behind it.
    m_bytes.remove(0, end + 1);
    if (raw.endsWith(kCarriageReturn))
        raw.chop(1);
    if (raw.size() > kMaxLineBytes)
        return tooLong();
    if (line)
        *line = QString::fromUtf8(raw);
    return Take::Line;
}

void LineBuffer::clear()
{
    m_bytes.clear();
    m_dropping = false;
    m_overflow = false;
}

ExternalLineSource::ExternalLineSource(QObject* parent)
    : INumberSource(parent)
{
}

bool ExternalLineSource::start(QString* error)
{
    if (state() == State::Running)
        return true;
    // After a lost device the queue holds lines that were read but never
    // marked; they stay ahead of what the reopened device sends. A stopped
    // source starts empty (stop emptied it).
    if (currentState == State::Stopped)
        clearQueue();
    QString reason;
    // Raised before the outcome is known, as a failed doOpen may also have changed the device
    // position.
    ++m_mark;
    if (doOpen(&reason)) {
        setState(State::Running, QString());
        return true;
    }
    setState(State::Error, reason);
    setError(error, reason);
    return false;
}

void ExternalLineSource::stop()
{
    ++m_mark;
    doClose();
    clearQueue();
    setState(State::Stopped, QString());
}

void ExternalLineSource::clearQueue()
{
    // Queue and rounds go together: a round left over would let stepBack put lines of an earlier
    // run before the new ones.
    m_queued.clear();
    m_rounds.clear();
}

bool ExternalLineSource::fillQueue(int count, QString* error)
{
    // Reads only what is missing, so repeated peeks take nothing more from the device. With 2
    // lines queued and 5 wanted, a failure on the second read leaves 3 queued.
    while (m_queued.size() < count) {
        QString line;
        QString reason;
        if (!readLine(line, &reason)) {
            setError(error, reason.isEmpty() ? QStringLiteral("读取外部数据失败") : reason);
            return false;
        }
        m_queued.append(line);
    }
    return true;
}

NumberingResult ExternalLineSource::nextValue(const NumberingRequest& request)
{
    NumberingResult result;
    result.ok = true;
    if (state() != State::Running) {
        result.ok = false;
        result.error = QStringLiteral("数据源未运行");
        return result;
    }
    const int n = int(request.items.size());
    // Lines read before a failing one wait in the queue for the next round.
    if (!fillQueue(n, &result.error)) {
        result.ok = false;
        return result;
    }
    Round round;
    round.lines = m_queued.mid(0, n);
    m_queued.remove(0, n);
    result.texts.reserve(n);
    result.values.reserve(n);
    for (int i = 0; i < n; ++i) {
        qint64 value = 0;
        QString text;
        processLine(round.lines.at(i), request.items.at(i).config, request.roundValues, value, text);
        result.values.append(value);
        result.texts.append(text);
    }
    // An empty round is not kept, matching stepBack, which accepts an empty result without
    // touching m_rounds.
    if (n > 0) {
        ++m_mark;
        round.values = result.values;
        round.texts = result.texts;
        m_rounds.append(round);
        while (m_rounds.size() > kMaxKeptRounds)
            m_rounds.removeFirst();
    }
    return result;
}

bool ExternalLineSource::peekValue(QString* text, qint64* value, const NumberingConfig* config)
{
    if (!text)
        return false;
    // Peeking starts a source that is not running, while nextValue refuses one. The line peeked at
    // stays queued, so the next round gets the same one.
    if (state() != State::Running && !start(nullptr))
        return false;
    if (!fillQueue(1, nullptr))
        return false;
    const NumberingConfig defaults;
    qint64 v = 0;
    processLine(m_queued.constFirst(), config ? *config : defaults, {}, v, *text);
    if (value)
        *value = v;
    return true;
}

NumberingResult ExternalLineSource::peekValues(const NumberingRequest& request)
{
    NumberingResult result;
    const int n = int(request.items.size());
    // Too large a request is turned down before the source is started or read.
    if (n > kMaxQueuedLines)
        return result;
    if (state() != State::Running && !start(&result.error))
        return result;
    if (!fillQueue(n, &result.error))
        return result;
    result.texts.reserve(n);
    result.values.reserve(n);
    for (int i = 0; i < n; ++i) {
        qint64 value = 0;
        QString text;
        processLine(m_queued.at(i), request.items.at(i).config, request.roundValues, value, text);
        result.values.append(value);
        result.texts.append(text);
    }
    result.ok = true;
    return result;
}

bool ExternalLineSource::stepBack(const NumberingRequest& request, const NumberingResult& result)
{
    if (result.values.isEmpty())
        return true;
    if (m_rounds.isEmpty())
        return false;
    const Round& last = m_rounds.constLast();
    // Only the newest round can go back, and only when the result matches it exactly, so several
    // rounds must be undone from the last to the first.
    if (request.items.size() != last.lines.size() || result.values != last.values || result.texts != last.texts)
        return false;
    if (m_queued.size() + last.lines.size() > kMaxQueuedLines)
        return false;
    // The returned lines go in front: a round of A and B with C queued gives A, B, C. This must
    // precede removeLast, which destroys the round that last refers to.
    m_queued = last.lines + m_queued;
    m_rounds.removeLast();
    ++m_mark;
    return true;
}

ExternalLineSource::Reading ExternalLineSource::reading() const
{
    return {currentState, m_queued, m_rounds, devicePosition()};
}

void ExternalLineSource::rewind(const Reading& reading)
{
    // The mark moves on instead of returning to its earlier value, so the rewind itself shows as a
    // change. The device is neither opened nor closed here; only its position is set.
    ++m_mark;
    setDevicePosition(reading.device);
    m_queued = reading.queued;
    m_rounds = reading.rounds;
    setState(reading.state, QString());
}

void ExternalLineSource::processLine(const QString& line, const NumberingConfig& config,
                                     const QHash<QString, QVariant>& roundValues, qint64& value, QString& text)
{
    const QString trimmed = line.trimmed();
    value = 0;
    if (trimmed.isEmpty()) {
        text.clear();
        return;
    }
    // toLongLong alone would also take "+ 5" or "0x"-less oddities of the
    // locale; only an optional sign and decimal digits count as a number.
    const qsizetype digitsFrom = (trimmed.front() == u'+' || trimmed.front() == u'-') ? 1 : 0;
    const bool digitsOnly = trimmed.size() > digitsFrom
        && std::all_of(trimmed.cbegin() + digitsFrom, trimmed.cend(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const qint64 number = digitsOnly ? trimmed.toLongLong(&ok, 10) : 0;
    // Such lines pass unformatted with value 0: "A12", a lone sign, or digits beyond the range of
    // qint64 such as 9223372036854775808. In contrast " +007 " becomes the number 7 and is
    // formatted.
    if (!ok) {
        text = trimmed;
        return;
    }
    value = number;
    text = Numbering::formatText(config, number, roundValues);
}

QString ExternalLineSource::stringParam(const QJsonObject& params, const char* key, const QString& fallback)
{
    const QJsonValue v = params.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

qint64 ExternalLineSource::intParam(const QJsonObject& params, const char* key, qint64 fallback)
{
    const QJsonValue v = params.value(QLatin1String(key));
    // Nothing is rounded or parsed from text: 2.5 and "5" both give the fallback.
    return v.isDouble() ? v.toInteger(fallback) : fallback;
}

int ExternalLineSource::timeoutParam(const QJsonObject& params)
{
    // A missing value gives 3000, while 50 is raised to 100 and 60000 lowered to 30000.
    return int(std::clamp<qint64>(intParam(params, "timeoutMs", 3000), kMinTimeoutMs, kMaxTimeoutMs));
}

int ExternalLineSource::waitSlice(qint64 remainingMs)
{
    // The lower bound holds even when no time remains: 0 or less gives 20, and 5000 gives 200. A
    // caller must therefore check its deadline itself, as the slice never becomes 0.
    return int(std::clamp<qint64>(remainingMs, kMinSliceMs, kMaxSliceMs));
}
