#include "serial/serialportconfig.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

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

} // namespace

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
    cfg.dataBits = json.value(kDataBits).toInt(kDefaultDataBits);
    cfg.parity = json.value(kParity).toInt(kDefaultParity);
    cfg.stopBits = json.value(kStopBits).toInt(kDefaultStopBits);
    cfg.flowControl = json.value(kFlowControl).toInt(kDefaultFlowControl);

    if (cfg.baudRate <= 0)
        cfg.baudRate = kDefaultBaudRate;
    cfg.dataBits = inRangeOr(cfg.dataBits, 5, 8, kDefaultDataBits);
    cfg.parity = inRangeOr(cfg.parity, 0, 4, kDefaultParity);
    cfg.stopBits = inRangeOr(cfg.stopBits, 1, 3, kDefaultStopBits);
    cfg.flowControl = inRangeOr(cfg.flowControl, 0, 2, kDefaultFlowControl);
    return cfg;
}
