#pragma once

#include "dialogs/settings/networkinterfaces.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QSpinBox;

// Which local card faces the marking card (or none: the system chooses), the
// card's address and port, and where the RPC server listens. The saved
// addresses are shown and kept whatever they are (a card simulator on the
// loopback included); cards on 192.168.0.x can be chosen by their last
// octet. Every run starts from the saved settings and a fresh enumeration;
// only OK writes, and OK without a change writes nothing new.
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
    void onLastOctetChanged();
    void onControllerIpEdited();
    void onRefreshClicked();
    void onListenAddressChanged();
    void validateAndAccept();

private:
    void setupUi();
    void refreshWarning();
    void refreshOkState();
    bool isValidIndex(int index) const;
    bool addressConflict() const;
    // The card record of a box item; null for the no-binding and saved entries.
    const NetworkInterfaceInfo* recordAt(int index) const;

    QComboBox* m_interfaceBox = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLabel* m_warningLabel = nullptr;
    QLineEdit* m_controllerIpEdit = nullptr;
    QSpinBox* m_lastOctetBox = nullptr;
    QSpinBox* m_controllerPortBox = nullptr;
    QLabel* m_previewLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QComboBox* m_listenAddressBox = nullptr;
    QSpinBox* m_listenPortBox = nullptr;
    QLabel* m_listenWarningLabel = nullptr;
    QList<NetworkInterfaceInfo> m_interfaces;
    int m_recordOffset = 0; // box items before the first card record
    NetworkCardProvider m_cards;
};
