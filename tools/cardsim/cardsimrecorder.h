#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

// What the simulated card marked and jumped during one job, written at the
// job's end as JSON lines and as an SVG picture. Consecutive steps of one
// kind that stay on a straight line are kept as one segment, so a straight
// move of thousands of 10 us steps is one line of the record.
class CardSimRecorder
{
public:
    enum class Kind : quint8 { Jump, Mark };

    // A position of the scanner: DA codes always, millimetres only when the
    // card was told them (a park move gives DA codes only).
    struct Point
    {
        quint16 daX = 0;
        quint16 daY = 0;
        bool mmKnown = false;
        QPointF mm;
    };

    struct Segment
    {
        Kind kind = Kind::Jump;
        Point from;
        Point to;
        quint32 packets = 0; // vector packets merged into this segment
    };

    static constexpr int kMaxSegments = 1000000;
    // Largest distance (mm) of a merged step from its segment's line: ten
    // times the rounding of a float32 coordinate across a 150 mm field.
    static constexpr double kStraightToleranceMm = 5e-5;

    // Starts a job record; any record still open is dropped.
    void begin(int jobNumber, quint64 taskNo);
    bool isOpen() const { return m_open; }
    quint64 taskNo() const { return m_taskNo; }

    // One executed vector packet: the scanner moved from `from` to `to`,
    // with the laser (or the guide laser) on when `mark` is set.
    void step(const Point& from, const Point& to, bool mark);

    // Ends the record and, unless `dir` is empty, writes
    // "<dir>/job-NNNNNN-task-T.jsonl" and the same name with ".svg".
    // `endReason` goes into the first line ("done", "stopped", "aborted", ...).
    // Returns false with `error` set when a file cannot be written; nothing
    // half-written is left behind.
    bool finish(const QString& dir, const QString& endReason, QString* jsonPath = nullptr,
                QString* error = nullptr);

    // The segments recorded so far, the open run included.
    QVector<Segment> segments() const;
    qint64 packets() const { return m_packets; }
    qint64 segmentCount() const { return m_segmentCount + (m_runOpen ? 1 : 0); }
    bool truncated() const { return segmentCount() > kMaxSegments; }

private:
    void closeRun();
    bool extendRun(const Point& to);
    void openRun(const Point& from, const Point& to, Kind kind);

    bool m_open = false;
    int m_jobNumber = 0;
    quint64 m_taskNo = 0;
    qint64 m_packets = 0;
    qint64 m_segmentCount = 0; // closed segments, also those beyond the cap
    QVector<Segment> m_segments;

    // The run being extended, and the cone of directions from its start
    // (radians, relative to m_refAngle) that keeps every merged point on one
    // line.
    bool m_runOpen = false;
    Segment m_run;
    bool m_coneSet = false;
    double m_refAngle = 0.0;
    double m_coneLo = 0.0;
    double m_coneHi = 0.0;
};
