#include "cardsimrecorder.h"

#include <QDir>
#include <QRectF>
#include <QSaveFile>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool samePoint(const CardSimRecorder::Point& a, const CardSimRecorder::Point& b)
{
    return a.daX == b.daX && a.daY == b.daY && a.mmKnown == b.mmKnown
        && (!a.mmKnown || a.mm == b.mm);
}

QByteArray mmText(double v)
{
    return QByteArray::number(v, 'f', 5);
}

QByteArray jsonPoint(const CardSimRecorder::Point& p)
{
    if (!p.mmKnown)
        return QByteArrayLiteral("null");
    return '[' + mmText(p.mm.x()) + ',' + mmText(p.mm.y()) + ']';
}

QByteArray jsonDa(const CardSimRecorder::Point& p)
{
    return '[' + QByteArray::number(p.daX) + ',' + QByteArray::number(p.daY) + ']';
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QByteArray jsonLines(const QVector<CardSimRecorder::Segment>& segments, int jobNumber,
                     quint64 taskNo, const QString& endReason, qint64 packets, qint64 total)
{
    QByteArray out;
    out.reserve(64 + segments.size() * 96);
    out += "{\"type\":\"job\",\"job\":" + QByteArray::number(jobNumber)
        + ",\"task\":" + QByteArray::number(taskNo)
        + ",\"end\":\"" + endReason.toUtf8()
        + "\",\"packets\":" + QByteArray::number(packets)
        + ",\"segments\":" + QByteArray::number(total)
        + ",\"recorded\":" + QByteArray::number(segments.size())
        + ",\"truncated\":" + (total > segments.size() ? "true" : "false") + "}\n";
    for (const CardSimRecorder::Segment& s : segments) {
        out += "{\"type\":\"";
        out += s.kind == CardSimRecorder::Kind::Mark ? "mark" : "jump";
        out += "\",\"from\":" + jsonPoint(s.from) + ",\"to\":" + jsonPoint(s.to)
            + ",\"daFrom\":" + jsonDa(s.from) + ",\"daTo\":" + jsonDa(s.to)
            + ",\"packets\":" + QByteArray::number(s.packets) + "}\n";
    }
    return out;
}

// The vector packets carry the host's mark-area millimetres, the scene's
// own frame before the head maps them to DA codes: y points down, as in SVG,
// so the picture shows the job as the canvas shows the design.
QByteArray svgPoint(const QPointF& p)
{
    return mmText(p.x()) + ' ' + mmText(p.y());
}

QByteArray svgPath(const QVector<CardSimRecorder::Segment>& segments, CardSimRecorder::Kind kind)
{
    QByteArray d;
    bool haveEnd = false;
    QPointF end;
    for (const CardSimRecorder::Segment& s : segments) {
        if (s.kind != kind || !s.to.mmKnown)
            continue;
        if (!s.from.mmKnown) { // a move from an unknown place (after a park): no line
            haveEnd = false;
            continue;
        }
        if (!haveEnd || end != s.from.mm)
            d += " M" + svgPoint(s.from.mm);
        d += " L" + svgPoint(s.to.mm);
        end = s.to.mm;
        haveEnd = true;
    }
    return d.trimmed();
}

QByteArray svgPicture(const QVector<CardSimRecorder::Segment>& segments)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    auto include = [&](const CardSimRecorder::Point& p) {
        if (!p.mmKnown)
            return;
        const double x = p.mm.x();
        const double y = p.mm.y();
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        top = any ? std::min(top, y) : y;
        bottom = any ? std::max(bottom, y) : y;
        any = true;
    };
    for (const CardSimRecorder::Segment& s : segments) {
        include(s.from);
        include(s.to);
    }
    QRectF box(QPointF(left, top), QPointF(right, bottom));
    const double extent = std::max(box.width(), box.height());
    const double pad = std::max(1.0, extent * 0.02);
    box.adjust(-pad, -pad, pad, pad);
    const double stroke = std::max(0.01, extent / 1000.0);

    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + mmText(box.width()) + "mm\" height=\""
        + mmText(box.height()) + "mm\" viewBox=\"" + mmText(box.left()) + ' ' + mmText(box.top()) + ' '
        + mmText(box.width()) + ' ' + mmText(box.height()) + "\">\n";
    const QByteArray jumps = svgPath(segments, CardSimRecorder::Kind::Jump);
    if (!jumps.isEmpty())
        out += "<path id=\"jumps\" fill=\"none\" stroke=\"#5b8fd9\" stroke-dasharray=\""
            + mmText(stroke * 4) + "\" stroke-width=\"" + mmText(stroke / 2) + "\" d=\"" + jumps + "\"/>\n";
    const QByteArray marks = svgPath(segments, CardSimRecorder::Kind::Mark);
    if (!marks.isEmpty())
        out += "<path id=\"marks\" fill=\"none\" stroke=\"#000000\" stroke-linecap=\"round\" stroke-width=\""
            + mmText(stroke) + "\" d=\"" + marks + "\"/>\n";
    out += "</svg>\n";
    return out;
}

} // namespace

void CardSimRecorder::begin(int jobNumber, quint64 taskNo)
{
    *this = CardSimRecorder();
    m_open = true;
    m_jobNumber = jobNumber;
    m_taskNo = taskNo;
}

void CardSimRecorder::step(const Point& from, const Point& to, bool mark)
{
    if (!m_open)
        return;
    ++m_packets;
    const Kind kind = mark ? Kind::Mark : Kind::Jump;
    if (samePoint(from, to)) {
        // A dwell or a dot in place: it lengthens the run it belongs to, and a
        // laser firing without moving is a mark of its own.
        const bool continues = m_runOpen && samePoint(m_run.to, to);
        if (continues && (kind == Kind::Jump || m_run.kind == Kind::Mark)) {
            ++m_run.packets;
        } else if (kind == Kind::Mark) {
            closeRun();
            openRun(to, to, kind);
        }
        return;
    }
    if (m_runOpen && m_run.kind == kind && samePoint(m_run.to, from) && extendRun(to)) {
        ++m_run.packets;
        return;
    }
    closeRun();
    openRun(from, to, kind);
}

void CardSimRecorder::openRun(const Point& from, const Point& to, Kind kind)
{
    m_run = Segment{kind, from, from, 1};
    m_runOpen = true;
    m_coneSet = false;
    if (!extendRun(to)) // a step from an unknown place stays a segment of its own
        m_run.to = to;
}

bool CardSimRecorder::extendRun(const Point& to)
{
    if (!to.mmKnown || !m_run.from.mmKnown || !m_run.to.mmKnown)
        return false;
    const QPointF v = to.mm - m_run.from.mm;
    const double r = std::hypot(v.x(), v.y());
    if (r > kStraightToleranceMm) {
        // Going back along the line is a new segment, not part of this one.
        if (m_run.to.mmKnown) {
            const QPointF along = m_run.to.mm - m_run.from.mm;
            const QPointF d = to.mm - m_run.to.mm;
            if (along.x() * d.x() + along.y() * d.y() < 0)
                return false;
        }
        const double theta = std::atan2(v.y(), v.x());
        const double half = std::asin(kStraightToleranceMm / r);
        if (!m_coneSet) {
            m_refAngle = theta;
            m_coneLo = -half;
            m_coneHi = half;
            m_coneSet = true;
        } else {
            const double rel = std::remainder(theta - m_refAngle, kTwoPi);
            const double lo = std::max(m_coneLo, rel - half);
            const double hi = std::min(m_coneHi, rel + half);
            if (lo > hi)
                return false;
            m_coneLo = lo;
            m_coneHi = hi;
        }
    }
    m_run.to = to;
    return true;
}

void CardSimRecorder::closeRun()
{
    if (!m_runOpen)
        return;
    if (m_segments.size() < kMaxSegments)
        m_segments.append(m_run);
    ++m_segmentCount;
    m_runOpen = false;
}

QVector<CardSimRecorder::Segment> CardSimRecorder::segments() const
{
    QVector<Segment> all = m_segments;
    if (m_runOpen && all.size() < kMaxSegments)
        all.append(m_run);
    return all;
}

bool CardSimRecorder::finish(const QString& dir, const QString& endReason, QString* jsonPath, QString* error)
{
    if (!m_open)
        return true;
    closeRun();
    const QVector<Segment> segments = m_segments;
    const qint64 total = m_segmentCount;
    const qint64 packets = m_packets;
    const int jobNumber = m_jobNumber;
    const quint64 taskNo = m_taskNo;
    *this = CardSimRecorder();
    if (dir.isEmpty())
        return true;

    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the record folder %1").arg(dir);
        return false;
    }
    const QString base = QDir(dir).filePath(
        QStringLiteral("job-%1-task-%2").arg(jobNumber, 6, 10, QLatin1Char('0')).arg(taskNo));
    const QString json = base + QStringLiteral(".jsonl");
    const QString svg = base + QStringLiteral(".svg");
    if (!writeFile(json, jsonLines(segments, jobNumber, taskNo, endReason, packets, total), error)
        || !writeFile(svg, svgPicture(segments), error))
        return false;
    if (jsonPath)
        *jsonPath = json;
    return true;
}
