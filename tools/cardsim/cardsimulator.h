#pragma once

#include "cardsimrecorder.h"
#include "controller/cardrecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <array>
#include <atomic>
#include <deque>

class QTcpServer;
class QTcpSocket;
class QTimer;

struct CardSimConfig
{
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8888;                 // 0 = any free port
    int bufferNodes = 200000;            // packet slots of the command buffer
    int packetsPerSecond = 100000;       // buffered packets run per second; 0 = as fast as possible
    QString recordDir;                   // empty = jobs are not recorded
};

// A marking card on a TCP port: it answers status requests, runs urgent
// commands on receipt and buffered ones at the card's rate, and records
// every job. It speaks the card's side of the wire on its own; only the
// record layouts and the authenticity constants are shared with the host.
//
// The object lives on one thread (the one that calls listen()). The fault
// switches, setInputPorts(), setPacketsPerSecond() and the observations may
// be called from any thread.
class CardSimulator : public QObject
{
    Q_OBJECT

public:
    explicit CardSimulator(const CardSimConfig& config = CardSimConfig(), QObject* parent = nullptr);
    ~CardSimulator() override;

    bool listen(QString* error = nullptr);
    quint16 port() const { return m_port.load(); }

    // Fault switches.
    void setAnswering(bool on);             // off: status requests get no reply
    void loseRepliesAfterStop(int count);   // the first `count` status requests read after the
                                            // next stop get no reply
    void injectGarbage(int bytes);          // that many bytes of garbage before the next status record
    void setBadAuthentication(bool on);     // status records carry a failing authenticity block
    void setReading(bool on);               // off: nothing more is read from the link
    void setReadingOffNearTheEnd(int ahead); // reading goes off once a job's end is buffered with at
                                            // most `ahead` packets before it; -1 = not armed
    void setDropAfter(qint64 packets);      // drop a connection after that many packets other than
                                            // status requests; 0 = never
    void setGarbageOnConnect(int bytes);    // garbage before the first status record of each connection
    void setReplyDelay(int ms);             // each status record, taken when its request is read, is
                                            // sent that much later (in order); 0 = at once
    // Card kinds (not a fault: the card protocol leaves it open what a card
    // reports after a stop). Off: a stop with nothing left to stop leaves
    // the command run last reported, the end of a job that ran whole. On:
    // every stop is reported as the command run last.
    void setStopReportedAfterEveryStop(bool on);

    // Input lines 0..23, now or after `afterMs` milliseconds.
    void setInputPorts(quint32 bits, int afterMs = 0);
    void setPacketsPerSecond(int rate);
    // The eight output lines of the laser source, as the status reports them.
    void setLaserInputPort(quint8 bits);

    struct Counters
    {
        qint64 connections = 0;
        qint64 packetsReceived = 0;   // every 64-byte packet taken from the link
        qint64 statusReplies = 0;
        qint64 packetsExecuted = 0;   // buffered packets run
        qint64 jobsEnded = 0;         // jobs ended (and recorded when a folder is set)
        int bufferedPackets = 0;
        bool readingPaused = false;   // the buffer is full and the next packet waits for room
        bool reading = true;          // off by setReading or setReadingOffNearTheEnd
        quint16 outputPorts = 0;
        quint16 curCmd = 0;
        quint16 laserType = 0;
        QByteArray lastLaserCfgPacket; // the whole last laser-configuration packet
        qint64 laserCfgPackets = 0;     // laser-configuration packets taken, all connections
        quint16 outputPwm[16] = {};    // duty of the last output command per port
        qint64 outputCommands = 0;     // output commands applied
    };
    Counters counters() const;

private:
    using Packet = mc_inp_t;
    enum class Wait { None, Delay, Input };

    void onNewConnection();
    void onClientGone();
    void processInput();
    void checkReadingOff();
    void runUrgent(const Packet& p);
    void sendStatus();
    void sendDueReplies();
    void runBuffer();
    // Runs one buffered packet; returns the 10 us steps it takes on the card.
    qint64 execute(const Packet& p);
    qint64 park(const Packet& p);
    void setOutput(const Packet& p);
    void endJob(const QString& reason);
    void startJobIfNone(quint64 taskNo);
    void abortAll(const QString& reason);
    void scheduleRun();
    bool waitOver();
    void applyInputs(quint32 bits);
    void publish();

    CardSimConfig m_config;
    QTcpServer* m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    QTimer* m_runTimer = nullptr;
    QTimer* m_replyTimer = nullptr;
    // Status records held back by a reply delay, oldest first.
    struct HeldReply
    {
        qint64 dueMs;
        QByteArray record;
    };
    std::deque<HeldReply> m_heldReplies;
    QElapsedTimer m_clock;

    // Card state (simulator thread only).
    std::deque<Packet> m_buffer;
    Wait m_wait = Wait::None;
    qint64 m_waitUntilMs = 0;
    int m_waitInput = 0;
    bool m_waitLevel = false;
    quint16 m_curCmd = 0;
    quint16 m_outputs = 0;
    quint16 m_laserType = 0;
    std::array<float, StaPack_t::kAxisCount> m_axisPos{};
    CardSimRecorder::Point m_pos;
    CardSimRecorder m_recorder;
    int m_jobNumber = 0;
    quint64 m_replyCount = 0;
    qint64 m_connectionPackets = 0;
    bool m_readPaused = false;
    QSet<quint16> m_unknownLogged;
    // Rate keeping: steps run since m_creditBaseMs.
    qint64 m_creditBaseMs = 0;
    qint64 m_stepsSinceBase = 0;

    // Shared with other threads.
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_answering{true};
    std::atomic<int> m_loseAfterStop{0};
    std::atomic<bool> m_stopAlwaysReported{false};
    int m_repliesToLose = 0; // the link thread's
    std::atomic<int> m_garbage{0};
    std::atomic<int> m_garbageOnConnect{0};
    std::atomic<bool> m_badAuth{false};
    std::atomic<bool> m_reading{true};
    std::atomic<int> m_readingOffAhead{-1};
    int m_endsBuffered = 0;                 // job ends read and not yet run
    std::atomic<qint64> m_dropAfter{0};
    std::atomic<int> m_replyDelayMs{0};
    std::atomic<int> m_rate;
    std::atomic<quint32> m_inputs{0};
    std::atomic<quint8> m_laserInputs{0};

    Counters m_live;              // simulator thread
    mutable QMutex m_countersLock;
    Counters m_published;         // copy of m_live for other threads
};
