#include "numbering/networknumbersource.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool validEndpoint(const QString& host, qint64 port)
{
    return !host.isEmpty() && port >= 1 && port <= 65535;
}

QString notConfigured()
{
    return QStringLiteral("主机/端口未配置");
}

} // namespace

NetworkNumberSource::NetworkNumberSource(QObject* parent)
    : ExternalLineSource(parent)
{
}

NetworkNumberSource::~NetworkNumberSource()
{
    doClose();
}

void NetworkNumberSource::setConfig(const SourceConfig& config)
{
    const QJsonObject& p = config.params;
    m_logicalId = config.logicalId;
    m_host = stringParam(p, "host", QString());
    m_port = intParam(p, "port", 0);
    m_timeoutMs = timeoutParam(p);
}

std::shared_ptr<INumberSource> NetworkNumberSource::create(const SourceConfig& config, QString* error)
{
    auto source = std::make_shared<NetworkNumberSource>();
    source->setConfig(config);
    if (!validEndpoint(source->m_host, source->m_port)) {
        setError(error, notConfigured());
        return nullptr;
    }
    return source;
}

void NetworkNumberSource::registerFactory()
{
    NumberingSourcePool::instance()->registerFactory(QStringLiteral("network"), &NetworkNumberSource::create);
}

bool NetworkNumberSource::doOpen(QString* error)
{
    m_rxBuffer.clear();
    if (!validEndpoint(m_host, m_port)) {
        setError(error, notConfigured());
        return false;
    }
    doClose();
    m_tcpSocket = new QTcpSocket(this);
    connectSocket();
    // A peer that cannot be reached shows at the first read.
    return true;
}

void NetworkNumberSource::doClose()
{
    if (m_tcpSocket) {
        m_tcpSocket->abort();
        delete m_tcpSocket;
        m_tcpSocket = nullptr;
    }
    m_rxBuffer.clear();
}

void NetworkNumberSource::connectSocket()
{
    m_rxBuffer.clear();
    m_tcpSocket->abort();
    m_tcpSocket->connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite);
}

void NetworkNumberSource::sendRequest()
{
    m_tcpSocket->write(kRequest);
    m_tcpSocket->flush();
}

bool NetworkNumberSource::fail(const QString& text, QString* error)
{
    setState(State::Error, text);
    setError(error, text);
    return false;
}

bool NetworkNumberSource::readLine(QString& line, QString* error)
{
    if (!m_tcpSocket) {
        setError(error, QStringLiteral("网络未初始化"));
        return false;
    }
    // A line already here needs no request. A close by the peer since the
    // last read shows only once the socket looks at it; then this read
    // reconnects instead of asking a dead connection.
    LineBuffer::Take taken = m_rxBuffer.take(&line, error);
    if (taken == LineBuffer::Take::Nothing && m_tcpSocket->state() == QAbstractSocket::ConnectedState
        && m_tcpSocket->waitForReadyRead(0)) {
        m_rxBuffer.append(m_tcpSocket->readAll());
        taken = m_rxBuffer.take(&line, error);
    }
    if (taken != LineBuffer::Take::Nothing)
        return taken == LineBuffer::Take::Line;
    if (m_tcpSocket->state() == QAbstractSocket::UnconnectedState)
        connectSocket();
    // A kept connection may have been closed by the peer unseen; one that
    // ends before any byte of the answer is then opened again once.
    bool mayRetry = m_tcpSocket->state() == QAbstractSocket::ConnectedState;
    bool answerStarted = false;
    if (m_tcpSocket->state() == QAbstractSocket::ConnectedState)
        sendRequest();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 remaining = m_timeoutMs - clock.elapsed();
        if (remaining <= 0)
            break;
        const int slice = waitSlice(remaining);
        if (m_tcpSocket->state() == QAbstractSocket::ConnectedState) {
            const bool arrived = m_tcpSocket->waitForReadyRead(slice);
            // Bytes that came with the peer's close still count.
            const QByteArray bytes = m_tcpSocket->readAll();
            if (!bytes.isEmpty()) {
                answerStarted = true;
                m_rxBuffer.append(bytes);
                taken = m_rxBuffer.take(&line, error);
                if (taken != LineBuffer::Take::Nothing)
                    return taken == LineBuffer::Take::Line;
            }
            if (arrived || m_tcpSocket->state() == QAbstractSocket::ConnectedState)
                continue;
            if (mayRetry && !answerStarted) {
                mayRetry = false;
                connectSocket();
                continue;
            }
            return fail(QStringLiteral("网络断开：%1").arg(m_tcpSocket->errorString()), error);
        }
        if (m_tcpSocket->waitForConnected(slice)) {
            sendRequest();
            continue;
        }
        const QAbstractSocket::SocketState s = m_tcpSocket->state();
        if (s == QAbstractSocket::HostLookupState || s == QAbstractSocket::ConnectingState)
            continue;
        return fail(QStringLiteral("连接 %1:%2 失败：%3").arg(m_host).arg(m_port).arg(m_tcpSocket->errorString()),
                    error);
    }
    // The answer may still come; dropping the connection and what it sent
    // keeps a late answer from being taken as the answer to the next request.
    m_tcpSocket->abort();
    m_rxBuffer.clear();
    setError(error, QStringLiteral("网络读取超时（%1 ms）").arg(m_timeoutMs));
    return false;
}
