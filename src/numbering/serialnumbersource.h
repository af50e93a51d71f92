#pragma once

#include "numbering/externalnumbersource.h"
#include "numbering/numbersourcepool.h"

#include <memory>

class QSerialPort;

// Type "serial": one value per line that a device sends on a serial port on
// its own; nothing is ever written to the port. Reads wait on the calling
// thread, bounded by "timeoutMs".
class SerialNumberSource : public ExternalLineSource
{
    Q_OBJECT
public:
    explicit SerialNumberSource(QObject* parent = nullptr);
    ~SerialNumberSource() override;

    void setConfig(const SourceConfig& config);
    // A started source, or an empty pointer with the start's reason.
    static std::shared_ptr<INumberSource> create(const SourceConfig& config, QString* error);
    static void registerFactory();

    QString typeName() const override { return QStringLiteral("serial"); }
    QString logicalId() const override { return m_logicalId; }
    // The open port, to see the settings it was opened with; null while closed.
    const QSerialPort* serialPort() const { return m_serialPort; }

protected:
    bool doOpen(QString* error) override;
    void doClose() override;
    bool readLine(QString& line, QString* error) override;

private:
    QString m_logicalId;
    QString m_portName;
    qint32 m_baudRate = 115200;
    int m_dataBits = 8;
    int m_stopBits = 1;
    QString m_parity = QStringLiteral("none");
    int m_timeoutMs = 3000;
    QSerialPort* m_serialPort = nullptr;
    LineBuffer m_rxBuffer;
};
