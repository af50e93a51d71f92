#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

class QSerialPort;

// One port as the system lists it.
struct SerialPortEntry
{
    QString portName;
    QString description;
    QString manufacturer;
    QString systemLocation;
};

// The one place that lists the system's serial ports. Tests install their
// own list: the system's enumeration does not report pseudo-terminals.
class SerialPortEnumerator
{
public:
    using Function = std::function<QList<SerialPortEntry>()>;
    static QList<SerialPortEntry> ports();
    // An empty function restores the system's enumeration.
    static void install(Function function);
};

// Settings of one serial port, as the settings store keeps them for the
// laser-source monitor and the general-purpose port. The integer members
// carry QSerialPort's enumeration values.
struct SerialPortConfig
{
    static constexpr int kDefaultBaudRate = 115200;
    static constexpr int kDefaultDataBits = 8;
    static constexpr int kDefaultParity = 0;
    static constexpr int kDefaultStopBits = 1;
    static constexpr int kDefaultFlowControl = 0;

    QString portName; // empty = no port configured
    int baudRate = kDefaultBaudRate;
    int dataBits = kDefaultDataBits;
    int parity = kDefaultParity;
    int stopBits = kDefaultStopBits;
    int flowControl = kDefaultFlowControl;

    // A port is named and every line setting is one of its codes.
    bool isValid() const;
    // Duration of one character (start bit, data, parity, stop bits) in ms;
    // 0 when the baud rate is not positive.
    double charTimeMs() const;
    // "COM3 @ 115200 8N1"
    QString displayString() const;
    // Enumerates afresh; the name must match exactly.
    static bool isPortAvailable(const QString& name);
    // Puts these settings onto a port, mapping unknown codes to the defaults.
    void applyTo(QSerialPort& port) const;

    bool operator==(const SerialPortConfig& other) const;
    bool operator!=(const SerialPortConfig& other) const { return !(*this == other); }

    QJsonObject toJson() const;
    // Missing members take the defaults and out-of-range members are
    // corrected, so any object (also an empty one) gives a usable value.
    static SerialPortConfig fromJson(const QJsonObject& json);
};
