#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// How a text or barcode object's content is produced by numbering: the source
// that feeds it and the template that renders a value. A plain value type.
struct NumberingConfig
{
    bool enabled = false;
    QString sourceLogicalId = QStringLiteral("local");
    QString format = QStringLiteral("{prefix}{n}{suffix}");
    QString prefix;
    QString suffix;
    qint32 padding = 3;
    qint64 startValue = 1;
    qint64 step = 1;
    // Position of the built-in local counter; 0 = not initialised. Part of the
    // snapshot form, not of the file form.
    qint64 currentValue = 0;

    bool isValid() const { return step != 0 && padding >= 0; }
    bool operator==(const NumberingConfig& other) const;
    bool operator!=(const NumberingConfig& other) const { return !(*this == other); }

    void serialize(QJsonObject& out) const;
    void deserialize(const QJsonObject& in);
    QVariantMap toVariant() const;
    void fromVariant(const QVariantMap& map);
};
