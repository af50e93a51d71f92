/*
 * Reads numbers from a serial port, one text line per value. setConfig first turns the
 * definition's JSON parameters into checked settings, doOpen applies them to a new QSerialPort,
 * and readLine then collects bytes in m_rxBuffer until a line is complete or the time is up.
 * doOpen and doClose both clear that buffer, so bytes of an earlier connection cannot end up in a
 * later line.
 */
#include "numbering/serialnumbersource.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <limits>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QSerialPort::DataBits dataBitsFrom(int bits)
{
    switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::Parity parityFrom(const QString& name)
{
    if (name == QLatin1String("even"))
        return QSerialPort::EvenParity;
    if (name == QLatin1String("odd"))
        return QSerialPort::OddParity;
    // An unknown or differently cased name also ends here, as setConfig keeps the text unchecked.
    return QSerialPort::NoParity;
}

} // namespace

SerialNumberSource::SerialNumberSource(QObject* parent)
    : ExternalLineSource(parent)
{
}

SerialNumberSource::~SerialNumberSource()
{
    // Has to be called from this class: once the base destructor runs, a virtual call no longer
    // reaches this override.
    doClose();
}

void SerialNumberSource::setConfig(const SourceConfig& config)
{
    const QJsonObject& p = config.params;
    m_logicalId = config.logicalId;
    m_portName = stringParam(p, "portName", QString());
    const qint64 baud = intParam(p, "baudRate", 115200);
    // The range is checked before the cast, which could not hold a larger rate; 0 and negative
    // rates get the default too.
    m_baudRate = baud > 0 && baud <= std::numeric_limits<qint32>::max() ? qint32(baud) : 115200;
    const qint64 data = intParam(p, "dataBits", 8);
    m_dataBits = data >= 5 && data <= 8 ? int(data) : 8;
    m_stopBits = intParam(p, "stopBits", 1) == 2 ? 2 : 1;
    m_parity = stringParam(p, "parity", QStringLiteral("none"));
    m_timeoutMs = timeoutParam(p);
}

std::shared_ptr<INumberSource> SerialNumberSource::create(const SourceConfig& config, QString* error)
{
    return createStarted<SerialNumberSource>(config, error);
}

void SerialNumberSource::registerFactory()
{
    NumberingSourcePool::instance()->registerFactory(QStringLiteral("serial"), &SerialNumberSource::create);
}

bool SerialNumberSource::doOpen(QString* error)
{
    m_rxBuffer.clear();
    if (m_portName.isEmpty()) {
        setError(error, QStringLiteral("串口名未配置"));
        return false;
    }
    doClose();
    m_serialPort = new QSerialPort(this);
    m_serialPort->setPortName(m_portName);
    m_serialPort->setBaudRate(m_baudRate, QSerialPort::AllDirections);
    m_serialPort->setDataBits(dataBitsFrom(m_dataBits));
    m_serialPort->setStopBits(m_stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_serialPort->setParity(parityFrom(m_parity));
    if (!m_serialPort->open(QIODevice::ReadWrite)) {
        setError(error, QStringLiteral("串口打开失败：%1\n%2").arg(m_portName, m_serialPort->errorString()));
        // The error text above is read from this port, so the port is deleted only afterwards; the
        // null pointer then tells readLine that the source is closed.
        delete m_serialPort;
        m_serialPort = nullptr;
        return false;
    }
    return true;
}

void SerialNumberSource::doClose()
{
    if (m_serialPort) {
        if (m_serialPort->isOpen())
            m_serialPort->close();
        delete m_serialPort;
        m_serialPort = nullptr;
    }
    m_rxBuffer.clear();
}

bool SerialNumberSource::readLine(QString& line, QString* error)
{
    if (!m_serialPort || !m_serialPort->isOpen()) {
        setError(error, QStringLiteral("串口未打开"));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Tried before any wait: a line completed by bytes of an earlier read is returned without
        // touching the port.
        const LineBuffer::Take taken = m_rxBuffer.take(&line, error);
        if (taken != LineBuffer::Take::Nothing)
            return taken == LineBuffer::Take::Line;
        // The limit covers the whole line, not each chunk: with 3000 ms allowed and 2900 gone, 100
        // remain, however many bytes have trickled in.
        const qint64 remaining = m_timeoutMs - clock.elapsed();
        if (remaining <= 0) {
            // A partial line stays: its bytes begin the next read's line.
            setError(error, QStringLiteral("串口读取超时（%1 ms）").arg(m_timeoutMs));
            return false;
        }
        if (m_serialPort->waitForReadyRead(waitSlice(remaining)) || m_serialPort->bytesAvailable() > 0) {
            m_rxBuffer.append(m_serialPort->readAll());
            continue;
        }
        // An unplugged adapter reports a resource error; a pseudo-terminal
        // whose other end closed reports a read error. Either way the device
        // is gone, and staying Running would fail every round unseen.
        const QSerialPort::SerialPortError fault = m_serialPort->error();
        // A wait that merely ran out is reported as a timeout error, which is neither of these, so
        // the loop goes on until the time is used up.
        if (fault == QSerialPort::ResourceError || fault == QSerialPort::ReadError) {
            const QString text = QStringLiteral("串口断开：%1").arg(m_serialPort->errorString());
            setState(State::Error, text);
            setError(error, text);
            return false;
        }
    }
}
