#pragma once

#include "commands/commandexecutor.h"
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUndoStack>
#include <condition_variable>
#include <mutex>
#include <thread>

// Holds the document lock on a thread of its own until release() (or the
// end of the scope), the way a marking job's capture does.
class ForeignLockHolder
{
public:
    explicit ForeignLockHolder(MarkDocument& doc)
        : m_thread([this, &doc] {
            std::unique_lock<std::mutex> lk(m_mutex);
            m_locked = doc.tryLock();
            m_taken = true;
            m_cv.notify_all();
            m_cv.wait(lk, [this] { return m_release; });
            if (m_locked)
                doc.unlock();
        })
    {
        std::unique_lock<std::mutex> lk(m_mutex);
        m_cv.wait(lk, [this] { return m_taken; });
    }
    ~ForeignLockHolder() { release(); }

    bool holds() const { return m_locked; }
    void release()
    {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_taken = false;
    bool m_locked = false;
    bool m_release = false;
    std::thread m_thread;
};

// A test object that names dependents (like a barcode its custom text) and
// reports its destruction.
class DependentTestObject : public TestObject
{
public:
    ~DependentTestObject() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    QList<quint64> dependentObjectIds() const override { return m_dependents; }
    void setDependents(const QList<quint64>& ids) { m_dependents = ids; }
    void setDestroyedFlag(bool* flag) { m_destroyed = flag; }

private:
    QList<quint64> m_dependents;
    bool* m_destroyed = nullptr;
};

inline TestObject* addRect(MarkDocument& doc, const QRectF& r, const QString& name = QString())
{
    auto object = std::make_unique<TestObject>();
    object->setPath(TestObject::rect(r.x(), r.y(), r.width(), r.height()));
    object->setName(name);
    TestObject* raw = object.get();
    doc.addObject(std::move(object));
    return raw;
}

// A group of the given objects, added after them; its members' world
// transforms run through it.
inline MarkGroup* addGroup(MarkDocument& doc, const QList<MarkObject*>& members)
{
    auto group = std::make_unique<MarkGroup>();
    MarkGroup* raw = group.get();
    const quint64 id = doc.addObject(std::move(group));
    for (MarkObject* m : members) {
        raw->addChild(m->id());
        m->setParentGroupId(id);
    }
    raw->markDirty();
    return raw;
}

// Everything a refused edit must leave alone: every object's record in list
// order, the layer blocks, the selection and the undo history.
inline QByteArray documentFingerprint(const MarkDocument& doc)
{
    QJsonArray records;
    for (const auto& object : doc.objects()) {
        QJsonObject json;
        object->serialize(json);
        json.insert("locked", object->isLocked());
        json.insert("parent", QString::number(object->parentGroupId()));
        records.append(json);
    }
    // A cheap position-sensitive sum over the 16 MiB of layer blocks.
    quint64 sum = 0;
    for (int slot = 0; slot < MarkParams::kSlotCount; ++slot) {
        const auto* words = reinterpret_cast<const quint64*>(&doc.params(slot));
        for (std::size_t i = 0; i < sizeof(MarkParams) / sizeof(quint64); ++i)
            sum = (sum ^ words[i]) * 1099511628211ull + quint64(slot);
    }
    QByteArray out = QJsonDocument(records).toJson(QJsonDocument::Compact);
    out += QByteArray::number(sum, 16);
    const QUndoStack* stack = doc.executor()->undoStack();
    out += QByteArray::number(stack->count()) + '/' + QByteArray::number(stack->index()) + '/'
        + stack->undoText().toUtf8() + '/' + QByteArray::number(doc.taskCount());
    for (const quint64 id : doc.executor()->selection())
        out += ',' + QByteArray::number(id);
    return out;
}
