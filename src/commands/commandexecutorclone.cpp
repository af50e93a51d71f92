// Cloning, duplicate, paste and conversion to editable shapes of
// CommandExecutor. Every copy gets a fresh id and mark order 0 and is added by
// its own AddObjectCommand inside the operation's macro.

#include "commands/addobjectcommand.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/ungroupcommand.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "numbering/numberinground.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "objects/textbarcodelink.h"

#include <QHash>
#include <QSet>
#include <QUndoStack>
#include <algorithm>

namespace {

// What a linked text shows. A detached text (a clipboard copy) has no
// document to read its barcode from; the barcode it names in this document
// is taken then, so that a lone pasted text keeps its content.
QString shownText(const MarkText& source, const MarkDocument* document)
{
    if (source.sourceBarcodeId() == 0 || source.document() || !document)
        return source.text();
    QString content;
    if (TextBarcodeLink::barcodeContent(document->findById(source.sourceBarcodeId()), &content))
        return content;
    return source.text();
}

// A copy of a linked text stands on its own, showing what its source shows.
void unlinkCopiedText(MarkObject* copy, const MarkObject& source, const MarkDocument* document)
{
    auto* text = dynamic_cast<MarkText*>(copy);
    const auto* sourceText = dynamic_cast<const MarkText*>(&source);
    if (!text || !sourceText || text->sourceBarcodeId() == 0)
        return;
    const QString content = shownText(*sourceText, document);
    text->setSourceBarcodeId(0);
    text->setText(content);
}

void emptyGroupCopy(MarkObject* copy)
{
    auto* group = dynamic_cast<MarkGroup*>(copy);
    if (!group)
        return;
    group->setChildSnapshots({});
    const QList<quint64> children = group->children();
    for (const quint64 child : children)
        group->removeChild(child);
}

// A group copy may have built its outline while it had no children in any
// document; it is rebuilt from the children it holds now.
void refreshGroupCopy(MarkObject* copy)
{
    if (dynamic_cast<MarkGroup*>(copy)) {
        copy->markDirty();
        copy->markFillDirty();
    }
}

void invalidateTree(MarkDocument* document, quint64 id, QSet<quint64>& seen)
{
    if (seen.contains(id))
        return;
    seen.insert(id);
    const MarkObject* object = document->findById(id);
    if (!object)
        return;
    object->markFillDirty();
    object->invalidateGeometryCache();
    if (const auto* group = dynamic_cast<const MarkGroup*>(object)) {
        for (const quint64 child : group->children())
            invalidateTree(document, child, seen);
    }
}

void rebuildAndReportTree(MarkDocument* document, quint64 id, QSet<quint64>& seen)
{
    if (seen.contains(id))
        return;
    seen.insert(id);
    const MarkObject* object = document->findById(id);
    if (!object)
        return;
    document->scheduleGeometryRebuild(id, true);
    document->notifyObjectChanged(id);
    if (const auto* group = dynamic_cast<const MarkGroup*>(object)) {
        for (const quint64 child : group->children())
            rebuildAndReportTree(document, child, seen);
    }
}

// A member copied to top level (a barcode's custom text kept in a group)
// stands where it appears.
void placeAtTopLevel(MarkObject* copy, const MarkObject& source)
{
    if (source.parentGroupId() == 0)
        return;
    const ObjectState placed = UngroupCommand::topLevelState(source);
    ObjectState state = copy->captureState();
    state.position = placed.position;
    state.rotation = placed.rotation;
    state.scale = placed.scale;
    copy->restoreState(state);
}

// Every member of the group at any depth; find(id) names the objects.
template<typename Find>
void collectMembers(const Find& find, const MarkObject* object, QSet<quint64>& members)
{
    const auto* group = dynamic_cast<const MarkGroup*>(object);
    if (!group)
        return;
    for (const quint64 childId : group->children()) {
        if (members.contains(childId))
            continue; // a damaged file can make a group its own descendant
        members.insert(childId);
        collectMembers(find, find(childId), members);
    }
}

struct Conversion
{
    MarkDocument* document;
    QUndoStack* stack;
    QString text;
    QSet<quint64> members; // held by the groups being converted, at any depth
    QSet<quint64> converted;

    // One level: a class without an editable form is copied as it is. A
    // barcode's custom text goes with the barcode (removing the barcode takes
    // it along): converted as a member of its converted group, or else as a
    // top-level object.
    quint64 convert(const MarkObject& source, quint64 parentId)
    {
        converted.insert(source.id());
        if (const auto* barcode = dynamic_cast<const MarkBarcode*>(&source)) {
            const quint64 hrtId = barcode->customHrtTextId();
            const auto* hrt = hrtId ? dynamic_cast<const MarkText*>(document->findById(hrtId)) : nullptr;
            if (hrt && !converted.contains(hrtId) && !members.contains(hrtId))
                convert(*hrt, 0);
        }

        std::unique_ptr<MarkObject> shape = source.toEditableShape();
        if (!shape) {
            shape = source.clone();
            if (!shape)
                return 0;
            unlinkCopiedText(shape.get(), source, document);
            // Its custom text has become an object of its own.
            if (auto* barcodeCopy = dynamic_cast<MarkBarcode*>(shape.get())) {
                barcodeCopy->setCustomHrtTextId(0);
                barcodeCopy->setHrtMode(MarkBarcode::HrtMode(barcodeCopy->hrtMode() & MarkBarcode::HrtBuiltIn));
            }
        }
        if (parentId == 0)
            placeAtTopLevel(shape.get(), source);
        const quint64 id = document->allocateId();
        if (id == 0)
            return 0;
        shape->setId(id);
        shape->setParentGroupId(parentId);
        shape->setMarkOrder(0);
        if (const auto* group = dynamic_cast<const MarkGroup*>(&source)) {
            emptyGroupCopy(shape.get());
            auto* groupCopy = dynamic_cast<MarkGroup*>(shape.get());
            for (const quint64 childId : group->children()) {
                const MarkObject* child = document->findById(childId);
                if (!child || converted.contains(childId))
                    continue;
                const quint64 childCopy = convert(*child, id);
                if (childCopy != 0 && groupCopy)
                    groupCopy->addChild(childCopy);
            }
            refreshGroupCopy(shape.get());
        }
        stack->push(new AddObjectCommand(document, std::move(shape), text));
        return id;
    }
};

} // namespace

// ---- the clone step ----------------------------------------------------------------

struct CommandExecutor::CloneSession
{
    // Objects that the copied groups hold, at any depth: copied as members.
    QSet<quint64> members;
    // Texts copied as entries of their own (paste): never followed.
    QSet<quint64> ownTexts;
    // Listed texts that come with their barcode: adjusted like a listed
    // object even when the barcode is a group member.
    QSet<quint64> listedTexts;
    // source id -> id of its (latest) copy
    QHash<quint64, quint64> copies;
    // (source text id, copy id) of the texts copied with their barcodes
    QList<std::pair<quint64, quint64>> followed;
    // (custom text id of the source, copy id) of every barcode copied
    QList<std::pair<quint64, quint64>> barcodes;

    // Detached objects handed to a paste, by id: a copied group's members
    // and texts are taken from these first, so that a clipboard stays
    // pasteable after its sources were changed or deleted.
    QHash<quint64, const MarkObject*> given;

    const MarkObject* find(const MarkDocument* document, quint64 id) const
    {
        if (const MarkObject* object = given.value(id, nullptr))
            return object;
        return document->findById(id);
    }

    void collectMembers(const MarkDocument* document, const MarkObject* object)
    {
        ::collectMembers([this, document](quint64 id) { return find(document, id); }, object, members);
    }
};

quint64 CommandExecutor::cloneRecursive(const MarkObject* object, quint64 parentId, bool top, bool followHrt,
                                        const CloneAdjustment& adjustment, const QString& text,
                                        CloneSession& session)
{
    std::unique_ptr<MarkObject> copy = object->clone();
    if (!copy)
        return 0;
    unlinkCopiedText(copy.get(), *object, m_document);
    if (parentId == 0)
        placeAtTopLevel(copy.get(), *object);
    const quint64 id = m_document->allocateId();
    if (id == 0)
        return 0;
    copy->setId(id);
    copy->setMarkOrder(0);
    copy->setParentGroupId(parentId);
    if (top && adjustment)
        adjustment(copy.get());

    if (const auto* barcode = dynamic_cast<const MarkBarcode*>(object)) {
        auto* barcodeCopy = static_cast<MarkBarcode*>(copy.get());
        const quint64 hrtId = barcode->customHrtTextId();
        quint64 textCopyId = 0;
        // A text that the operation copies anyway (a member of a copied
        // group, a pasted entry) is linked afterwards instead of copied twice.
        const bool follow = followHrt && hrtId != 0 && !session.members.contains(hrtId)
            && !session.ownTexts.contains(hrtId);
        const auto* hrt = follow ? dynamic_cast<const MarkText*>(session.find(m_document, hrtId)) : nullptr;
        if (hrt) {
            // Top-level, and adjusted when its barcode is or when it was
            // listed itself.
            const bool adjust = top || session.listedTexts.contains(hrtId);
            textCopyId = cloneRecursive(hrt, 0, adjust, true, adjustment, text, session);
            if (auto* textCopy = dynamic_cast<MarkText*>(m_document->findById(textCopyId))) {
                textCopy->setText(QString());
                textCopy->setSourceBarcodeId(id);
                session.followed.append({hrtId, textCopyId});
            } else {
                textCopyId = 0;
            }
        }
        barcodeCopy->setCustomHrtTextId(textCopyId);
        session.barcodes.append({hrtId, id});
    }

    if (const auto* group = dynamic_cast<const MarkGroup*>(object)) {
        emptyGroupCopy(copy.get());
        auto* groupCopy = static_cast<MarkGroup*>(copy.get());
        for (const quint64 childId : group->children()) {
            const MarkObject* child = session.find(m_document, childId);
            if (!child)
                continue; // a missing member is left out of the copy
            const quint64 childCopy = cloneRecursive(child, id, false, true, adjustment, text, session);
            if (childCopy != 0)
                groupCopy->addChild(childCopy);
        }
        refreshGroupCopy(copy.get());
    }

    auto* command = new AddObjectCommand(m_document, std::move(copy), text);
    m_undoStack->push(command);
    const quint64 added = command->objectId();
    if (added != 0)
        session.copies.insert(object->id(), added);
    return added;
}

void CommandExecutor::relinkClones(const CloneSession& session)
{
    for (const auto& [hrtId, barcodeCopyId] : session.barcodes) {
        auto* barcode = dynamic_cast<MarkBarcode*>(m_document->findById(barcodeCopyId));
        if (!barcode || barcode->customHrtTextId() != 0 || hrtId == 0 || !session.copies.contains(hrtId))
            continue;
        auto* text = dynamic_cast<MarkText*>(m_document->findById(session.copies.value(hrtId)));
        if (!text || text->sourceBarcodeId() != 0)
            continue; // not a text, or already linked to another copy
        barcode->setCustomHrtTextId(text->id());
        text->setText(QString());
        text->setSourceBarcodeId(barcode->id());
    }
}

quint64 CommandExecutor::deepCloneAndCommit(const MarkObject* source, const CloneAdjustment& adjustment,
                                            const QString& text)
{
    if (!source || !m_document || !m_undoStack)
        return 0;
    const QString undoText = text.isEmpty() ? tr("阵列") : text;
    CloneSession session;
    session.collectMembers(m_document, source);
    const quint64 id = cloneRecursive(source, 0, true, true, adjustment, undoText, session);
    relinkClones(session);
    return id;
}

QList<quint64> CommandExecutor::deepCloneAllAndCommit(const QList<const MarkObject*>& sources,
                                                      const CloneAdjustment& adjustment, const QString& text)
{
    QList<quint64> result;
    if (!m_document || !m_undoStack)
        return result;
    const QString undoText = text.isEmpty() ? tr("阵列") : text;

    CloneSession session;
    for (const MarkObject* source : sources) {
        if (source)
            session.collectMembers(m_document, source);
    }
    // Every barcode the copies include (listed, or members); a listed custom
    // text of one of them comes with its barcode.
    QSet<quint64> textsWithBarcode;
    for (const MarkObject* source : sources) {
        const auto* text = dynamic_cast<const MarkText*>(source);
        if (!text || text->sourceBarcodeId() == 0)
            continue;
        const quint64 barcodeId = text->sourceBarcodeId();
        const bool barcodeCopied = session.members.contains(barcodeId)
            || std::any_of(sources.cbegin(), sources.cend(),
                           [barcodeId](const MarkObject* s) { return s && s->id() == barcodeId; });
        const auto* barcode = dynamic_cast<const MarkBarcode*>(m_document->findById(barcodeId));
        if (barcodeCopied && barcode && barcode->customHrtTextId() == text->id())
            textsWithBarcode.insert(text->id());
    }
    session.listedTexts = textsWithBarcode;

    for (const MarkObject* source : sources) {
        if (!source || textsWithBarcode.contains(source->id()))
            continue;
        const qsizetype followedBefore = session.followed.size();
        const quint64 id = cloneRecursive(source, 0, true, true, adjustment, undoText, session);
        for (qsizetype i = followedBefore; i < session.followed.size(); ++i) {
            if (textsWithBarcode.contains(session.followed.at(i).first))
                result.append(session.followed.at(i).second);
        }
        if (id != 0)
            result.append(id);
    }
    relinkClones(session);
    return result;
}

// ---- duplicate and paste ---------------------------------------------------------------

QList<quint64> CommandExecutor::duplicateObjects(const QList<quint64>& ids, const QPointF& offset)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return {};
    MarkDocument::BatchGuard batch(m_document);
    const QList<quint64> valid = filterValid(ids);
    QList<const MarkObject*> sources;
    for (const quint64 id : valid) {
        const MarkObject* object = m_document->findById(id);
        if (!object->isLocked())
            sources.append(object); // a repeated id is copied once per occurrence
    }
    // Nothing to copy opens no macro, which would discard the redo history.
    if (sources.isEmpty())
        return {};
    m_undoStack->beginMacro(tr("复制 %n 个对象", nullptr, int(valid.size())));
    const QList<quint64> copies = deepCloneAllAndCommit(
        sources, [&offset](MarkObject* copy) { copy->setPosition(copy->position() + offset); }, tr("复制"));
    m_undoStack->endMacro();
    return copies;
}

QList<quint64> CommandExecutor::pasteObjects(const std::vector<std::unique_ptr<MarkObject>>& objects,
                                             const QPointF& centre, int layer)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return {};
    MarkDocument::BatchGuard batch(m_document);
    const bool anyObject =
        std::any_of(objects.cbegin(), objects.cend(), [](const auto& object) { return object != nullptr; });
    if (!anyObject)
        return {};

    CloneSession session;
    for (const auto& object : objects) {
        if (object)
            session.given.insert(object->id(), object.get());
    }
    for (const auto& object : objects) {
        if (!object)
            continue;
        session.collectMembers(m_document, object.get());
        if (dynamic_cast<const MarkText*>(object.get()))
            session.ownTexts.insert(object->id());
    }
    // Members listed beside their group come with it, not as entries.
    QList<const MarkObject*> entries;
    for (const auto& object : objects) {
        if (object && !session.members.contains(object->id()))
            entries.append(object.get());
    }

    const auto adjust = [layer](MarkObject* copy) {
        if (layer >= 0)
            copy->setLayerId(quint64(layer));
        copy->markFillDirty();
        copy->invalidateGeometryCache();
    };

    QList<quint64> result;
    m_undoStack->beginMacro(tr("粘贴 %n 个对象", nullptr, int(entries.size())));
    for (const MarkObject* object : entries) {
        // A listed barcode does not follow its link: its text, when listed,
        // is an entry of its own and is relinked below; otherwise the barcode
        // gets a new text after the paste.
        const quint64 id = cloneRecursive(object, 0, true, false, adjust, tr("粘贴"), session);
        if (id != 0)
            result.append(id);
    }

    // Measured on the copies: a detached group has no document to build its
    // outline from, its copy has.
    QRectF reference;
    bool any = false;
    for (const quint64 id : result) {
        const QRectF r = m_document->findById(id)->worldPath().boundingRect();
        if (!(r.width() > 0.0 && r.height() > 0.0))
            continue;
        reference = any ? reference.united(r) : r;
        any = true;
    }
    const QPointF offset = any
        ? centre - QPointF(reference.left() + 0.5 * reference.width(), reference.top() + 0.5 * reference.height())
        : centre;
    for (const quint64 id : result) {
        MarkObject* copy = m_document->findById(id);
        copy->setPosition(copy->position() + offset);
    }
    m_undoStack->endMacro();

    relinkClones(session);

    QSet<quint64> seen;
    for (const quint64 id : result)
        invalidateTree(m_document, id, seen);
    seen.clear();
    for (const quint64 id : result)
        rebuildAndReportTree(m_document, id, seen);

    for (const quint64 id : result) {
        const auto* barcode = dynamic_cast<const MarkBarcode*>(m_document->findById(id));
        if (!barcode || !(barcode->hrtMode() & MarkBarcode::HrtCustomText))
            continue;
        const quint64 textId = ensureCustomHrt(id);
        if (textId != 0) {
            m_document->scheduleGeometryRebuild(textId, true);
            m_document->notifyObjectChanged(textId);
        }
    }
    return result;
}

// ---- conversion to shapes --------------------------------------------------------------

bool CommandExecutor::convertObjectsToEditableShapes(const QList<quint64>& ids)
{
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    MarkDocument::BatchGuard batch(m_document);
    // Locked objects stay, as removal would leave them: converting one would
    // mark it twice.
    QList<const MarkObject*> sources;
    for (const quint64 id : filterValid(ids)) {
        const MarkObject* object = m_document->findById(id);
        if (object->isLocked())
            continue;
        if (object->prefersBitmap() && object->type() != MarkObjectType::Group)
            continue;
        if (!sources.contains(object))
            sources.append(object);
    }
    if (sources.isEmpty())
        return false;

    m_undoStack->beginMacro(tr("转换为可编辑图形"));
    Conversion conversion{m_document, m_undoStack, tr("转换图形"), {}, {}};
    for (const MarkObject* source : sources)
        collectMembers([this](quint64 id) { return m_document->findById(id); }, source, conversion.members);
    QList<quint64> removal;
    for (const MarkObject* source : sources) {
        if (!conversion.converted.contains(source->id()))
            conversion.convert(*source, 0);
        removal.append(source->id());
    }
    removeObjects(removal);
    m_undoStack->endMacro();
    return true;
}
