#pragma once

#include "numbering/inumbersource.h"

#include <QString>

// A counter of its own for one text or barcode object, kept in a ".vts" file
// of its own (schema "tarvex.vts/1") in the per-object counter folder. The
// store creates, loads and removes these; callers that set next directly
// set dirty and save.
class VtsSource : public INumberSource
{
    Q_OBJECT
public:
    static constexpr const char* kSchema = "tarvex.vts/1";

    VtsSource(const QString& id, const QString& name, const QString& filePath, qint64 next, quint64 objectId,
              const QString& ownerDoc, QObject* parent = nullptr);

    QString typeName() const override { return QStringLiteral("vts"); }
    QString logicalId() const override { return id; }
    QString displayName() const override { return name; }
    bool start(QString* error) override;
    void stop() override;
    NumberingResult nextValue(const NumberingRequest& request) override;
    bool peekValue(QString* text, qint64* value, const NumberingConfig* config) override;
    NumberingResult peekValues(const NumberingRequest& request) override;
    // Saves when values were handed out since the last save, so that a crash
    // after a job cannot hand them out again.
    bool persist(QString* error) override;
    // Returns to the round's first value when the counter still stands where
    // the round left it; later rounds would otherwise be handed out twice.
    bool stepBack(const NumberingRequest& request, const NumberingResult& result) override;

    // Replaces the file atomically; on failure the old file and dirty stay.
    bool save(QString* error = nullptr);

    QString id;
    QString name;
    QString filePath;
    QString ownerDoc; // file of the owner's document; "" while it was unsaved
    qint64 next = 1;
    quint64 objectId = 0;
    bool dirty = false;

private:
    NumberingResult walk(const NumberingRequest& request, bool consume);
};
