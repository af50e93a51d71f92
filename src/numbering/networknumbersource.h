#pragma once

#include "numbering/externalnumbersource.h"
#include "numbering/numbersourcepool.h"

#include <memory>

class QTcpSocket;

// Type "network": asks a TCP peer for each value with "NEXT\n" and takes the
// first line of its answer. Reads wait on the calling thread, bounded by
// "timeoutMs"; the connection is kept between requests.
class NetworkNumberSource : public ExternalLineSource
{
    Q_OBJECT
public:
    // The one request of the protocol.
    static constexpr const char* kRequest = "NEXT\n";

    explicit NetworkNumberSource(QObject* parent = nullptr);
    ~NetworkNumberSource() override;

    void setConfig(const SourceConfig& config);
    // A stopped source (the pool starts it), or an empty pointer with
    // "主机/端口未配置".
    static std::shared_ptr<INumberSource> create(const SourceConfig& config, QString* error);
    static void registerFactory();

    QString typeName() const override { return QStringLiteral("network"); }
    QString logicalId() const override { return m_logicalId; }

protected:
    bool doOpen(QString* error) override;
    void doClose() override;
    bool readLine(QString& line, QString* error) override;

private:
    void connectSocket();
    void sendRequest();
    // Moves to Error with the reason, which also goes to *error.
    bool fail(const QString& text, QString* error);

    QString m_logicalId;
    QString m_host;
    qint64 m_port = 0;
    int m_timeoutMs = 3000;
    QTcpSocket* m_tcpSocket = nullptr;
    LineBuffer m_rxBuffer;
};
