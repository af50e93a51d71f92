/*
 * Turns the group pairs of a LEADER, MULTILEADER or MLEADER into one path of open polylines plus,
 * for the latter two, the outline of their text. A LEADER's vertices go straight into a polyline.
 * The others take two passes: readMultiLeader gathers settings, branches and text into a
 * MultiLeader, and multiLeader draws from that, so a setting counts even when it stands after the
 * geometry it governs. Points are charged to the caller's budget along the way, and a refused
 * charge gives an empty path, not a partial one.
 */
#include "import/dxfparserentities.h"

#include <QtMath>

#include <cmath>

namespace DxfEntities {

namespace {

// A multileader's leader type (170): 0 draws no lines.
constexpr int kInvisibleLeader = 0;
// Its content type (172): only this one is text.
constexpr int kMTextContent = 2;

// The points one after another as an open polyline; fewer than two draw
// nothing.
void appendPolyline(QPainterPath& path, const QList<QPointF>& points)
{
    if (points.size() < 2)
        return;
    // Starts a subpath of its own, so several lines can share one path without being joined.
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
}

// A LEADER's vertices (10, 20) in order.
QPainterPath leader(const QList<GroupPair>& pairs)
{
    QList<QPointF> vertices;
    double x = 0;
    // True between a 10 and its 20. A 20 without a 10 before it is passed over, and a repeated 10
    // replaces the first: 10=1, 10=5, 20=2 gives the one vertex (5, 2).
    bool open = false;
    for (const GroupPair& p : pairs) {
        if (p.code == 10) {
            x = toReal(p.value());
            open = true;
        } else if (p.code == 20 && open) {
            vertices.append(QPointF(x, toReal(p.value())));
            open = false;
        }
    }
    QPainterPath path;
    appendPolyline(path, vertices);
    return path;
}

// A MULTILEADER keeps its geometry in nested groups opened and closed by
// marker values: the context (300 "CONTEXT_DATA{" … 301 "}") holds the text,
// each leader (302 "LEADER{" … 303 "}") its landing point (10, 20) and
// dogleg (11, 21 direction, 40 length), each of its lines (304
// "LEADER_LINE{" … 305 "}") the vertices from the arrow on. A line runs
// from its vertices to the landing point, then along the dogleg.
struct MultiLeader
{
    struct Branch
    {
        QList<QList<QPointF>> lines;
        QPointF landing;
        // Set by the x code alone; while false, the lines end at their own last vertex and no
        // dogleg is drawn.
        bool hasLanding = false;
        // A direction of any length; it is scaled to doglegLength when drawn.
        QPointF dogleg;
        double doglegLength = 0;
    };
    QList<Branch> branches;
    MTextBlock text;
    bool hasText = false;
    // This default and the next two hold when the entity leaves the code out: lines, text and
    // dogleg are all drawn.
    int leaderType = 1;
    int contentType = kMTextContent;
    bool doglegEnabled = true;
};

MultiLeader readMultiLeader(const QList<GroupPair>& pairs)
{
    // In nesting order, outermost first: a closing marker steps out by subtracting one, so the
    // order must stay.
    enum Level { Entity, Context, Leader, Line };
    MultiLeader m;
    Level level = Entity;
    double x = 0;
    bool open = false;
    QPointF direction(1, 0);
    QPointF doglegDirection;
    const auto value = [](const GroupPair& p) { return p.value().trimmed(); };
    for (const GroupPair& p : pairs) {
        // Trimmed for comparing with the markers only; the text below is taken from the untrimmed
        // value, which keeps its spaces.
        const QStringView v = value(p);
        if (p.code == 300 && v == QLatin1String("CONTEXT_DATA{")) {
            level = Context;
            continue;
        }
        if (p.code == 302 && v == QLatin1String("LEADER{") && level == Context) {
            level = Leader;
            m.branches.append(MultiLeader::Branch());
            continue;
        }
        // Code 304 has two meanings, told apart by level: within a leader it opens a line,
        // directly within the context it carries text.
        if (p.code == 304 && v == QLatin1String("LEADER_LINE{") && level == Leader) {
            level = Line;
            m.branches.last().lines.append(QList<QPointF>());
            open = false;
            continue;
        }
        // A closing code counts only at the level it closes, whatever its value; elsewhere it
        // falls through to the switch, which has no use for it.
        if ((p.code == 305 && level == Line) || (p.code == 303 && level == Leader)
            || (p.code == 301 && level == Context)) {
            level = Level(level - 1);
            open = false;
            continue;
        }
        switch (level) {
        case Entity:
            if (p.code == 170)
                toInt(p.value(), &m.leaderType);
            else if (p.code == 172)
                toInt(p.value(), &m.contentType);
            else if (p.code == 291)
                {
                int dogleg = 0;
                toInt(p.value(), &dogleg);
                m.doglegEnabled = dogleg != 0;
            }
            break;
        case Context:
            if (p.code == 304) {
                // Appended, so text spread over several 304 groups is joined in file order.
                m.text.raw += p.value();
                m.hasText = true;
            } else if (p.code == 41) {
                m.text.height = toReal(p.value());
            } else if (p.code == 12) {
                m.text.at.setX(toReal(p.value()));
            } else if (p.code == 22) {
                m.text.at.setY(toReal(p.value()));
            } else if (p.code == 13) {
                direction.setX(toReal(p.value()));
            } else if (p.code == 23) {
                direction.setY(toReal(p.value()));
            } else if (p.code == 43) {
                m.text.boxWidth = toReal(p.value());
            } else if (p.code == 45) {
                m.text.spacing = toReal(p.value());
            } else if (p.code == 171) {
                toInt(p.value(), &m.text.attachment);
            }
            break;
        case Leader: {
            // This level is entered only by appending a branch, so there is a last one; the same
            // holds for the line at the level below.
            MultiLeader::Branch& b = m.branches.last();
            if (p.code == 10) {
                b.landing.setX(toReal(p.value()));
                b.hasLanding = true;
            } else if (p.code == 20) {
                b.landing.setY(toReal(p.value()));
            } else if (p.code == 11) {
                b.dogleg.setX(toReal(p.value()));
            } else if (p.code == 21) {
                b.dogleg.setY(toReal(p.value()));
            } else if (p.code == 40) {
                b.doglegLength = toReal(p.value());
            }
            break;
        }
        case Line:
            if (p.code == 10) {
                x = toReal(p.value());
                open = true;
            } else if (p.code == 20 && open) {
                m.branches.last().lines.last().append(QPointF(x, toReal(p.value())));
                open = false;
            }
            break;
        }
    }
    // A direction of no length leaves the rotation at 0; (0, 1) gives 90 degrees.
    if (std::hypot(direction.x(), direction.y()) > 1e-12)
        m.text.rotationDeg = qRadiansToDegrees(std::atan2(direction.y(), direction.x()));
    return m;
}

// The text's style is named by a handle, which this reader does not follow:
// it is laid out in the plain style.
QPainterPath multiLeader(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget)
{
    MultiLeader m = readMultiLeader(pairs);
    QPainterPath path;
    if (m.leaderType != kInvisibleLeader) {
        for (const MultiLeader::Branch& b : std::as_const(m.branches)) {
            QPointF end = b.landing;
            const double length = std::hypot(b.dogleg.x(), b.dogleg.y());
            // The length test also guards the division below. With landing (10, 5), direction (2,
            // 0) and dogleg length 3, the end is (13, 5).
            const bool dogleg = m.doglegEnabled && b.hasLanding && length > 1e-12 && b.doglegLength > 0;
            if (dogleg)
                end = b.landing + b.dogleg / length * b.doglegLength;
            // A copy, as the landing point and dogleg end are added to it. A line with one vertex
            // is thus still drawn once there is a landing point.
            for (QList<QPointF> line : b.lines) {
                if (b.hasLanding)
                    line.append(b.landing);
                if (dogleg)
                    line.append(end);
                appendPolyline(path, line);
            }
        }
    }
    // The lines are charged before the text is laid out, so a spent budget saves that work.
    if (!budget.charge(path.elementCount()))
        return QPainterPath();
    if (m.hasText && m.contentType == kMTextContent) {
        TextLines text;
        // A failure here drops the leader lines too. The count is charged before placedOutline
        // builds the outline.
        if (!layOutMText(m.text, budget, &text) || !budget.charge(text.elementCount))
            return QPainterPath();
        if (text.elementCount > 0)
            ReaderPaths::appendPath(path, placedOutline(text));
    }
    return path;
}

} // namespace

bool isLeader(QStringView type)
{
    return type == QLatin1String("LEADER") || type == QLatin1String("MULTILEADER") || type == QLatin1String("MLEADER");
}

QPainterPath leaderPath(QStringView type, const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget)
{
    // One point for the call itself, so that entities drawing nothing still use up the budget.
    if (!budget.charge(1))
        return QPainterPath();
    if (type == QLatin1String("LEADER")) {
        const QPainterPath path = leader(pairs);
        return budget.charge(path.elementCount()) ? path : QPainterPath();
    }
    // Every type but LEADER is read as a multileader, so callers should test with isLeader first.
    return multiLeader(pairs, budget);
}

} // namespace DxfEntities
