/*
 * Gives the sequence tests ready-made inputs and comparisons. Snapshots made here are gathered by
 * bundleOf, and build runs a ChunkedBuilder over the bundle until a finished Sequence comes out.
 * samePoint and sameSegments then judge the result. The settings are one shared instance, so
 * useFreshSettings belongs before any test step that reads or changes them.
 */
#pragma once

#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Small builders shared by the sequence tests.
namespace SequenceTest {

using namespace MarkSequence;

// Points the settings at a data folder of the test's own, with defaults.
inline void useFreshSettings(const QTemporaryDir& dir)
{
    // Set before the path is asked for, so that the file removed is the one in the test's folder.
    qputenv("TARVEX_DATA_DIR", dir.path().toLocal8Bit());
    QFile::remove(AppSettings::configFilePath());
    AppSettings::instance()->resetForTest();
}

inline void setLayer(MarkDocument& doc, int slot, const LaserParams& laser, QRgb color = 0xFF112233u)
{
    // Starts from the slot's current block, so fields other than the three below survive the
    // write.
    MarkParams block = doc.params(slot);
    block.marker = MarkParams::kMarkerSet;
    block.laser = laser;
    block.color = color;
    doc.setParams(slot, block);
}

inline LaserParams withRepeat(int repeat)
{
    LaserParams p;
    p.repeatCount = repeat;
    return p;
}

inline TestObject* addRect(MarkDocument& doc, const QRectF& r, quint64 layer = 0, int markOrder = 0)
{
    auto object = std::make_unique<TestObject>();
    object->setPath(TestObject::rect(r.x(), r.y(), r.width(), r.height()));
    object->setLayerId(layer);
    // Ownership moves to the document below; the caller gets a borrowed pointer that it must not
    // delete.
    TestObject* raw = object.get();
    doc.addObject(std::move(object));
    raw->setMarkOrder(markOrder); // adding numbers objects itself
    return raw;
}

// A vector object snapshot whose outline is the given polyline.
inline ObjectSnapshot polylineSnapshot(quint64 id, const QList<QPointF>& points, quint64 layer = 0)
{
    ObjectSnapshot s;
    s.id = id;
    s.type = qint32(MarkObjectType::Shape);
    s.layerId = layer;
    QPainterPath path;
    // The list must hold at least one point, as first() has no value to give on an empty one.
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    s.localPath = s.localMarkPath = path;
    s.localBounds = path.boundingRect();
    return s;
}

inline ObjectSnapshot lineSnapshot(quint64 id, QPointF a, QPointF b, quint64 layer = 0)
{
    return polylineSnapshot(id, {a, b}, layer);
}

// An I/O step with one ready-made packet.
inline ObjectSnapshot stepSnapshot(quint64 id, quint64 layer = 0, quint16 cmd = C_SET_OUTPUT_INBUF)
{
    ObjectSnapshot s;
    s.id = id;
    s.type = qint32(MarkObjectType::IO);
    s.layerId = layer;
    mc_inp_t packet{};
    packet.cmd = cmd;
    packet.cdn = 4;
    s.packets.append(packet);
    s.packetKind = cmd;
    return s;
}

inline SnapshotBundle bundleOf(const QList<ObjectSnapshot>& snapshots,
                               const QHash<int, LaserParams>& params = {})
{
    SnapshotBundle b;
    b.snapshots = snapshots;
    b.layerParams = params;
    // A bundle left without this is reported as not ready and is not built.
    b.ok = true;
    return b;
}

// Builds the whole bundle in slices of budgetMs.
inline Sequence build(const SnapshotBundle& bundle, const ChunkedBuilderOptions& options = {},
                      int budgetMs = 100000)
{
    ChunkedBuilder builder(bundle, options);
    // True means work is left; finalize comes only after the last slice.
    while (builder.processChunk(budgetMs)) {
    }
    return builder.finalize();
}

inline bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// The same steps in the same order: what slicing must not change.
inline bool sameSegments(const QList<Segment>& a, const QList<Segment>& b)
{
    if (a.size() != b.size())
        return false;
    // The size check above keeps b[i] in range. Colour, power and frequency are not compared.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].isJump != b[i].isJump
            || a[i].isDot != b[i].isDot || a[i].dotLast != b[i].dotLast || a[i].kind != b[i].kind
            || a[i].layer != b[i].layer || a[i].speed != b[i].speed)
            return false;
    }
    return true;
}

} // namespace SequenceTest
