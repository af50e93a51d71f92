#pragma once

#include <QJsonObject>
#include <QString>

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

    bool operator==(const SerialPortConfig& other) const;
    bool operator!=(const SerialPortConfig& other) const { return !(*this == other); }

    QJsonObject toJson() const;
    // Missing members take the defaults and out-of-range members are
    // corrected, so any object (also an empty one) gives a usable value.
    static SerialPortConfig fromJson(const QJsonObject& json);
};
