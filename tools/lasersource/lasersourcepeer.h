#pragma once

#include "ptypeer.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>

#include <mutex>

// A laser source on the master end of a pseudo-terminal; the port under
// test opens the slave by its name. It reads requests ending in "\r" and
// answers each from a table; with the standard table the monitor's set
// commands change its values as a real source's settings would. It can answer late, answer garbage, fall
// silent, send bytes nobody asked for, and vanish (close the master).
class LaserSourcePeer : public PtyPeer
{
public:
    LaserSourcePeer();
    ~LaserSourcePeer() override;

    // The table: request without its "\r" (e.g. "$4") → reply bytes as sent.
    // A request without an entry gets no answer.
    void setReply(const QByteArray& request, const QByteArray& reply);
    // The reply every request without an entry gets (empty: none).
    void setDefaultReply(const QByteArray& reply);
    // A healthy source: a table answering every poll, and the set commands
    // taken as a real source takes them (without it they go unanswered).
    void loadStandardTable();

    void setDelayMs(int ms); // answer this late
    void setGarble(bool on); // answer garbage instead of the table
    void setSilent(bool on); // answer nothing

    // Bytes written now, unasked.
    bool sendUnasked(const QByteArray& bytes) { return writeAll(bytes); }

    // Every request received, without its "\r", in order.
    QByteArrayList received() const;
    void clearReceived();

protected:
    void onBytes(const QByteArray& bytes) override;

private:
    void handleRequest(const QByteArray& request);
    // The reply to a set command, its setting stored; empty for anything else.
    // Called with m_mutex held.
    QByteArray applySetCommand(const QByteArray& request);

    mutable std::mutex m_mutex;
    QByteArray m_pending;
    QHash<QByteArray, QByteArray> m_table;
    QByteArray m_defaultReply;
    int m_delayMs = 0;
    bool m_garble = false;
    bool m_silent = false;
    bool m_takesSettings = false;
    QByteArrayList m_received;
};
