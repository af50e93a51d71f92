// The job snapshot: on the GUI thread, under the document lock, every
// markable object becomes a value copy the build thread can read freely.

#include "sequence/marksequencebuilder.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"
#include "sequence/markjobbuilder.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QtDebug>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <exception>

namespace MarkSequence {

namespace {

// The packets of I/O and delay steps are prepared here, before the card's
// configured coordinate-system number is known to the builder; they carry
// the card's standard one.
constexpr quint16 kStepPacketCdn = 4;
constexpr int kPwmPortFirst = 14; // ports 14 and 15 take a PWM duty
constexpr int kPwmPortLast = 15;
// Upper limit for the ports that take a duty, and the fixed value for all others.
constexpr quint16 kPwmFull = 100;
// The slice of the one-object build that tells whether an object is marked.
constexpr int kProbeSliceMs = 20;

// Releases the document lock on every way out, exceptions included.
class DocumentLock
{
public:
    // tryLock returns at once when another thread has the document; the caller must ask held()
    // before it reads anything.
    explicit DocumentLock(MarkDocument* doc) : m_doc(doc), m_held(doc->tryLock()) {}
    ~DocumentLock()
    {
        // A lock that was not obtained belongs to someone else and must not be released here.
        if (m_held)
            m_doc->unlock();
    }
    // A copy would unlock the same document a second time.
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    bool held() const { return m_held; }

private:
    MarkDocument* m_doc;
    bool m_held;
};

// Offsets count from the start of the packet, and data begins at offset 8, so offset 12 writes to
// data + 4. Offsets below 8 belong to the header and must not be used here.
template<typename T>
void putLe(mc_inp_t& packet, int offset, T value)
{
    qToLittleEndian(value, packet.data + (offset - 8));
}

// The whole packet is cleared first, so fields that a step does not fill go out as zero.
mc_inp_t stepPacket(quint16 cmd)
{
    mc_inp_t packet;
    std::memset(&packet, 0, sizeof packet);
    packet.cmd = qToLittleEndian(cmd);
    packet.cdn = qToLittleEndian(kStepPacketCdn);
    return packet;
}

// Port 14 with a PWM of 250 gives 100 and with 40 gives 40; port 3 gives 100 whatever was asked
// for.
quint16 outputPwm(int port, quint16 pwm)
{
    if (port >= kPwmPortFirst && port <= kPwmPortLast)
        return std::min(pwm, kPwmFull);
    return kPwmFull;
}

// Turns an I/O or timer object into one ready packet plus its command in packetKind. Any other
// object leaves the snapshot as it is.
void takeStep(MarkObject* object, ObjectSnapshot& s)
{
    if (auto* io = dynamic_cast<MarkIO*>(object)) {
        // Every kind other than Output is sent as a wait for an input.
        const bool wait = io->kind() != MarkIO::Output;
        const quint16 cmd = wait ? C_WAIT_INPUT : C_SET_OUTPUT_INBUF;
        mc_inp_t packet = stepPacket(cmd);
        putLe<quint32>(packet, 8, quint32(io->port()));
        putLe<quint32>(packet, 12, io->value() ? 1u : 0u);
        // Only an output carries a duty; in a wait packet these bytes stay zero.
        if (!wait)
            putLe<quint16>(packet, 16, outputPwm(io->port(), io->pwm()));
        s.packets.append(packet);
        s.packetKind = cmd;
    } else if (auto* timer = dynamic_cast<MarkTimer*>(object)) {
        mc_inp_t packet = stepPacket(C_DELAY);
        putLe<quint32>(packet, 8, timer->delayMs());
        s.packets.append(packet);
        s.packetKind = C_DELAY;
    }
}

// A template, so that text, barcode and image objects can share it through equally named getters.
template<typename BitmapObject>
void takeScanFields(const BitmapObject& object, ObjectSnapshot& s)
{
    s.bidirectional = object.bidirectional();
    s.verticalScan = object.verticalScan();
    s.scanOptimize = object.scanOptimize();
    s.dotSpacingH = object.dotSpacingH();
    s.dotSpacingV = object.dotSpacingV();
}

template<typename BitmapObject>
void takeBitmapText(const BitmapObject& object, const ChunkedBuilderOptions& options, ObjectSnapshot& s)
{
    s.isBitmap = object.isBitmap();
    if (!s.isBitmap)
        return;
    takeScanFields(object, s);
    // A border preview keeps the flag and scan fields but skips making the bitmap, and leaves its
    // source size at the default.
    if (!options.borderPreview) {
        s.bitmap = object.toBitmap();
        s.sourceBitmapSize = object.sourceBitmapSize();
    }
}

// Collects each slot the job refers to, without duplicates. Slot 0 is there even for an empty job,
// and inactive fills add nothing.
QSet<int> usedSlots(const QList<ObjectSnapshot>& snapshots)
{
    QSet<int> used{0};
    for (const ObjectSnapshot& s : snapshots) {
        used.insert(int(s.layerId));
        if (s.isBitmap)
            used.insert(int(s.bitmapLayer));
        for (const FillParams& fill : s.fills) {
            if (fill.isActive())
                used.insert(fill.fillLayer);
        }
    }
    return used;
}

} // namespace

// Copies what the build needs, so that the model is no longer touched afterwards. A null object
// gives a default snapshot. Both callers in this file hold the document lock.
ObjectSnapshot ChunkedBuilder::buildSnapshotStatic(MarkObject* object, const ChunkedBuilderOptions& options)
{
    ObjectSnapshot s;
    if (!object)
        return s;
    s.id = object->id();
    s.type = qint32(object->type());
    s.markOrder = object->markOrder();
    s.layerId = object->layerId();
    s.bitmapLayer = object->bitmapLayer();
    // Asked of the snapshot itself, so the fields above have to be filled first. Steps have no
    // outline or fills and leave here.
    if (s.isStep()) {
        takeStep(object, s);
        return s;
    }

    s.worldTransform = object->worldTransform();
    s.localPath = object->localPath();
    s.localBounds = s.localPath.boundingRect();
    s.localMarkPath = object->localMarkPath();
    for (int i = 0; i < kFillGroupCount; ++i)
        s.fills[std::size_t(i)] = object->fillParams(i);
    s.fillFirst = object->fillFirst();
    s.outlineRepeatCount = object->effectiveOutlineRepeatCount();

    // The casts come after the common fields because they add to them; an object that matches none
    // of the three stays a plain vector object.
    if (auto* text = dynamic_cast<MarkText*>(object)) {
        s.perCharFill = text->perCharFill();
        takeBitmapText(*text, options, s);
    } else if (auto* barcode = dynamic_cast<MarkBarcode*>(object)) {
        takeBitmapText(*barcode, options, s);
    } else if (auto* image = dynamic_cast<MarkImage*>(object)) {
        s.isBitmap = true;
        takeScanFields(*image, s);
        if (!options.borderPreview)
            s.bitmap = image->imageMark();
        // Set for images even in a border preview, unlike for text and barcodes.
        s.sourceBitmapSize = image->image().size();
    }

    // The hatch the model holds is the one the canvas shows; a hatch made
    // again from the outline at a turned angle would differ for mirrored,
    // unevenly scaled or sheared objects.
    if (!s.isBitmap && !options.borderPreview) {
        for (int i = 0; i < kFillGroupCount; ++i)
            s.fillPaths[std::size_t(i)] = object->markedFillPath(i);
    }
    return s;
}

// The bundle is usable only when ok is true, which is set as the very last step. Each earlier
// return leaves a reason in error instead.
SnapshotBundle ChunkedBuilder::prepareSnapshots(MarkDocument* doc, const ChunkedBuilderOptions& options)
{
    SnapshotBundle bundle;
    if (!doc) {
        bundle.error = QStringLiteral("doc == nullptr");
        return bundle;
    }
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no GUI thread to compare with, so that case is
    // refused too.
    if (!app || QThread::currentThread() != app->thread()) {
        bundle.error = QStringLiteral("prepareSnapshots 必须在 GUI 线程调用");
        qWarning().noquote() << "[ChunkedBuilder::prepareSnapshots]" << bundle.error;
        return bundle;
    }
    // Held until the function returns, so objects and layer values come from the same state of the
    // document.
    DocumentLock lock(doc);
    if (!lock.held()) {
        bundle.error = QStringLiteral("文档 tryLock 失败（被其它线程占用）");
        return bundle;
    }

    QList<ObjectSnapshot> snapshots;
    for (const auto& object : doc->objects()) {
        if (takesPart(object.get(), options))
            snapshots.append(buildSnapshotStatic(object.get(), options));
    }

    // Either markOrder alone decides, or the layer comes first: layer 1 with order 5 then goes
    // before layer 2 with order 1. The sort is stable, so objects with equal keys keep their order
    // in the document.
    if (AppSettings::instance()->markByObjectOrder()) {
        std::stable_sort(snapshots.begin(), snapshots.end(),
                         [](const ObjectSnapshot& a, const ObjectSnapshot& b) {
                             return a.markOrder < b.markOrder;
                         });
    } else {
        std::stable_sort(snapshots.begin(), snapshots.end(),
                         [](const ObjectSnapshot& a, const ObjectSnapshot& b) {
                             if (a.layerId != b.layerId)
                                 return a.layerId < b.layerId;
                             return a.markOrder < b.markOrder;
                         });
    }

    // Reads the snapshots to find the slots in use, so it has to run before they are moved into
    // the bundle.
    takeLayers(doc, snapshots, bundle);
    bundle.snapshots = std::move(snapshots);
    bundle.ok = true;
    return bundle;
}

// An empty filter lets every visible object through; otherwise the id has to be listed. A null
// object takes no part.
bool ChunkedBuilder::takesPart(const MarkObject* object, const ChunkedBuilderOptions& options)
{
    return object && object->isVisible() && (options.filterIds.isEmpty() || options.filterIds.contains(object->id()));
}

// Builds a job of just this object and asks whether a first segment appears. In doubt it answers
// true, so that the real start can report the reason.
bool ChunkedBuilder::marksObject(MarkDocument* doc, MarkObject* object, const ChunkedBuilderOptions& options)
{
    if (!doc || !takesPart(object, options))
        return false;
    DocumentLock lock(doc);
    // Whoever holds the lock is about to change the object: the start itself
    // will tell.
    if (!lock.held())
        return true;
    SnapshotBundle bundle;
    bundle.snapshots.append(buildSnapshotStatic(object, options));
    takeLayers(doc, bundle.snapshots, bundle);
    bundle.ok = true;
    ChunkedBuilderOptions probe = options;
    // Only a yes or no is wanted, so the probe leaves the document transform at identity.
    probe.docTransform = QTransform();
    ChunkedBuilder builder(bundle, probe);
    // Too many dots is a job that marks, and fails its build with the reason.
    if (builder.invalidBundle)
        return true;
    try {
        return builder.buildFirstSegment(kProbeSliceMs);
    } catch (const std::exception&) {
        // A build that throws is treated like an invalid bundle: it counts as marking, and the
        // exception does not reach the caller.
        return true;
    }
}

// Stops at the first object that marks. marksObject takes and releases the lock for each object by
// itself.
bool ChunkedBuilder::marksAnything(MarkDocument* doc, const ChunkedBuilderOptions& options)
{
    if (!doc)
        return false;
    for (const auto& object : doc->objects()) {
        if (marksObject(doc, object.get(), options))
            return true;
    }
    return false;
}

// Gives every used slot both its laser values and its colour, keyed by the same slot number. It
// reads the document, so the caller must hold the lock.
void ChunkedBuilder::takeLayers(MarkDocument* doc, const QList<ObjectSnapshot>& snapshots, SnapshotBundle& bundle)
{
    const MarkJobBuilder jobBuilder(doc);
    for (int slot : usedSlots(snapshots)) {
        bundle.layerParams.insert(slot, jobBuilder.laserParamsFor(slot));
        bundle.layerColors.insert(slot, QColor::fromRgba(doc->params(slot).color));
    }
}

} // namespace MarkSequence
