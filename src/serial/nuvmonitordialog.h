#pragma once

#include "serial/nuvlaserstatus.h"

#include <QDialog>
#include <QString>

class NuvLaserMonitor;
class PowerMeterExchange;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSerialPort;
class QTimer;
class QWidget;
class SerialPortTransaction;
struct SerialPortConfig;

// The operator's window onto the laser source: it opens the configured laser
// port, lets the monitor poll it and shows alarms, state, values and identity;
// it sends the setting commands and runs the guide and emission tests; and
// its right-hand panel reads an optional power meter on a port of its own.
// One window at most, opened through showNonModal().
class NuvMonitorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NuvMonitorDialog(QWidget* parent = nullptr);
    ~NuvMonitorDialog() override;

    // Brings the one window forward, creating it (without an owner) when
    // there is none; it closes with `parent` and when the application quits.
    static NuvMonitorDialog* showNonModal(QWidget* parent);

private slots:
    void onConnectClicked();
    void onResetAlarmsClicked();
    void onSetPulseDurationClicked();
    void onSetPowerClicked();
    void onSetPRRClicked();
    void onSetPrepumpClicked();
    void onSaveParamsClicked();
    void onRefreshDeviceInfoClicked();
    void onStatusUpdated(NuvLaserStatus status);
    void onErrorOccurred(QString err);
    void onTestGuideLaserToggled(bool checked);
    void onTestEmissionToggled(bool checked);
    void onPowerMeterRefreshClicked();
    void onPowerMeterConnectClicked();
    void onPowerMeterPoll();

private:
    void setupUi();
    QWidget* createLedIndicator(const QString& caption, QLabel** led);
    void updateLed(QLabel* led, bool alarm, bool ok);
    void updateUiEnabledState(bool connected);
    void updatePowerMeterUiState(bool connected);
    void disconnectPowerMeter();

    QWidget* buildCommandArea();
    QWidget* buildPowerMeterPanel();
    void showLaserPort(const SerialPortConfig& cfg);
    void onLinkHealthChanged(bool healthy);
    void onSerialStateChanged(bool open);
    bool laserPortOpen() const;
    void warn(const QString& title, const QString& text);
    void onPowerMeterExchangeFinished(bool written, const QString& reply);
    void onPowerMeterVersion(const QString& reply);
    void onPowerMeterMode(const QString& reply);
    void onPowerMeterReading(bool written, const QString& reply);
    void countPowerMeterFailure(const char* message);

    SerialPortTransaction* m_transaction = nullptr;
    NuvLaserMonitor* m_monitor = nullptr;
    bool m_deviceInfoShown = false;
    NuvLaserStatus m_lastStatus;
    bool m_hasStatus = false;

    QPushButton* m_connectButton = nullptr;
    QLabel* m_linkStateLabel = nullptr;
    QLabel* m_laserPortLabel = nullptr;
    QLabel* m_idLabel = nullptr;
    QLabel* m_snLabel = nullptr;
    QLabel* m_fwLabel = nullptr;
    QLabel* m_vendorLabel = nullptr;
    QLabel* m_ledBrAlarm = nullptr;
    QLabel* m_ledModuleTempAlarm = nullptr;
    QLabel* m_ledSysAlarm = nullptr;
    QLabel* m_ledPowerAlarm = nullptr;
    QLabel* m_ledReady = nullptr;
    QLabel* m_ledEStop = nullptr;
    QLabel* m_ledEmission = nullptr;
    QLabel* m_ledGuide = nullptr;
    QLabel* m_moduleTempLabel = nullptr;
    QLabel* m_remoteHeadTempLabel = nullptr;
    QLabel* m_mainVoltageLabel = nullptr;
    QLabel* m_auxVoltageLabel = nullptr;
    QLabel* m_brCountLabel = nullptr;
    QLabel* m_sessionBrCountLabel = nullptr;
    QLabel* m_pulseWidthLabel = nullptr;
    QLabel* m_pulseEnergyLabel = nullptr;
    QLabel* m_powerPercentLabel = nullptr;
    QLabel* m_prrLabel = nullptr;
    QLabel* m_prepumpLabel = nullptr;
    QLabel* m_maxPrepumpLabel = nullptr;
    QLabel* m_nominalAvgPowerLabel = nullptr;
    QLabel* m_nominalPulseWidthLabel = nullptr;
    QLabel* m_nominalPulseEnergyLabel = nullptr;
    QLabel* m_nominalPeakPowerLabel = nullptr;
    QLabel* m_prrRangeLabel = nullptr;
    QLabel* m_extPrrRangeLabel = nullptr;
    QLabel* m_modeLabel = nullptr;
    QLabel* m_optionsLabel = nullptr;
    QLabel* m_pulseListLabel = nullptr;
    QComboBox* m_pulseWidthCombo = nullptr;
    QPushButton* m_setPulseWidthButton = nullptr;
    QLineEdit* m_powerEdit = nullptr;
    QPushButton* m_setPowerButton = nullptr;
    QLineEdit* m_prrEdit = nullptr;
    QPushButton* m_setPrrButton = nullptr;
    QLineEdit* m_prepumpEdit = nullptr;
    QPushButton* m_setPrepumpButton = nullptr;
    QPushButton* m_resetAlarmsButton = nullptr;
    QPushButton* m_saveParamsButton = nullptr;
    QPushButton* m_refreshInfoButton = nullptr;
    QPushButton* m_guideTestButton = nullptr;
    QPushButton* m_emissionTestButton = nullptr;

    QSerialPort* m_powerMeterPort = nullptr;
    QTimer* m_powerMeterTimer = nullptr;
    int m_powerMeterFailCount = 0;
    QComboBox* m_powerMeterModelCombo = nullptr;
    QComboBox* m_powerMeterPortCombo = nullptr;
    QComboBox* m_powerMeterBaudCombo = nullptr;
    QPushButton* m_powerMeterRefreshButton = nullptr;
    QPushButton* m_powerMeterConnectButton = nullptr;
    QLabel* m_powerMeterStatusLabel = nullptr;
    QLabel* m_powerValueLabel = nullptr;
    // The meter's exchanges run without blocking the GUI thread; the step
    // says which one is under way.
    enum class PowerMeterStep { Idle, Version, Mode, Reading };
    PowerMeterExchange* m_powerMeterExchange = nullptr;
    PowerMeterStep m_powerMeterStep = PowerMeterStep::Idle;
    QString m_powerMeterVersion;
};
