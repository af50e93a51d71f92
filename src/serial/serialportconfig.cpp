/*
 * Turns port settings into their other forms: QSerialPort calls, JSON, a short text and the time
 * one character takes on the line. Loading repairs bad line settings, while isValid() only reports
 * them, so values set directly in code must still be checked. Port lists come through one
 * replaceable function, which isPortAvailable() uses as well.
 */
#include "serial/serialportconfig.h"

#include <QJsonValue>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <cmath>
#include <limits>

namespace {

// toJson() and fromJson() share these keys. Changing one makes stored settings fall back to the
// default for that member, since the old key is no longer found.
const QString kPortName = QStringLiteral("portName");
const QString kBaudRate = QStringLiteral("baudRate");
const QString kDataBits = QStringLiteral("dataBits");
const QString kParity = QStringLiteral("parity");
const QString kStopBits = QStringLiteral("stopBits");
const QString kFlowControl = QStringLiteral("flowControl");

// The baud rate is any number, truncated; one that does not fit an int
// counts as invalid rather than overflowing the conversion.
int readBaudRate(const QJsonValue& value)
{
    // A value that is not a number gives the default, 9600.7 gives 9600, and 0.5 truncates to 0.
    // The caller treats every result of 0 as invalid and puts the default rate in its place.
    const double d = value.toDouble(SerialPortConfig::kDefaultBaudRate);
    if (!std::isfinite(d) || d >= double(std::numeric_limits<int>::max()) + 1.0)
        return 0;
    if (d <= 0.0)
        return 0;
    return int(d);
}

int inRangeOr(int value, int low, int high, int fallback)
{
    return (value >= low && value <= high) ? value : fallback;
}

SerialPortEnumerator::Function& installedEnumerator()
{
    // Created on first use, so a list can be installed at any point of start-up. While it is
    // empty, ports() asks the system.
    static SerialPortEnumerator::Function function;
    return function;
}

} // namespace

QList<SerialPortEntry> SerialPortEnumerator::ports()
{
    if (installedEnumerator())
        return installedEnumerator()();
    QList<SerialPortEntry> list;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        list.append({info.portName(), info.description(), info.manufacturer(), info.systemLocation()});
    return list;
}

void SerialPortEnumerator::install(Function function)
{
    installedEnumerator() = std::move(function);
}

bool SerialPortConfig::isValid() const
{
    // An empty name fails here, so a default-constructed config is not valid although its line
    // settings are. Whether the port exists is not looked at.
    return !portName.isEmpty() && baudRate > 0 && dataBits >= 5 && dataBits <= 8 && parity >= 0 && parity <= 4
        && stopBits >= 1 && stopBits <= 3 && flowControl >= 0 && flowControl <= 2;
}

double SerialPortConfig::charTimeMs() const
{
    if (baudRate <= 0)
        return 0.0;
    // Stop bits are codes, not counts: 3 stands for one and a half.
    const double stop = stopBits == 2 ? 2.0 : (stopBits == 3 ? 1.5 : 1.0);
    // The leading 1 is the start bit. For 8N1 this gives 1 + 8 + 0 + 1 = 10 bits, about 1.04 ms at
    // 9600 baud; 8E1 has 11 bits, about 1.15 ms.
    const double bits = 1.0 + dataBits + (parity != 0 ? 1.0 : 0.0) + stop;
    return bits * 1000.0 / baudRate;
}

QString SerialPortConfig::displayString() const
{
    // Indexed by the parity code, so the order must stay none, even, odd, space, mark.
    static const char* const letters[] = {"N", "E", "O", "S", "M"};
    const QString letter = QLatin1String(parity >= 0 && parity <= 4 ? letters[parity] : "N");
    const QString stop = stopBits == 2 ? QStringLiteral("2") : (stopBits == 3 ? QStringLiteral("1.5") : QStringLiteral("1"));
    return QStringLiteral("%1 @ %2 %3%4%5").arg(portName).arg(baudRate).arg(dataBits).arg(letter, stop);
}

bool SerialPortConfig::isPortAvailable(const QString& name)
{
    if (name.isEmpty())
        return false;
    const auto ports = SerialPortEnumerator::ports();
    for (const SerialPortEntry& port : ports) {
        if (port.portName == name)
            return true;
    }
    return false;
}

void SerialPortConfig::applyTo(QSerialPort& port) const
{
    port.setPortName(portName);
    port.setBaudRate(baudRate, QSerialPort::AllDirections);
    port.setDataBits(dataBits == 5   ? QSerialPort::Data5
                     : dataBits == 6 ? QSerialPort::Data6
                     : dataBits == 7 ? QSerialPort::Data7
                                     : QSerialPort::Data8);
    // The parity codes are this struct's own numbering: even is 1 here but 2 in
    // QSerialPort::Parity. They have to be mapped one by one; a cast would select the wrong
    // parity.
    port.setParity(parity == 1   ? QSerialPort::EvenParity
                   : parity == 2 ? QSerialPort::OddParity
                   : parity == 3 ? QSerialPort::SpaceParity
                   : parity == 4 ? QSerialPort::MarkParity
                                 : QSerialPort::NoParity);
    port.setStopBits(stopBits == 2   ? QSerialPort::TwoStop
                     : stopBits == 3 ? QSerialPort::OneAndHalfStop
                                     : QSerialPort::OneStop);
    port.setFlowControl(flowControl == 1   ? QSerialPort::HardwareControl
                        : flowControl == 2 ? QSerialPort::SoftwareControl
                                           : QSerialPort::NoFlowControl);
}

bool SerialPortConfig::operator==(const SerialPortConfig& other) const
{
    return portName == other.portName && baudRate == other.baudRate
        && dataBits == other.dataBits && parity == other.parity
        && stopBits == other.stopBits && flowControl == other.flowControl;
}

QJsonObject SerialPortConfig::toJson() const
{
    QJsonObject json;
    json.insert(kPortName, portName);
    json.insert(kBaudRate, baudRate);
    json.insert(kDataBits, dataBits);
    json.insert(kParity, parity);
    json.insert(kStopBits, stopBits);
    json.insert(kFlowControl, flowControl);
    return json;
}

SerialPortConfig SerialPortConfig::fromJson(const QJsonObject& json)
{
    SerialPortConfig cfg;
    cfg.portName = json.value(kPortName).toString();
    cfg.baudRate = readBaudRate(json.value(kBaudRate));
    // toInt() takes whole numbers only: 7.5 or a string yields the default. A whole number outside
    // the range, such as 9, passes here and is corrected below.
    cfg.dataBits = json.value(kDataBits).toInt(kDefaultDataBits);
    cfg.parity = json.value(kParity).toInt(kDefaultParity);
    cfg.stopBits = json.value(kStopBits).toInt(kDefaultStopBits);
    cfg.flowControl = json.value(kFlowControl).toInt(kDefaultFlowControl);

    if (cfg.baudRate <= 0)
        cfg.baudRate = kDefaultBaudRate;
    // The port name is not corrected, so a config loaded without one still fails isValid().
    cfg.dataBits = inRangeOr(cfg.dataBits, 5, 8, kDefaultDataBits);
    cfg.parity = inRangeOr(cfg.parity, 0, 4, kDefaultParity);
    cfg.stopBits = inRangeOr(cfg.stopBits, 1, 3, kDefaultStopBits);
    cfg.flowControl = inRangeOr(cfg.flowControl, 0, 2, kDefaultFlowControl);
    return cfg;
}
