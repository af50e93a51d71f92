#include "lasersourcepeer.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

LaserSourcePeer::LaserSourcePeer()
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
    m_thread = std::thread([this] { run(); });
}

LaserSourcePeer::~LaserSourcePeer()
{
    m_stop = true;
    if (m_wakeWrite >= 0) {
        const char c = 0;
        (void)::write(m_wakeWrite, &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    vanish();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

void LaserSourcePeer::setReply(const QByteArray& request, const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_table.insert(request, reply);
}

void LaserSourcePeer::setDefaultReply(const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultReply = reply;
}

void LaserSourcePeer::loadStandardTable()
{
    static const char* const rows[][2] = {
        {"$1", "1;NUV-20\r"}, {"$2", "2;SN123456\r"}, {"$3", "3;V2.1\r"}, {"$99", "99;ACME\r"},
        {"$14", "14;20.0\r"}, {"$15", "15;200\r"}, {"$16", "16;1.0\r"}, {"$17", "17;10.0\r"},
        {"$18", "18;20;80\r"}, {"$23", "23;3\r"}, {"$25", "25;130\r"}, {"$27", "27;0\r"},
        {"$46", "46;1;4000\r"}, {"$51", "51;2;4;8;200\r"}, {"$60", "60;0\r"}, {"$63", "63;4095\r"},
        {"$4", "4;64\r"}, {"$11", "11;32\r"}, {"$5", "5;25.5\r"}, {"$19", "19;24.0\r"},
        {"$21", "21;24.1\r"}, {"$22", "22;24.2\r"}, {"$12", "12;0\r"}, {"$13", "13;0\r"},
        {"$34", "34;50.0\r"}, {"$38", "38;30.0\r"}, {"$48", "48;200\r"}, {"$36", "36;0.7\r"},
        {"$65", "65;100\r"},
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& row : rows)
        m_table.insert(row[0], row[1]);
}

void LaserSourcePeer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void LaserSourcePeer::setGarble(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_garble = on;
}

void LaserSourcePeer::setSilent(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
}

bool LaserSourcePeer::sendUnasked(const QByteArray& bytes)
{
    return writeAll(bytes);
}

void LaserSourcePeer::vanish()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

QByteArrayList LaserSourcePeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void LaserSourcePeer::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

bool LaserSourcePeer::writeAll(const QByteArray& bytes)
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

void LaserSourcePeer::handleRequest(const QByteArray& request)
{
    QByteArray reply;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(request);
        if (m_silent)
            return;
        reply = m_table.value(request, m_defaultReply);
        if (reply.isEmpty())
            return;
        if (m_garble)
            reply = QByteArray("#?~").append(reply.mid(1));
        delay = m_delayMs;
    }
    // A late answer is given in the peer's own time; waiting here only
    // holds up the next request, as a slow device would.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    while (delay > 0 && !m_stop && std::chrono::steady_clock::now() < until) {
        pollfd wake{m_wakeRead, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        ::poll(&wake, 1, int(std::max<qint64>(1, left.count())));
        if (wake.revents)
            return;
    }
    writeAll(reply);
}

void LaserSourcePeer::run()
{
    QByteArray pending;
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
        pending.append(buf, n);
        qsizetype at;
        while ((at = pending.indexOf('\r')) >= 0) {
            const QByteArray request = pending.left(at);
            pending.remove(0, at + 1);
            handleRequest(request);
        }
        if (pending.size() > 4096)
            pending.clear();
    }
}
