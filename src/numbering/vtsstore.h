#pragma once

#include "numbering/numberingconfig.h"
#include "numbering/vtssource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class MarkDocument;

// The per-object counters of the process: their folder, loading, lookups,
// names, writing back, and their upkeep as objects come and go.
//
// Object ids start at 1 in every document, so an owner id alone does not say
// whose a counter is: a counter is an object's when the object names it, or
// when its owner id is the object's and its owner document is this one.
// Counters that a saved document file may still name are never removed.
class VtsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kFolderName = "vts_source";

    static VtsStore* instance();

    void loadAll();
    // Writes every dirty counter.
    void saveAll();
    // After the document was written to `savedPath`: the counters it names
    // that have no owner document take that path, counters of deleted
    // objects go when the saved file no longer holds the object, then every
    // dirty counter is written.
    void saveAll(MarkDocument* doc, const QString& savedPath);
    // The same for a save to the document's own path.
    void saveAll(MarkDocument* doc);
    bool writeSource(VtsSource* source, QString* error);
    bool ensureDir(QString* error);
    QString folder() const { return m_dir; }
    static bool readSource(const QString& path, VtsSource** out, QString* error);
    void registerSource(const std::shared_ptr<VtsSource>& source);
    // Takes the counter out of the pool and the table and deletes its file.
    void removeSource(const QString& id);

    // Without a document the owner id alone decides.
    VtsSource* byObject(quint64 objectId, const MarkDocument* doc = nullptr) const;
    VtsSource* byId(const QString& id) const;
    VtsSource* byName(const QString& name) const;
    QList<VtsSource*> sources() const;
    QString uniqueName(const QString& base) const;
    QString uniqueFileName(const QString& base) const;

    VtsSource* createForObject(MarkDocument* doc, quint64 objectId, const NumberingConfig& config,
                               const QString& name, QString* error);
    VtsSource* ensureForObject(MarkDocument* doc, quint64 objectId, const NumberingConfig& config,
                               const QString& name, QString* error);
    // With a document the counter stays, registered and on disk, until the
    // document is saved without the object (undo may bring it back); true
    // when the counter is let go. Without a document it goes at once.
    bool deleteForObject(MarkDocument* doc, quint64 objectId);
    int pruneOrphans(MarkDocument* doc);
    int migrateLocal(MarkDocument* doc, QList<QString>* errors);
    int rebuildMissing(MarkDocument* doc, QList<QString>* errors);
    // For an added object that names another object's counter (a copy): a
    // counter of its own that goes on from the other's next value, bound
    // straight into the object. Null when the object is no such copy or the
    // counter could not be made (logged; the copy keeps the old counter).
    VtsSource* adoptCopiedObject(MarkDocument* doc, quint64 objectId);
    // Follows the document's objects for as long as `context` lives: a copy
    // gets a counter of its own, a deleted object's counter waits for the
    // next save, a reset prunes the orphans. The window and the SDK's own
    // document follow theirs alike.
    void follow(MarkDocument* doc, QObject* context);

    // Held while objects are added that join the counter their settings name
    // (a new barcode a client puts on another object's counter): no copy, so
    // no counter of their own, which would mark the other's serials again.
    class JoiningAdd
    {
    public:
        JoiningAdd() { ++VtsStore::instance()->m_joining; }
        ~JoiningAdd() { --VtsStore::instance()->m_joining; }
        JoiningAdd(const JoiningAdd&) = delete;
        JoiningAdd& operator=(const JoiningAdd&) = delete;
    };

private:
    VtsStore() = default;

    int m_joining = 0;

    // The counter's owner document is doc's file; a counter without one
    // counts only when made in this process (older files never recorded it).
    void forgetName(const QString& name);
    bool ownedHere(const VtsSource* source, const MarkDocument* doc) const;
    bool namedByOthers(const MarkDocument* doc, const QString& id, quint64 exceptObjectId) const;
    // The frame of migrateLocal and rebuildMissing: one undo step, one new
    // counter for each object that wants names a base name for.
    // countsLocally: the objects counted in their own currentValue, which
    // runs one step ahead of the value they mark next.
    int rebindObjects(MarkDocument* doc, const QString& undoText, QList<QString>* errors, bool countsLocally,
                      const std::function<bool(const NumberingConfig&, QString*)>& wants);

    QHash<QString, std::shared_ptr<VtsSource>> m_sources;
    QString m_dir;
    QSet<QString> m_madeHere;    // ids created by this process
    QSet<QString> m_letGo;       // ids whose objects were deleted, unsaved
    QHash<QString, QSet<QString>> m_savedInto; // id -> files that may still name it
    QSet<QString> m_ownerCounted; // ids whose owner file is among those
    QHash<QString, int> m_nameUse; // case-folded name -> counters bearing it
};
