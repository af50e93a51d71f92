#include "serial/serialporttransaction.h"

#include "platform/serialline.h"
#include "serial/serialportconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

struct ReplyTypeRegistration
{
    ReplyTypeRegistration() { qRegisterMetaType<SerialPortTransaction::Reply>("SerialPortTransaction::Reply"); }
};
const ReplyTypeRegistration kReplyTypeRegistration;

bool boundaryPresent(const QByteArray& buffer, const SerialPortTransaction::Config& cfg)
{
    return (cfg.exactBytes > 0 && buffer.size() >= cfg.exactBytes)
        || (!cfg.terminator.isEmpty() && buffer.contains(cfg.terminator));
}

} // namespace

SerialPortTransaction::SerialPortTransaction(QObject* parent)
    : QObject(parent)
{
}

SerialPortTransaction::~SerialPortTransaction()
{
    abortAll();
    if (m_port && m_port->isOpen())
        m_port->close();
    m_current.reset();
    m_queue.clear();
}

bool SerialPortTransaction::open(const QString& portName, int baudRate, int dataBits, int parity, int stopBits,
                                 int flowControl, QString* error)
{
    if (isOpen()) {
        if (error)
            *error = tr("串口已打开：%1").arg(m_openPortName);
        return false;
    }
    if (!m_port) {
        m_port = new QSerialPort(this);
        connect(m_port, &QSerialPort::readyRead, this, &SerialPortTransaction::onReadyRead);
        connect(m_port, &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError code) { onErrorOccurred(int(code)); });
    }
    SerialPortConfig cfg;
    cfg.portName = portName;
    cfg.baudRate = baudRate;
    cfg.dataBits = dataBits;
    cfg.parity = parity;
    cfg.stopBits = stopBits;
    cfg.flowControl = flowControl;
    cfg.applyTo(*m_port);
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port->errorString();
        return false;
    }
    m_openPortName = portName;
    emit serialStateChanged(true);
    return true;
}

void SerialPortTransaction::close()
{
    abortAll();
    if (isOpen()) {
        m_port->close();
        emit serialStateChanged(false);
    }
}

bool SerialPortTransaction::isOpen() const
{
    return m_port && m_port->isOpen();
}

double SerialPortTransaction::charTimeMs() const
{
    if (!isOpen() || m_port->baudRate() <= 0)
        return 0.0;
    SerialPortConfig cfg;
    cfg.baudRate = m_port->baudRate();
    cfg.dataBits = int(m_port->dataBits());
    cfg.parity = m_port->parity() == QSerialPort::NoParity ? 0 : 1;
    cfg.stopBits = m_port->stopBits() == QSerialPort::TwoStop ? 2
        : m_port->stopBits() == QSerialPort::OneAndHalfStop ? 3
                                                              : 1;
    return cfg.charTimeMs();
}

int SerialPortTransaction::computeEffectiveIdleMs(const Config& config) const
{
    double gap = 0.0;
    if (config.idleChars > 0.0) {
        const double charMs = charTimeMs();
        if (charMs > 0.0) {
            const double target = config.idleChars * charMs;
            if (target > 0.0)
                gap = config.idleMs > 0 ? std::max(double(config.idleMs), target) : target;
        } else {
            qWarning().noquote() << "[SerialTx] idleChars 已设置但串口未打开，无法计算字符时间";
        }
    }
    if (gap <= 0.0)
        gap = config.idleMs > 0 ? config.idleMs : 0;
    if (gap <= 0.0)
        return 0;
    return std::max(1, int(std::ceil(gap)));
}

quint64 SerialPortTransaction::sendRequest(const QByteArray& request, const Config& config)
{
    if (config.exactBytes <= 0 && config.terminator.isEmpty() && !(config.idleChars > 0.0) && config.idleMs <= 0) {
        qWarning().noquote() << "[SerialTx] 拒绝发起事务：没有任何帧界定方式";
        return 0;
    }
    if (config.timeoutMs <= 0) {
        qWarning().noquote() << "[SerialTx] 拒绝发起事务：timeoutMs 必须 > 0";
        return 0;
    }
    const quint64 id = m_nextId++;
    if (!isOpen()) {
        Reply reply;
        reply.error = tr("串口未打开");
        QMetaObject::invokeMethod(
            this, [this, id, reply] { emit transactionFinished(id, reply); }, Qt::QueuedConnection);
        return id;
    }

    auto tx = std::make_unique<PendingTx>();
    tx->id = id;
    tx->request = request;
    tx->config = config;
    tx->effectiveIdleMs = computeEffectiveIdleMs(config);
    if (config.idleChars > 0.0) {
        const double target = config.idleChars * charTimeMs();
        if (target > 0.0 && target < 2.0)
            qWarning().noquote() << "[SerialTx] idleChars 目标" << target
                                 << "ms 低于定时器精度，建议改用 exactBytes / terminator";
    }
    tx->idleTimer = new QTimer(this);
    tx->idleTimer->setInterval(1);
    tx->idleTimer->setTimerType(Qt::PreciseTimer);
    connect(tx->idleTimer, &QTimer::timeout, this, &SerialPortTransaction::onIdleCheck);
    tx->totalTimer = new QTimer(this);
    tx->totalTimer->setSingleShot(true);
    connect(tx->totalTimer, &QTimer::timeout, this, &SerialPortTransaction::onTotalTimeout);
    m_queue.push_back(std::move(tx));
    if (!m_current)
        processNext();
    return id;
}

SerialPortTransaction::Reply SerialPortTransaction::transaction(const QByteArray& request, const Config& config)
{
    Reply result;
    if (!isOpen()) {
        result.error = tr("串口未打开");
        return result;
    }
    if (QThread::currentThread() == thread()) {
        result.error = tr("同步 transaction() 不能在本对象所属线程调用");
        return result;
    }
    QEventLoop loop;
    quint64 id = 0;
    bool received = false;
    // Replies reach this thread queued, so they are looked at only in the
    // loop below, after the id is known.
    const QMetaObject::Connection connection = connect(
        this, &SerialPortTransaction::transactionFinished, &loop,
        [&](qulonglong replyId, const Reply& reply) {
            if (received || replyId != id)
                return;
            result = reply;
            received = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    const bool invoked = QMetaObject::invokeMethod(
        this, [&] { id = sendRequest(request, config); }, Qt::BlockingQueuedConnection);
    if (!invoked || id == 0) {
        disconnect(connection);
        result = Reply();
        result.error = tr("发起事务失败");
        return result;
    }
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(config.timeoutMs + 2000);
    if (!received)
        loop.exec();
    disconnect(connection);
    if (!received) {
        result = Reply();
        result.error = tr("事务超时（内部保护）");
        result.timedOut = true;
    }
    return result;
}

void SerialPortTransaction::processNext()
{
    if (m_current || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    startCurrent();
}

void SerialPortTransaction::startCurrent()
{
    PendingTx& tx = *m_current;
    if (!isOpen()) {
        Reply reply;
        reply.error = tr("串口已关闭");
        finishCurrent(reply);
        return;
    }
    // A port call can report an error at once, and a fatal one ends this
    // transaction under our feet: look again after each.
    const quint64 id = tx.id;
    auto stillCurrent = [this, id] { return m_current && m_current->id == id; };
    if (m_readPaused)
        setReadNotification(true);
    m_port->clear(QSerialPort::Input);
    if (!stillCurrent())
        return;
    m_port->readAll();
    if (!stillCurrent())
        return;
    tx.buffer.clear();
    tx.startMs = QDateTime::currentMSecsSinceEpoch();
    tx.idleArmed = false;
    tx.sinceLastByte.invalidate();
    tx.totalTimer->start(tx.config.timeoutMs);
    if (!tx.request.isEmpty()) {
        const qint64 written = m_port->write(tx.request);
        if (!stillCurrent())
            return;
        if (written < 0) {
            Reply reply;
            reply.error = tr("发送失败：%1").arg(m_port->errorString());
            finishCurrent(reply);
            return;
        }
    }
    if (m_port->isOpen() && m_port->bytesAvailable() > 0)
        onReadyRead();
}

void SerialPortTransaction::onReadyRead()
{
    if (!m_port || !m_port->isOpen())
        return;
    const QByteArray chunk = m_port->readAll();
    // Between transactions a chattering device would otherwise fill the
    // port's buffer without bound; such bytes belong to no reply.
    if (!m_current || chunk.isEmpty())
        return;
    handleIncoming(chunk);
}

void SerialPortTransaction::handleIncoming(const QByteArray& chunk)
{
    PendingTx& tx = *m_current;
    tx.buffer.append(chunk);
    const Config& cfg = tx.config;
    Reply reply;
    if (cfg.exactBytes > 0 && tx.buffer.size() >= cfg.exactBytes) {
        reply.data = tx.buffer.left(cfg.exactBytes);
        reply.byExactBytes = true;
        finishCurrent(reply);
        return;
    }
    if (!cfg.terminator.isEmpty()) {
        const qsizetype at = tx.buffer.indexOf(cfg.terminator);
        if (at >= 0) {
            reply.data = tx.buffer.left(at + cfg.terminator.size());
            reply.byTerminator = true;
            finishCurrent(reply);
            return;
        }
    }
    if (cfg.maxBytes > 0 && tx.buffer.size() > cfg.maxBytes) {
        reply.data = tx.buffer.left(cfg.maxBytes);
        reply.error = tr("数据超长（%1 > %2 字节）").arg(tx.buffer.size()).arg(cfg.maxBytes);
        finishCurrent(reply);
        return;
    }
    if (tx.effectiveIdleMs > 0) {
        tx.sinceLastByte.start();
        if (!tx.idleTimer->isActive()) {
            tx.idleTimer->start();
            tx.idleArmed = true;
        }
    }
}

void SerialPortTransaction::onIdleCheck()
{
    if (!m_current)
        return;
    PendingTx& tx = *m_current;
    if (!tx.idleArmed || !tx.sinceLastByte.isValid() || tx.sinceLastByte.elapsed() < tx.effectiveIdleMs)
        return;
    tx.idleTimer->stop();
    tx.idleArmed = false;
    Reply reply;
    reply.data = tx.buffer;
    reply.byIdleGap = true;
    finishCurrent(reply);
}

void SerialPortTransaction::onTotalTimeout()
{
    if (!m_current)
        return;
    const PendingTx& tx = *m_current;
    const Config& cfg = tx.config;
    Reply reply;
    reply.timedOut = true;
    reply.data = tx.buffer;
    const bool boundary = boundaryPresent(tx.buffer, cfg);
    if (cfg.idleChars > 0.0 || cfg.idleMs > 0) {
        reply.frameAtTimeout = !tx.buffer.isEmpty() || boundary;
    } else {
        reply.frameAtTimeout = boundary;
        if (!boundary && !tx.buffer.isEmpty())
            reply.error = tr("超时且未命中帧界定（%1 字节，疑似噪声/日志）").arg(tx.buffer.size());
    }
    finishCurrent(reply);
}

void SerialPortTransaction::finishCurrent(Reply reply)
{
    std::unique_ptr<PendingTx> tx = std::move(m_current);
    if (!tx)
        return;
    if (reply.elapsedMs == 0 && tx->startMs != 0)
        reply.elapsedMs = QDateTime::currentMSecsSinceEpoch() - tx->startMs;
    if (!reply.aborted) {
        const Config& cfg = tx->config;
        // Without a minimum an empty reply would pass; no reply is ever good
        // without a byte.
        const int minBytes = std::max(cfg.minBytes, 1);
        const qsizetype size = reply.data.size();
        bool lengthOk = true;
        if (size < minBytes) {
            if (reply.error.isEmpty())
                reply.error = tr("数据不足（%1 < %2 字节）").arg(size).arg(minBytes);
            lengthOk = false;
        }
        if (size > cfg.maxBytes) {
            if (reply.error.isEmpty())
                reply.error = tr("数据超长（%1 > %2 字节）").arg(size).arg(cfg.maxBytes);
            lengthOk = false;
        }
        if (lengthOk && cfg.validator) {
            if (cfg.validator(reply.data))
                reply.validatorPassed = true;
            else
                reply.error = tr("数据校验未通过");
        }
        reply.ok = reply.error.isEmpty();
    } else {
        reply.ok = false;
    }
    discardTimers(*tx);
    const quint64 id = tx->id;
    tx.reset();
    emit transactionFinished(id, reply);
    processNext();
}

void SerialPortTransaction::cleanupCurrent()
{
    if (!m_current)
        return;
    discardTimers(*m_current);
    m_current.reset();
}

void SerialPortTransaction::discardTimers(PendingTx& tx)
{
    for (QTimer* timer : {tx.idleTimer, tx.totalTimer}) {
        if (timer) {
            timer->stop();
            timer->disconnect();
            timer->deleteLater();
        }
    }
    tx.idleTimer = tx.totalTimer = nullptr;
}

std::deque<std::unique_ptr<SerialPortTransaction::PendingTx>> SerialPortTransaction::takeQueue()
{
    std::deque<std::unique_ptr<PendingTx>> taken;
    taken.swap(m_queue);
    return taken;
}

void SerialPortTransaction::abortTransaction(quint64 requestId)
{
    if (requestId == 0)
        return;
    if (m_current && m_current->id == requestId) {
        Reply reply;
        reply.aborted = true;
        reply.error = tr("事务被中止");
        reply.data = m_current->buffer;
        finishCurrent(reply);
        return;
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if ((*it)->id != requestId)
            continue;
        std::unique_ptr<PendingTx> tx = std::move(*it);
        m_queue.erase(it);
        discardTimers(*tx);
        Reply reply;
        reply.aborted = true;
        reply.error = tr("事务被中止（未开始）");
        emit transactionFinished(requestId, reply);
        return;
    }
}

void SerialPortTransaction::abortAll()
{
    std::deque<std::unique_ptr<PendingTx>> taken = takeQueue();
    if (m_current) {
        Reply reply;
        reply.aborted = true;
        reply.error = tr("事务被中止");
        reply.data = m_current->buffer;
        finishCurrent(reply);
    }
    for (auto& tx : taken) {
        discardTimers(*tx);
        Reply reply;
        reply.aborted = true;
        reply.error = tr("事务被中止（未开始）");
        emit transactionFinished(tx->id, reply);
    }
}

void SerialPortTransaction::failAllPending(const QString& message)
{
    std::deque<std::unique_ptr<PendingTx>> taken = takeQueue();
    if (m_current) {
        Reply reply;
        reply.error = message;
        reply.data = m_current->buffer;
        finishCurrent(reply);
    }
    for (auto& tx : taken) {
        discardTimers(*tx);
        Reply reply;
        reply.error = message;
        emit transactionFinished(tx->id, reply);
    }
}

void SerialPortTransaction::setReadNotification(bool enabled)
{
    m_readPaused = !enabled;
    if (!m_port)
        return;
    const auto notifiers = m_port->findChildren<QSocketNotifier*>();
    for (QSocketNotifier* notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled() != enabled)
            notifier->setEnabled(enabled);
    }
}

int SerialPortTransaction::pendingCount() const
{
    return int(m_queue.size()) + (m_current ? 1 : 0);
}

void SerialPortTransaction::onErrorOccurred(int error)
{
    QString message;
    bool fatal = false;
    switch (error) {
    case 0:
        return;
    case 1: message = tr("设备不存在"); fatal = true; break;
    case 2: message = tr("无访问权限"); fatal = true; break;
    case 3: message = tr("打开失败"); break;
    case 4: message = tr("写错误"); break;
    case 5:
        message = tr("读错误");
        // A line whose other end closed fails every read from now on: the
        // device is gone, and waiting out the running request helps nobody.
        fatal = m_port && m_port->isOpen() && SerialLine::hungUp(m_port->handle());
        break;
    case 6: message = tr("资源错误（USB转串口可能被拔出）"); fatal = true; break;
    case 7: message = tr("不支持的操作"); break;
    case 9: message = tr("超时"); break;
    case 10: message = tr("设备未打开"); break;
    default: message = tr("串口错误：%1").arg(error); break;
    }
    // A port whose reads keep failing keeps reporting itself readable: stop
    // listening until the next transaction looks again, rather than spin.
    if (error == 5 && !fatal)
        setReadNotification(false);
    emit serialError(message);
    if (!fatal)
        return;
    // Not through close(): that would abort the pending transactions with the
    // abort text and announce the closed port a second time.
    if (isOpen())
        m_port->close();
    emit serialStateChanged(false);
    failAllPending(tr("串口硬件已断开：%1").arg(message));
}
