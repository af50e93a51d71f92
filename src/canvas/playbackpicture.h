#pragma once

#include "sequence/marksequence.h"

#include <QHash>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QTransform>
#include <array>
#include <utility>

class QPainter;

// What the playback window has drawn of the segments played so far. Each
// segment is drawn once, when the playback passes it, into the layer of its
// kind (auxiliary lines, jumps, marks, dots, and each kind of marker), so a
// frame costs what is new, not what has been played. Painting lays the
// layers over each other in that order, which is the order a picture drawn
// from scratch has.
//
// Two things depend on where the playback stands rather than on the
// segments passed: the last played segment ends a stroke and a laser-on run
// until its successor is played. Those two markers are drawn at paint time.
class PlaybackPicture
{
public:
    static constexpr int kMaxMarkers = 5000;

    // Everything the drawn pixels depend on besides the segments.
    struct Style
    {
        QTransform worldToView; // mm to window pixels
        QSize size;             // window, pixels
        qreal devicePixelRatio = 1.0;
        double zoom = 1.0;          // thins the dots
        bool laserMarkers = true;   // laser-on and laser-off circles
        bool redMarks = false;      // every mark line in the border-preview red
        bool operator==(const Style& other) const;
        bool operator!=(const Style& other) const { return !(*this == other); }
    };

    // Forgets what was drawn: a new sequence is played next.
    void reset();
    // Brings the picture up to the first `played` segments of `segments`
    // (the list the picture has been drawing since the last reset). A
    // changed style, or fewer segments than drawn, starts it over.
    void update(const QList<MarkSequence::Segment>& segments, qsizetype played, const Style& style);
    // Lays the picture over what the painter has drawn; jump lines only when
    // shown.
    void paint(QPainter& painter, bool showJumps) const;

    // The segment in progress, from its start to `fraction` of its length.
    static void paintHead(QPainter& painter, const QTransform& worldToView, const MarkSequence::Segment& segment,
                          double fraction, bool showJumps);

private:
    enum Layer { Auxiliary, Jumps, Marks, Dots, LaserOn, LaserOff, Joints, Starts, Ends, kLayerCount };

    struct Dot
    {
        QRgb colour;
        QPointF centre;
    };
    // What one update adds, drawn at its end layer by layer.
    struct Pending
    {
        // Per line layer, the lines in marking order and the runs of one
        // colour among them (colour, end of the run), one drawing call a run.
        std::array<QList<QLineF>, Dots> lines;
        std::array<QList<std::pair<QRgb, qsizetype>>, Dots> runs;
        QList<Dot> dots;
        std::array<QList<QPointF>, kLayerCount> markers; // the marker layers only
    };

    void restart(const Style& style);
    // The segment's line or dot and the markers of its start.
    void addStart(const QList<MarkSequence::Segment>& segments, qsizetype i, Pending& pending);
    // The markers of the segment's end, known once its successor is played
    // or it is the last one.
    void addEnd(const QList<MarkSequence::Segment>& segments, qsizetype i, Pending& pending);
    void draw(const Pending& pending);
    QImage& layer(Layer which);
    double pixel() const; // one window pixel, mm
    void paintMarker(QPainter& painter, Layer kind, const QPointF& centre) const;

    Style m_style;
    bool m_started = false;
    std::array<QImage, kLayerCount> m_layers;
    qsizetype m_played = 0;
    qsizetype m_segmentCount = 0;
    // Markers so far, counted as their caps count them.
    int m_laserMarkers = 0;
    int m_strokeMarkers = 0;
    // The last played segment was looked at for stroke markers (the cap had
    // not been reached when it began).
    bool m_lastExamined = false;
    QHash<QRgb, qsizetype> m_dotsSeen;
    // The two markers of the last played segment that may still change.
    bool m_openLaserOff = false;
    bool m_openEnd = false;
    QPointF m_openPoint;
};
