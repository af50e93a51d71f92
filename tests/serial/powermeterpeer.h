#pragma once

#include "ptypeer.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#include <mutex>

// A power meter on a pseudo-terminal. Commands are four characters, "*"
// and three letters, without a terminator; each is answered from a table.
// Replies for one command can be queued ahead of the table (an empty entry
// answers nothing once). It can fall silent, garble its numbers and send its
// replies in chunks; a reply without a line end is sent as it is.
class PowerMeterPeer : public PtyPeer
{
public:
    PowerMeterPeer() { start(); }
    ~PowerMeterPeer() override { stop(); }

    void loadStandardTable()
    {
        setReply("*VER", "INTEGRA Version 2.01.08\r\n");
        setReply("*GMD", "0\r\n");
        setReply("*CVU", "1.25\r\n");
    }
    void setReply(const QByteArray& command, const QByteArray& reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_table.insert(command, reply);
    }
    void queueReplies(const QByteArray& command, const QByteArrayList& replies)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queued[command] += replies;
    }
    void setSilent(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_silent = on;
    }
    // Every digit of a reply becomes "#".
    void setGarble(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_garble = on;
    }
    // Replies go out in pieces of this many bytes, this far apart.
    void setChunks(int bytes, int gapMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunkBytes = bytes;
        m_chunkGapMs = gapMs;
    }
    QByteArrayList received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int count(const QByteArray& command) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_received.count(command));
    }

protected:
    void onBytes(const QByteArray& bytes) override
    {
        m_pending.append(bytes);
        while (!m_pending.isEmpty()) {
            if (m_pending.front() != '*') {
                m_pending.remove(0, 1);
                continue;
            }
            if (m_pending.size() < 4)
                return;
            const QByteArray command = m_pending.left(4);
            m_pending.remove(0, 4);
            answer(command);
        }
    }

private:
    void answer(const QByteArray& command)
    {
        QByteArray reply;
        int chunk = 0;
        int gap = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(command);
            if (m_silent)
                return;
            QByteArrayList& queued = m_queued[command];
            reply = queued.isEmpty() ? m_table.value(command) : queued.takeFirst();
            if (m_garble) {
                for (char& c : reply) {
                    if (c >= '0' && c <= '9')
                        c = '#';
                }
            }
            chunk = m_chunkBytes;
            gap = m_chunkGapMs;
        }
        if (chunk <= 0) {
            writeAll(reply);
            return;
        }
        for (qsizetype at = 0; at < reply.size(); at += chunk) {
            if (at > 0 && !pause(gap))
                return;
            writeAll(reply.mid(at, chunk));
        }
    }

    mutable std::mutex m_mutex;
    QHash<QByteArray, QByteArray> m_table;
    QHash<QByteArray, QByteArrayList> m_queued;
    QByteArrayList m_received;
    QByteArray m_pending;
    bool m_silent = false;
    bool m_garble = false;
    int m_chunkBytes = 0;
    int m_chunkGapMs = 0;
};
