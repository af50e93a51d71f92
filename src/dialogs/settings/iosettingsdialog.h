/*
 * Declares the dialog that shows and switches the card's ports through one MarkController. Its
 * slots fall into two groups: those that take port words or the connection state, and those that
 * take a new value from a trigger control. Private helpers build the interface, pass words to the
 * lamps and load or save the trigger settings. The widget pointers start null, so nothing may use
 * them until the interface has been built.
 */
#pragma once

#include "controller/markcontroller.h"

#include <QDialog>
#include <QList>

// Forward declarations are enough because the class holds these widgets only by pointer;
// MarkController needs its full header for the nested ConnectionState type.
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;
class QSpinBox;

// The card's digital ports live: 24 input lamps, 16 output lamps and boxes
// that switch an output at once, the PWM duty of O14/O15, the laser source's
// eight output bits, and the three input triggers, saved on every change.
// Closing undoes nothing.
class IoSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit IoSettingsDialog(MarkController* controller, QWidget* parent = nullptr);

private slots:
    // Twenty-four inputs do not fit in 16 bits, so they arrive in a uint, while the sixteen
    // outputs fill a ushort exactly.
    void onIoStateChanged(uint inputPort, ushort outputPort);
    void onConnectionStateChanged(MarkController::ConnectionState s);
    void onStartInputPortChanged(int idx);
    void onAbortInputPortChanged(int idx);
    void onFlyInputPortChanged(int idx);
    void onStartPolarityChanged(int idx);
    void onAbortPolarityChanged(int idx);
    void onFlyPolarityChanged(int idx);
    void onStartDebounceChanged(int ms);
    void onAbortDebounceChanged(int ms);
    void onLaserInputPortChanged(uchar value);

private:
    void setupUi();
    void setupTriggerUi(QGridLayout* grid, int& row);
    void sendOneOutput(int port, bool on);
    int pwmForPort(int port) const;
    void setControlsEnabled(bool on);
    void applyInputPortToUi(uint word);
    void applyOutputPortToUi(ushort word);
    void applyLaserInputPortToUi(uchar value);
    void syncCheckboxesFromOutputPort(ushort word);
    void loadTriggerSettings();
    void saveTriggerSettings();
    bool validateTriggerPorts();
    void updateTriggerControlsEnabled();
    // Takes the remembered port by reference, so one function can serve several port boxes, each
    // with its own variable.
    void portChanged(QComboBox* box, int& lastGood);
    void setStatus(const QString& text, const char* style);

    MarkController* m_controller = nullptr;
    QList<QLabel*> m_inputLamps;
    QList<QLabel*> m_outputLamps;
    QList<QCheckBox*> m_outputBoxes;
    QSlider* m_o14Slider = nullptr;
    QSlider* m_o15Slider = nullptr;
    QLabel* m_o14Value = nullptr;
    QLabel* m_o15Value = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_startPort = nullptr;
    QComboBox* m_startLevel = nullptr;
    QSpinBox* m_startDebounce = nullptr;
    QComboBox* m_abortPort = nullptr;
    QComboBox* m_abortLevel = nullptr;
    QSpinBox* m_abortDebounce = nullptr;
    QComboBox* m_flyPort = nullptr;
    QComboBox* m_flyLevel = nullptr;
    QLabel* m_flyPlaceholder = nullptr;
    QList<QLabel*> m_laserLamps;
    uchar m_lastLaserByte = 255;
    int m_lastGoodStartPort = -1;
    int m_lastGoodAbortPort = -1;
    int m_lastGoodFlyPort = -1;
    bool m_loading = false;
    quint32 m_lastInputWord = 0xFFFFFFFFu;
    quint16 m_lastOutputWord = 0xFFFF;
    QString m_lastStateText;
    bool m_syncing = false;
};
