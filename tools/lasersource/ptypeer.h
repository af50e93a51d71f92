#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A device on the master end of a pseudo-terminal, read on a thread of its
// own; the port under test opens the slave by its name. Subclasses frame the
// bytes and answer; they call start() when fully built and stop() first
// thing in their destructor, so the thread never sees a half-built or
// half-destroyed peer.
class PtyPeer
{
public:
    PtyPeer();
    virtual ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString slaveName() const { return m_slaveName; }

    // Bytes written now, whether asked for or not.
    bool writeAll(const QByteArray& bytes);
    // The device goes away: the master end is closed.
    void vanish();

protected:
    void start();
    void stop();
    // Bytes read from the port, on the peer's thread.
    virtual void onBytes(const QByteArray& bytes) = 0;
    // Waits this long on the peer's thread; false when the peer is stopping.
    bool pause(int ms);

private:
    void run();

    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    QString m_slaveName;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_writeMutex;
};
