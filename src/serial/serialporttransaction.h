#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QSerialPort;
class QTimer;

// Request/reply exchanges over one serial port, one at a time in the order
// they were submitted. It knows no device protocol: each request comes with
// the rules that end its reply frame and its time limit.
class SerialPortTransaction : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        int exactBytes = -1; // frame complete at this many bytes; <= 0 off
        QByteArray terminator; // frame complete after its first occurrence; empty off
        double idleChars = 0.0; // silence in character times; <= 0 off
        int idleMs = 0; // silence in ms; <= 0 off
        int minBytes = 1;
        int maxBytes = 4096;
        int timeoutMs = 1000; // whole transaction, from its start
        std::function<bool(const QByteArray&)> validator;
    };

    struct Reply
    {
        bool ok = false;
        QByteArray data;
        QString error;
        qint64 elapsedMs = 0;
        bool timedOut = false;
        bool byIdleGap = false;
        bool byTerminator = false;
        bool byExactBytes = false;
        bool aborted = false;
        bool validatorPassed = false;
        bool frameAtTimeout = false;
    };

    explicit SerialPortTransaction(QObject* parent = nullptr);
    ~SerialPortTransaction() override;

    bool open(const QString& portName, int baudRate, int dataBits, int parity, int stopBits, int flowControl,
              QString* error = nullptr);
    void close();
    bool isOpen() const;

    // Returns the transaction's id, or 0 when refused (no signal follows).
    quint64 sendRequest(const QByteArray& request, const Config& config);
    // Blocking form, for callers on another thread only.
    Reply transaction(const QByteArray& request, const Config& config);

    void abortTransaction(quint64 requestId);
    void abortAll();
    void failAllPending(const QString& message);

    int pendingCount() const;
    double charTimeMs() const;
    int computeEffectiveIdleMs(const Config& config) const;

signals:
    void transactionFinished(qulonglong requestId, const SerialPortTransaction::Reply& reply);
    void serialError(const QString& message);
    void serialStateChanged(bool open);

private slots:
    void onReadyRead();
    void onErrorOccurred(int error);
    void onIdleCheck();
    void onTotalTimeout();

private:
    struct PendingTx
    {
        quint64 id = 0;
        QByteArray request;
        Config config;
        QByteArray buffer;
        qint64 startMs = 0;
        QTimer* idleTimer = nullptr;
        QTimer* totalTimer = nullptr;
        QElapsedTimer sinceLastByte;
        int effectiveIdleMs = 0;
        bool idleArmed = false;
    };

    void startCurrent();
    void processNext();
    void finishCurrent(Reply reply);
    void cleanupCurrent();
    void handleIncoming(const QByteArray& chunk);
    static void discardTimers(PendingTx& tx);
    void setReadNotification(bool enabled);
    std::deque<std::unique_ptr<PendingTx>> takeQueue();

    QSerialPort* m_port = nullptr;
    QString m_openPortName;
    std::unique_ptr<PendingTx> m_current;
    std::deque<std::unique_ptr<PendingTx>> m_queue;
    quint64 m_nextId = 1;
    bool m_readPaused = false;
};

Q_DECLARE_METATYPE(SerialPortTransaction::Reply)
