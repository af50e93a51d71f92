/*
 * Runs an exchange in two phases: start() discards old input, writes the command and arms a timer,
 * then bytesWritten or a timeout moves on to reading, where arriving data and timeouts both use up
 * tries. Each handler checks m_active before it touches the exchange, so signals that come after
 * finish() or abort() change nothing. An exchange that is neither aborted nor replaced ends in
 * finish(), which emits the result.
 */
#include "serial/powermeterexchange.h"

#include <QSerialPort>
#include <QTimer>

PowerMeterExchange::PowerMeterExchange(QSerialPort* port, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PowerMeterExchange::onTimeout);
    connect(m_port, &QSerialPort::readyRead, this, &PowerMeterExchange::onReadyRead);
    connect(m_port, &QSerialPort::bytesWritten, this, &PowerMeterExchange::onBytesWritten);
}

void PowerMeterExchange::start(const QByteArray& command, int tries, int tryMs, bool needsWrite)
{
    abort();
    m_buffer.clear();
    m_tries = tries;
    m_triesUsed = 0;
    m_tryMs = tryMs;
    m_needsWrite = needsWrite;
    m_written = false;
    m_phase = Phase::Writing;
    m_active = true;
    // Leftovers of an earlier reply would otherwise be taken for the answer to this command.
    m_port->clear(QSerialPort::AllDirections);
    m_port->readAll();
    if (m_port->write(command) != command.size()) {
        if (m_needsWrite)
            finish();
        else
            beginReading();
        return;
    }
    m_timer->start(kWriteWaitMs);
}

void PowerMeterExchange::abort()
{
    m_active = false;
    m_timer->stop();
}

bool PowerMeterExchange::replyComplete() const
{
    return m_buffer.contains('\n') || m_buffer.contains('\r') || m_buffer.size() >= kMaxReplyBytes;
}

void PowerMeterExchange::onReadyRead()
{
    const QByteArray chunk = m_port->readAll();
    if (!m_active || chunk.isEmpty())
        return;
    // With 250 bytes held, a chunk of 20 adds only 6, and replyComplete() then counts the full
    // buffer as a reply.
    m_buffer.append(chunk.left(kMaxReplyBytes - m_buffer.size()));
    if (m_phase != Phase::Reading)
        return;
    // Data ends the current wait, as a wait for readable data would.
    ++m_triesUsed;
    if (replyComplete() || m_triesUsed >= m_tries)
        finish();
    else
        m_timer->start(m_tryMs);
}

void PowerMeterExchange::onBytesWritten()
{
    if (m_active && m_phase == Phase::Writing && m_port->bytesToWrite() == 0) {
        m_written = true;
        beginReading();
    }
}

void PowerMeterExchange::onTimeout()
{
    if (!m_active)
        return;
    if (m_phase == Phase::Writing) {
        if (m_needsWrite)
            finish();
        else
            beginReading();
        return;
    }
    if (++m_triesUsed >= m_tries)
        finish();
    else
        m_timer->start(m_tryMs);
}

void PowerMeterExchange::beginReading()
{
    m_phase = Phase::Reading;
    m_timer->stop();
    // The whole reply may have arrived during the write phase, and no further readyRead need come
    // to end the wait.
    if (replyComplete() || m_tries <= 0)
        finish();
    else
        m_timer->start(m_tryMs);
}

void PowerMeterExchange::finish()
{
    // Cleared before the signal, so that a connected slot can start the next exchange from inside
    // it.
    m_active = false;
    m_timer->stop();
    const QString reply = QString::fromLatin1(m_buffer).trimmed();
    emit finished(m_written, reply);
}
