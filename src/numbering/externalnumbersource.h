#pragma once

#include "numbering/inumbersource.h"
#include "numbering/numbersourcepool.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// Splits the bytes of a serial line or a TCP stream into text lines ended by
// a line feed (one carriage return before it is dropped, UTF-8). A line is
// held to kMaxLineBytes: a longer one is reported once and its bytes up to
// the next line feed are dropped, so a device that never sends a line feed
// cannot grow the buffer without limit.
class LineBuffer
{
public:
    static constexpr int kMaxLineBytes = 4096;
    enum class Take { Nothing, Line, TooLong };

    void append(const QByteArray& bytes);
    // The first complete line, when there is one; an over-long one puts
    // its reason into *error.
    Take take(QString* line, QString* error = nullptr);
    bool isEmpty() const { return m_bytes.isEmpty() && !m_overflow; }
    void clear();

private:
    QByteArray m_bytes;
    bool m_dropping = false; // inside an over-long line, up to its line feed
    bool m_overflow = false; // an over-long line waits to be reported
};

// The base of the number sources fed by text lines, one line per value: a
// file, a serial line or a TCP peer. The subclass opens and closes its
// device and reads raw lines; this class runs the state, the queue of lines
// read ahead and given back, and the line rule.
//
// Lines are never lost between reading and marking: a peek keeps what it
// read at the head of the queue, a round that fails puts the lines it took
// back, and a round that was never marked (an aborted job) comes back
// through stepBack, so its values are handed out again and none is skipped.
class ExternalLineSource : public INumberSource
{
    Q_OBJECT
public:
    // Lines the queue holds at most (peeks and rounds given back).
    static constexpr int kMaxQueuedLines = 1024;
    // Rounds remembered for stepBack, newest last.
    static constexpr int kMaxKeptRounds = 32;

    explicit ExternalLineSource(QObject* parent = nullptr);

    bool start(QString* error) override;
    void stop() override;
    NumberingResult nextValue(const NumberingRequest& request) override;
    bool peekValue(QString* text, qint64* value, const NumberingConfig* config) override;
    NumberingResult peekValues(const NumberingRequest& request) override;
    // Takes back the newest round handed out when request and result are
    // its own; its lines go to the head of the queue.
    bool stepBack(const NumberingRequest& request, const NumberingResult& result) override;

    // The line rule: a trimmed line that is a signed 64-bit decimal number is
    // the value, rendered by the template; any other text is shown unchanged
    // with value 0; a blank line gives 0 and an empty text.
    static void processLine(const QString& line, const NumberingConfig& config,
                            const QHash<QString, QVariant>& roundValues, qint64& value, QString& text);

    // The peek buffer: lines read ahead or given back, delivered first.
    int queuedLineCount() const { return int(m_queued.size()); }
    void clearQueue();

    struct Round
    {
        QStringList lines;
        QList<qint64> values;
        QList<QString> texts;
    };

    // Where the source stands, to be put back after a restart: only a source
    // whose position lives in the program (a file's row) can have it; a
    // device or a peer keeps its own and cannot be told to go back.
    struct Reading
    {
        State state = State::Stopped;
        QStringList queued;
        QList<Round> rounds;
        QVariant device;
    };
    virtual bool canRewind() const { return false; }
    Reading reading() const;
    void rewind(const Reading& reading);
    // An earlier reading cut to what a rewind needs once the device has
    // been read again: the position, not a second copy of what it read.
    void lighten(Reading& earlier) const { earlier.device = lightened(earlier.device); }
    // Changes whenever a value is handed out or given back, or the source is
    // started, stopped or rewound; peeks leave it.
    quint64 readingMark() const { return m_mark; }

protected:
    // The factory body of the sources that start as they are made: a
    // running Source, or an empty pointer with the start's reason.
    template<class Source>
    static std::shared_ptr<INumberSource> createStarted(const SourceConfig& config, QString* error)
    {
        auto source = std::make_shared<Source>();
        source->setConfig(config);
        QString reason;
        if (source->start(&reason))
            return source;
        if (error)
            *error = reason;
        return nullptr;
    }

    virtual bool doOpen(QString* error) = 0;
    virtual void doClose() = 0;
    virtual bool readLine(QString& line, QString* error) = 0;
    // The device's own part of a Reading (canRewind sources only).
    virtual QVariant devicePosition() const { return {}; }
    virtual void setDevicePosition(const QVariant&) {}
    virtual QVariant lightened(const QVariant& device) const { return device; }

    // Helpers for the subclasses' parameters: the value when the key holds
    // the JSON type, the fallback otherwise.
    static QString stringParam(const QJsonObject& params, const char* key, const QString& fallback);
    static qint64 intParam(const QJsonObject& params, const char* key, qint64 fallback);
    // "timeoutMs" held to 100..30000.
    static int timeoutParam(const QJsonObject& params);
    // The slice of one blocking wait: the remaining time within 20..200 ms.
    static int waitSlice(qint64 remainingMs);

private:
    // Tops the queue up to count lines; false with the read's reason.
    bool fillQueue(int count, QString* error);

    QStringList m_queued;
    QList<Round> m_rounds;
    quint64 m_mark = 0;
};
