#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// How a text or barcode object gets a serial number: which source feeds it,
// the template of the text and the counter of the built-in local source. The
// objects only store, copy, compare and persist it.
struct NumberingConfig
{
    static constexpr const char* kLocalSource = "local";
    static constexpr const char* kDefaultFormat = "{prefix}{n}{suffix}";

    bool enabled = false;
    QString sourceLogicalId = QLatin1String(kLocalSource);
    QString format = QLatin1String(kDefaultFormat);
    QString prefix;
    QString suffix;
    qint32 padding = 3;
    qint64 startValue = 1;
    qint64 step = 1;
    // Position of the local counter. Not saved in files. Without
    // currentValueSet a 0 means "not initialised" (the counter starts at
    // startValue); every stored position sets the flag, so that a countdown
    // can pass through 0. Numbering::localValue applies the rule.
    qint64 currentValue = 0;
    bool currentValueSet = false;

    bool isValid() const { return step != 0 && padding >= 0; }
    bool operator==(const NumberingConfig& other) const;
    bool operator!=(const NumberingConfig& other) const { return !(*this == other); }

    // The eight saved keys, start value and step as decimal strings; other
    // keys of the object are left alone.
    void serialize(QJsonObject& out) const;
    // Never fails: wrong types and missing keys take the defaults; the
    // current value is left as it is.
    void deserialize(const QJsonObject& in);

    // All nine fields (and "currentValueSet" when it is set), for undo
    // snapshots.
    QVariantMap toVariant() const;
    void fromVariant(const QVariantMap& map);
};
