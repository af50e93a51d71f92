#pragma once

#include "numbering/inumbersource.h"

// A counter that objects share by name and whose position lives in its own
// counter file (schema "tarvex.numsrc/1"). Until it is initialised its first
// value is the start value of the object that asks.
class NamedCounterSource : public INumberSource
{
public:
    static constexpr const char* kSchema = "tarvex.numsrc/1";

    NamedCounterSource(const QString& name, const QString& filePath, const QString& id, qint64 next,
                       bool initialized, QObject* parent = nullptr);

    QString typeName() const override { return QStringLiteral("local"); }
    QString logicalId() const override { return m_name; }
    QString displayName() const override { return m_name; }
    bool ownsCounter() const override { return true; }
    bool start(QString* error) override;
    void stop() override;
    NumberingResult nextValue(const NumberingRequest& request) override;
    bool peekValue(QString* text, qint64* value, const NumberingConfig* config) override;
    NumberingResult peekValues(const NumberingRequest& request) override;
    // Saves when the position changed since the last save.
    bool persist(QString* error) override;
    // Returns to the round's first value when the counter still stands where
    // the round left it; otherwise later rounds have taken values since, and
    // stepping back would hand those out again.
    bool stepBack(const NumberingRequest& request, const NumberingResult& result) override;

    const QString& name() const { return m_name; }
    const QString& filePath() const { return m_filePath; }
    const QString& id() const { return m_id; }
    qint64 next() const { return m_next; }
    bool isInitialized() const { return m_initialized; }
    bool isDirty() const { return m_dirty; }

    void setNext(qint64 value);
    void setInitialized(qint64 value) { setNext(value); }
    void renameTo(const QString& name, const QString& filePath);
    bool save(QString* error);

private:
    // Walks the request as nextValue does; consume decides whether the
    // counter keeps the new position.
    NumberingResult walk(const NumberingRequest& request, bool consume);

    QString m_name;
    QString m_filePath;
    QString m_id;
    qint64 m_next = 0;
    bool m_initialized = false;
    bool m_dirty = false;
};
