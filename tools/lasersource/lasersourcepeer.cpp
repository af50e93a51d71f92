#include "lasersourcepeer.h"

#include <algorithm>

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
    m_takesSettings = true;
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
    // A list of its own: a shared one would be grown in place by the peer's
    // thread once the caller's copy is gone, with nothing ordering the two.
    QByteArrayList copy;
    copy.reserve(m_received.size());
    for (const QByteArray& request : m_received)
        copy.append(request);
    return copy;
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
        reply = m_table.value(request);
        if (reply.isEmpty() && m_takesSettings)
            reply = applySetCommand(request);
        if (reply.isEmpty())
            reply = m_defaultReply;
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

namespace {

// The value of a stored query reply ("11;32\r" → "32"); empty when absent.
QByteArray storedValue(const QHash<QByteArray, QByteArray>& table, const QByteArray& query)
{
    const QByteArray reply = table.value(query).trimmed();
    const qsizetype at = reply.indexOf(';');
    return at < 0 ? QByteArray() : reply.mid(at + 1);
}

QByteArray queryReply(const QByteArray& code, const QByteArray& value)
{
    return code + ';' + value + '\r';
}

} // namespace

QByteArray LaserSourcePeer::applySetCommand(const QByteArray& request)
{
    // A set command is "$code" or "$code;value". Like a real source, the
    // peer takes the new setting, answers with the command's own code and
    // reports the new value on the matching query from then on.
    if (!request.startsWith('$'))
        return {};
    const qsizetype semi = request.indexOf(';');
    const QByteArray code = request.mid(1, semi < 0 ? -1 : semi - 1);
    const QByteArray value = semi < 0 ? QByteArray() : request.mid(semi + 1);
    bool ok = false;
    auto setStateBit = [this](int bit, bool on) {
        uint word = storedValue(m_table, "$11").toUInt();
        word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
        m_table.insert("$11", queryReply("11", QByteArray::number(word)));
    };
    if (code == "32") { // power in percent
        const double percent = std::clamp(value.toDouble(&ok), 0.0, 100.0);
        if (!ok)
            return queryReply(code, "ERR");
        const QByteArray text = QByteArray::number(percent, 'f', 1);
        m_table.insert("$34", queryReply("34", text));
        return queryReply(code, text);
    }
    if (code == "28") { // repetition rate in kHz
        const double khz = value.toDouble(&ok);
        if (!ok || khz <= 0.0)
            return queryReply(code, "ERR");
        const QByteArray text = QByteArray::number(khz, 'f', 1);
        m_table.insert("$38", queryReply("38", text));
        return queryReply(code, text);
    }
    if (code == "64") { // prepump, at most the source's maximum
        const uint wanted = value.toUInt(&ok);
        if (!ok)
            return queryReply(code, "ERR");
        bool hasMax = false;
        const uint max = storedValue(m_table, "$63").toUInt(&hasMax);
        const QByteArray text = QByteArray::number(hasMax ? std::min(wanted, max) : wanted);
        m_table.insert("$65", queryReply("65", text));
        return queryReply(code, text);
    }
    if (code == "49" || code == "62") { // pulse width in ns, or in ps
        const uint given = value.toUInt(&ok);
        const uint ns = code == "62" ? given / 1000 : given;
        // Only the widths the source offers are taken.
        const QList<QByteArray> offered = storedValue(m_table, "$51").split(';');
        const bool accepted = ok && (code == "49" || given % 1000 == 0)
            && offered.contains(QByteArray::number(ns));
        if (accepted)
            m_table.insert("$48", queryReply("48", QByteArray::number(ns)));
        return queryReply(code, accepted ? "Y" : "N");
    }
    if (code == "30" || code == "31") { // emission on / off
        setStateBit(8, code == "30");
        return queryReply(code, "OK");
    }
    if (code == "40" || code == "41") { // guide laser on / off
        setStateBit(5, code == "40");
        return queryReply(code, "OK");
    }
    if (code == "50") { // alarm reset: the six alarm bits clear, ready stays
        const uint word = storedValue(m_table, "$4").toUInt() & ~0x3Fu;
        m_table.insert("$4", queryReply("4", QByteArray::number(word)));
        return queryReply(code, "OK");
    }
    if (code == "54") // save parameters
        return queryReply(code, "OK");
    return {};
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
