#pragma once

#include "numbering/inumbersource.h"

// The built-in counter "local": its position is each object's own
// currentValue, so the source keeps nothing and never fails.
class LocalCounterSource : public INumberSource
{
    Q_OBJECT
public:
    explicit LocalCounterSource(const QString& logicalId, QObject* parent = nullptr);

    // Registers the "local" factory with the pool.
    static void registerFactory();

    QString typeName() const override { return QStringLiteral("local"); }
    QString logicalId() const override { return m_logicalId; }
    bool ownsCounter() const override { return false; }
    bool start(QString* error) override;
    void stop() override;
    NumberingResult nextValue(const NumberingRequest& request) override;
    bool peekValue(QString* text, qint64* value, const NumberingConfig* config) override;

private:
    QString m_logicalId;
};
