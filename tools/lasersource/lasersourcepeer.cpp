#include "lasersourcepeer.h"

LaserSourcePeer::LaserSourcePeer()
{
    start();
}

LaserSourcePeer::~LaserSourcePeer()
{
    stop();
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
    if (delay > 0 && !pause(delay))
        return;
    writeAll(reply);
}

void LaserSourcePeer::onBytes(const QByteArray& bytes)
{
    m_pending.append(bytes);
    qsizetype at;
    while ((at = m_pending.indexOf('\r')) >= 0) {
        const QByteArray request = m_pending.left(at);
        m_pending.remove(0, at + 1);
        handleRequest(request);
    }
    if (m_pending.size() > 4096)
        m_pending.clear();
}
