#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A laser source on the master end of a pseudo-terminal; the port under
// test opens the slave by its name. It reads requests ending in "\r" and
// answers each from a table. It can answer late, answer garbage, fall
// silent, send bytes nobody asked for, and vanish (close the master).
class LaserSourcePeer
{
public:
    LaserSourcePeer();
    ~LaserSourcePeer();
    LaserSourcePeer(const LaserSourcePeer&) = delete;
    LaserSourcePeer& operator=(const LaserSourcePeer&) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString slaveName() const { return m_slaveName; }

    // The table: request without its "\r" (e.g. "$4") → reply bytes as sent.
    // A request without an entry gets no answer.
    void setReply(const QByteArray& request, const QByteArray& reply);
    // The reply every request without an entry gets (empty: none).
    void setDefaultReply(const QByteArray& reply);
    // A table of a healthy source answering every poll and set command.
    void loadStandardTable();

    void setDelayMs(int ms); // answer this late
    void setGarble(bool on); // answer garbage instead of the table
    void setSilent(bool on); // answer nothing

    // Bytes written now, unasked.
    bool sendUnasked(const QByteArray& bytes);
    // The source goes away: the master end is closed.
    void vanish();

    // Every request received, without its "\r", in order.
    QByteArrayList received() const;
    void clearReceived();

private:
    void run();
    bool writeAll(const QByteArray& bytes);
    void handleRequest(const QByteArray& request);

    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    QString m_slaveName;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    QHash<QByteArray, QByteArray> m_table;
    QByteArray m_defaultReply;
    int m_delayMs = 0;
    bool m_garble = false;
    bool m_silent = false;
    QByteArrayList m_received;
};
