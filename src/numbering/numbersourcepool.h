#pragma once

#include "numbering/inumbersource.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The definition of one source, as kept under "numbering/sources".
struct SourceConfig
{
    QString logicalId;
    QString type;
    QJsonObject params;

    QJsonObject toJson() const;
    static SourceConfig fromJson(const QString& logicalId, const QJsonObject& object);
};

// Builds a source from its definition, or returns an empty pointer with the
// reason in *error.
using SourceFactory = std::function<std::shared_ptr<INumberSource>(const SourceConfig& config, QString* error)>;

// The process-wide registry of number sources: factories by type, the
// configured sources and the live ones by logical id. "local", the built-in
// local counter, is always there. Named counters ("local" type under another
// id) belong to the named-counter store, which registers them here.
class NumberingSourcePool : public QObject
{
    Q_OBJECT
public:
    static NumberingSourcePool* instance();
    ~NumberingSourcePool() override;

    bool registerFactory(const QString& type, SourceFactory factory);
    void unregisterFactory(const QString& type);
    QStringList registeredTypes() const;
    bool isValidLogicalId(const QString& logicalId, QString* error) const;

    void initialize(QList<QString>* failedIds);
    // False with the reason when the source could not be created or started;
    // a definition whose source failed stays configured (and in the
    // settings), so that startSource can try again.
    bool addSource(const SourceConfig& config, QString* error);
    // The old source runs until the new one does: when the new one cannot be
    // created or started, nothing changes and the result is false.
    bool updateSource(const SourceConfig& config, QString* error);
    bool removeSource(const QString& logicalId, QString* error);
    bool renameSource(const QString& oldId, const QString& newId, QString* error);
    bool startSource(const QString& logicalId, QString* error);
    void stopSource(const QString& logicalId);

    bool addRuntimeSource(const SourceConfig& config, std::shared_ptr<INumberSource> source, QString* error);
    bool removeRuntimeSource(const QString& logicalId, QString* error);

    std::shared_ptr<INumberSource> getSource(const QString& logicalId) const;
    bool exists(const QString& logicalId) const;
    QList<SourceConfig> allSources() const;
    QStringList allLogicalIds() const;
    QHash<QString, INumberSource::State> allStates() const;
    void shutdown();

    // Set by the marking coordinator while a job holds the document.
    bool markingInProgress = false;

signals:
    void sourcesChanged();
    void sourceStateChanged(QString logicalId, INumberSource::State state, QString detail);

private:
    NumberingSourcePool();

    std::shared_ptr<INumberSource> createFromFactory(const SourceConfig& config, QString* error) const;
    void connectSourceSignals(const std::shared_ptr<INumberSource>& source);
    // Takes a live source into the pool under config's id and keeps its
    // definition in the settings.
    void install(const SourceConfig& config, const std::shared_ptr<INumberSource>& source);
    // Makes a running source of an external type, or an empty pointer with
    // the reason.
    std::shared_ptr<INumberSource> createStarted(const SourceConfig& config, QString* error) const;
    bool updateToNamedCounter(const SourceConfig& config, QString* error);

    QHash<QString, SourceFactory> m_factories;
    QHash<QString, std::shared_ptr<INumberSource>> m_sources;
    QHash<QString, SourceConfig> m_configs;
};
