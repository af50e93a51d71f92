#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;

// One command/reply exchange with the power meter: write the command, wait
// for it to leave, then up to N waits of T ms for reply bytes, done at the
// first line end. It is driven by the port's signals and one timer, so the
// thread that owns the port never blocks: the laser link polled beside it
// keeps its timing. Bytes that arrive outside an exchange are dropped.
class PowerMeterExchange : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWriteWaitMs = 100;
    // A meter that never ends a line fills at most this much.
    static constexpr qsizetype kMaxReplyBytes = 256;

    explicit PowerMeterExchange(QSerialPort* port, QObject* parent = nullptr);

    // Starts an exchange, abandoning one in progress without a signal. With
    // needsWrite a command that does not leave within the write wait ends
    // the exchange at once; otherwise the reply is collected regardless.
    void start(const QByteArray& command, int tries, int tryMs, bool needsWrite);
    // Abandons the exchange in progress; no signal follows.
    void abort();
    bool isActive() const { return m_active; }

signals:
    // reply: the bytes read as Latin-1 with surrounding white space removed,
    // empty when nothing arrived.
    void finished(bool written, const QString& reply);

private:
    enum class Phase { Writing, Reading };

    void onReadyRead();
    void onBytesWritten();
    void onTimeout();
    void beginReading();
    void finish();
    bool replyComplete() const;

    QSerialPort* m_port = nullptr;
    QTimer* m_timer = nullptr;
    QByteArray m_buffer;
    Phase m_phase = Phase::Writing;
    int m_tries = 0;
    int m_triesUsed = 0;
    int m_tryMs = 0;
    bool m_needsWrite = false;
    bool m_written = false;
    bool m_active = false;
};
