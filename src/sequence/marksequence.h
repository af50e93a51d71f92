#pragma once

#include "controller/cardrecords.h"
#include "document/fillparams.h"
#include "document/markparams.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QTypeInfo>
#include <QtGlobal>
#include <array>

// Value types that carry a marking job from the document to the card: the
// frozen copy of the document (snapshots and the layer data they use), the
// options of one build and the timed sequence of steps it produces. All are
// plain values; their lists are implicitly shared, so copies are cheap and
// independent.
namespace MarkSequence {

inline constexpr int kFillGroupCount = 3;

// One step of the sequence.
struct Segment
{
    // Values of `kind`; they equal the card commands the steps become.
    static constexpr qint32 kVector = C_VECTOR;
    static constexpr qint32 kOutput = C_SET_OUTPUT_INBUF;
    static constexpr qint32 kWaitInput = C_WAIT_INPUT;
    static constexpr qint32 kDelay = C_DELAY;

    QPointF start;               // mm, job coordinates; equals end for a dot
    QPointF end;
    QColor color;                // layer colour of the parameters carried
    double power = 60.0;         // %
    double speed = 1000.0;       // mm/s
    double keepPower = 70.0;     // %
    double releaseTime = 2.0;    // us
    bool isJump = false;         // laser off
    bool isDot = false;          // one dot of a bitmap row
    bool isAuxiliary = false;    // lead-in and similar moves, not mark length
    bool simpleMode = false;     // the card applies no laser delays
    double frequency = 50.0;     // kHz
    bool dotFirst = true;        // first dot of a dot group; true off dots
    quint8 grey = 0;             // index into the laser grey array
    qint32 dotCount = 1;         // dots in this dot's group; 1 off dots
    double jumpSpeed = 2000.0;   // mm/s
    double cornerDelay = 5.0;    // us
    double jumpDelay = 150.0;    // us
    double laserOnDelay = 150.0; // us
    double laserOffDelay = 150.0;// us
    double pulseWidthNs = 200.0; // ns, 0 = the controller's default
    bool dotLast = false;        // the laser goes off after this dot
    qint32 layer = 0;            // slot whose parameters are carried
    qint32 kind = kVector;
    QList<mc_inp_t> packets;     // ready-made packets of an I/O or delay step

    // Copies the laser values a segment carries; repeat count, simple mode,
    // Z height and the layer-0 switch are not carried.
    void setLaser(const LaserParams& p)
    {
        power = p.power;
        speed = p.speed;
        keepPower = p.keepPower;
        releaseTime = p.releaseTime;
        frequency = p.frequency;
        jumpSpeed = p.jumpSpeed;
        cornerDelay = p.cornerDelay;
        jumpDelay = p.jumpDelay;
        laserOnDelay = p.laserOnDelay;
        laserOffDelay = p.laserOffDelay;
        pulseWidthNs = p.pulseWidthNs;
    }
};

// One bitmap placed in the job, for display.
struct Image
{
    QImage image;
    QRectF rect; // bounding rectangle in job coordinates, mm
};

// The result of a build.
struct Sequence
{
    QList<Segment> segments;
    QList<qint64> timesMs;   // per segment: ms from the job start to its end
    QList<Image> images;
    qint64 totalMs = 0;      // last entry of timesMs
    double markLength = 0.0; // mm, marks that are not auxiliary
    double jumpLength = 0.0; // mm
};

// A frozen copy of one markable object, so the build thread never touches a
// live object.
struct ObjectSnapshot
{
    quint64 id = 0;
    qint32 type = 0; // MarkObjectType
    qint32 markOrder = 0;
    quint64 layerId = 0;
    quint64 bitmapLayer = 0;
    QTransform worldTransform;
    QPainterPath localPath;
    QRectF localBounds;
    QPainterPath localMarkPath; // the outline to mark; the frame of a bitmap
    std::array<FillParams, kFillGroupCount> fills{};
    // The model's own hatch of each active group in world coordinates, the
    // lines the canvas shows; empty for inactive groups, bitmap objects and
    // border previews.
    std::array<QPainterPath, kFillGroupCount> fillPaths{};
    bool fillFirst = false;
    qint32 outlineRepeatCount = 1; // 0 = no outline
    bool isBitmap = false;
    bool perCharFill = false;
    bool bidirectional = false;
    bool verticalScan = false;
    bool scanOptimize = false;
    double dotSpacingH = 0.0; // mm
    double dotSpacingV = 0.0; // mm
    QImage bitmap;            // null when not taken
    QSize sourceBitmapSize{-1, -1};
    QList<mc_inp_t> packets;  // I/O and delay steps: the ready-made packet
    qint32 packetKind = 0;    // 7, 8 or 28 for steps, 0 otherwise

    // An I/O or delay step (MarkObjectType IO or Timer): no geometry.
    bool isStep() const { return type == 7 || type == 8; }
};

// Everything a build reads: the snapshots in marking order and the layer
// data of every slot they use.
struct SnapshotBundle
{
    QList<ObjectSnapshot> snapshots;
    // As stored in the document; the layer-0 switch is resolved by the builder.
    QHash<int, LaserParams> layerParams;
    QHash<int, QColor> layerColors;
    bool ok = false;
    QString error; // why the snapshot was not taken
};

struct ChunkedBuilderOptions
{
    QSet<quint64> filterIds;  // empty = every visible object
    bool borderPreview = false;
    bool redGuide = false;    // red-light preview
    QTransform docTransform;  // transform of the whole job
    QPointF startPos{0, 0};   // pen position the first jump starts from
};

} // namespace MarkSequence

// Every member moves by plain memory copy, so a growing segment list
// relocates instead of copying each segment; that keeps long jobs from
// stalling a build slice.
Q_DECLARE_TYPEINFO(MarkSequence::Segment, Q_RELOCATABLE_TYPE);
