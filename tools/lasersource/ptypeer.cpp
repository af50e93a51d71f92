#include "ptypeer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer()
{
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slaveName = QString::fromLocal8Bit(name);
    termios raw{};
    tcgetattr(m_master, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
    int pipeFds[2];
    if (pipe(pipeFds) == 0) {
        m_wakeRead = pipeFds[0];
        m_wakeWrite = pipeFds[1];
    }
}

PtyPeer::~PtyPeer()
{
    stop();
    vanish();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

void PtyPeer::start()
{
    if (m_master >= 0 && !m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void PtyPeer::stop()
{
    m_stop = true;
    if (m_wakeWrite >= 0) {
        const char c = 0;
        (void)::write(m_wakeWrite, &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

void PtyPeer::vanish()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyPeer::writeAll(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (m_master < 0)
            return false;
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool PtyPeer::pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ms > 0 && !m_stop && std::chrono::steady_clock::now() < until) {
        pollfd wake{m_wakeRead, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        ::poll(&wake, 1, int(std::max<qint64>(1, left.count())));
        if (wake.revents)
            return false;
    }
    return !m_stop;
}

void PtyPeer::run()
{
    while (!m_stop) {
        int master;
        {
            std::lock_guard<std::mutex> lock(m_writeMutex);
            master = m_master;
        }
        if (master < 0)
            return;
        pollfd fds[2] = {{master, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, 50) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // Nobody holds the slave open: wait for the port rather than spin.
                ::poll(&fds[1], 1, 20);
            }
            continue;
        }
        char buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            ::poll(&fds[1], 1, 20);
            continue;
        }
        onBytes(QByteArray(buf, n));
    }
}
