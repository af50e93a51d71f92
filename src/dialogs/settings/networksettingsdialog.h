#pragma once

#include "dialogs/settings/networkinterfaces.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Which local card faces the marking card, the card's address (always
// 192.168.0.x, chosen by its last octet) and port, and where the RPC server
// listens. Every run starts from the saved settings and a fresh enumeration;
// only OK writes.
class NetworkSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NetworkSettingsDialog(QWidget* parent = nullptr, NetworkCardProvider cards = {});
    ~NetworkSettingsDialog() override;

    QString localBindIp() const;
    QString controllerIp() const;
    quint16 controllerPort() const;
    QString buildControllerIp() const;
    void setControllerIpFromString(const QString& text);
    static bool isInTargetSubnet(const QString& ip);
    void loadInterfaces(bool fromSettings);
    void refreshInterfacesPreserveSelection();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onInterfaceChanged(int index);
    void onControllerIpChanged();
    void onRefreshClicked();
    void onListenAddressChanged();
    void validateAndAccept();

private:
    void setupUi();
    void refreshWarning();
    void refreshOkState();
    bool isValidIndex(int index) const;

    QComboBox* m_interfaceBox = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLabel* m_warningLabel = nullptr;
    QSpinBox* m_lastOctetBox = nullptr;
    QSpinBox* m_controllerPortBox = nullptr;
    QLabel* m_previewLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QComboBox* m_listenAddressBox = nullptr;
    QSpinBox* m_listenPortBox = nullptr;
    QLabel* m_listenWarningLabel = nullptr;
    QList<NetworkInterfaceInfo> m_interfaces;
    NetworkCardProvider m_cards;
};
