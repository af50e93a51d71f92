#pragma once

#include "serial/nuvlaserstatus.h"
#include "serial/serialporttransaction.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QTimer;

// Polls the laser source over one transport in rounds of query frames,
// decodes the replies into a status, judges the link round by round and
// sends the operator's set commands.
class NuvLaserMonitor : public QObject
{
    Q_OBJECT

public:
    explicit NuvLaserMonitor(SerialPortTransaction* transaction, QObject* parent = nullptr);
    ~NuvLaserMonitor() override;

    void startPolling(int intervalMs);
    void stopPolling();
    bool isPolling() const;
    void refreshDeviceInfo();

    void resetAlarms();
    void saveParameters();
    void setEmission(bool on);
    void setGuideLaser(bool on);
    void setPulseDuration(int ns);
    void setPulseDurationPs(uint ps);
    void setPrepump(int value);
    void setPRR(float kHz);
    void setPowerPercent(float percent);

    static const QStringList& deviceInfoCodes();
    static const QStringList& statusCodes();

signals:
    void statusUpdated(NuvLaserStatus status);
    void errorOccurred(QString error);
    void linkHealthChanged(bool healthy);

public slots:
    void pollNext();
    void onTransactionFinished(qulonglong id, SerialPortTransaction::Reply reply);

private:
    bool portOpen() const;
    void sendCommand(const QByteArray& bytes, int timeoutMs = 500);
    void sendNextInQueue();
    void scheduleNextFrame();
    void onOnePollRoundFinished();
    void pauseAfterFailures();
    void portLost();
    // The port closed under the monitor: polling stops and the link is
    // reported lost, once.
    void portDisconnected();
    void setLinkHealthy(bool healthy);
    bool parseReply(const QByteArray& data);
    void parseCmd4(uint word);
    void parseCmd10(uint word);
    void parseCmd11(uint word);
    void parseCmd23(ushort word);
    void parseCmd25(ushort word);

    SerialPortTransaction* m_transaction = nullptr;
    QTimer* m_pollTimer = nullptr;
    QList<QString> m_pendingCodes;
    NuvLaserStatus m_status;
    bool m_roundActive = false;
    bool m_deviceInfoPending = false;
    bool m_roundIsDeviceInfo = false;
    QSet<quint64> m_pendingIds;
    int m_consecutiveFailures = 0;
    int m_validFrames = 0;
    int m_framesInRound = 0;
    bool m_linkHealthy = true;
    // Bumped by stopPolling, so timers armed before it fire into nothing.
    int m_generation = 0;
};
