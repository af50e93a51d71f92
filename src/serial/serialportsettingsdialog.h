#pragma once

#include "serial/serialportconfig.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// Edits one serial port's settings: lists the ports, shows the chosen one's
// details and the character time, test-opens the port and refuses to close
// with an invalid configuration. It stores nothing; the caller reads config().
class SerialPortSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SerialPortSettingsDialog(const SerialPortConfig& config, QWidget* parent = nullptr);

    SerialPortConfig config() const { return m_config; }

private slots:
    void onRefreshClicked();
    void onPortChanged(int idx);
    void onTestClicked();
    void onBaudChanged();
    void onDataBitsChanged();
    void onParityChanged();
    void onStopBitsChanged();
    void onFlowControlChanged();
    void onOkClicked();

private:
    void setupUi();
    void refreshPortList();
    int findPortIndex(const QString& name) const;
    const SerialPortEntry* enumeratedPort(const QString& name) const;
    void updatePortDetails();
    void syncConfigFromUi();
    void updateCharTimeLabel();
    void updateStatusLabel(const QString& text, const QString& colour);
    void invalidateTestState();
    void checkInitialPortAvailability();

    SerialPortConfig m_config;
    QList<SerialPortEntry> m_ports;
    QString m_initialPortName;
    bool m_testPassed = false;
    bool m_updating = false;

    QComboBox* m_portCombo = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QLabel* m_manufacturerLabel = nullptr;
    QLabel* m_locationLabel = nullptr;
    QComboBox* m_baudCombo = nullptr;
    QComboBox* m_dataBitsCombo = nullptr;
    QComboBox* m_parityCombo = nullptr;
    QComboBox* m_stopBitsCombo = nullptr;
    QComboBox* m_flowCombo = nullptr;
    QLabel* m_charTimeLabel = nullptr;
    QPushButton* m_testButton = nullptr;
    QLabel* m_statusLabel = nullptr;
};
