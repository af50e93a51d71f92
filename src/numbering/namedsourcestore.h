#pragma once

#include "numbering/namedcountersource.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The named counters: finds the folder of their files, loads, creates,
// removes and renames them, writes them back, and registers every counter it
// holds in the number source pool under its name.
class NamedSourceStore : public QObject
{
public:
    static constexpr const char* kFolderName = "numbering_sources";

    static NamedSourceStore* instance();

    bool ensureDir(QString* error);
    QString sourceDir();
    QString sanitizeName(const QString& name) const;
    QString filePathFor(const QString& name);
    bool fileExists(const QString& name);

    NamedCounterSource* byName(const QString& name) const;
    QStringList names() const;
    QList<NamedCounterSource*> sources() const;

    // With overwrite an existing file and counter of that name are replaced,
    // the file atomically: a failed save leaves both as they were.
    NamedCounterSource* create(const QString& name, bool overwrite, QString* error);
    // Without deleteFile the counter is saved on its way out.
    bool remove(const QString& name, bool deleteFile, QString* error);
    bool rename(const QString& oldName, const QString& newName, QString* error);
    NamedCounterSource* ensureLoaded(const QString& name, QString* error);

    static bool readFile(const QString& path, QString* name, QString* id, qint64* next, bool* initialized,
                         QString* error);

    int loadAll();
    int rescan();
    void saveAll();
    int migrateLegacyConfigs();

    void registerSource(const std::shared_ptr<NamedCounterSource>& source);
    enum class Leave { SaveFirst, Discard };
    // Takes the counter out of the pool and the store; it is saved first
    // unless its file is being deleted or replaced.
    void unregisterSource(const QString& name, Leave leave = Leave::SaveFirst);

private:
    NamedSourceStore() = default;

    QHash<QString, std::shared_ptr<NamedCounterSource>> m_sources;
    QString m_dirPath;
};
