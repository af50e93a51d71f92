// Object creation: each method builds a new object outside the document and
// hands it to the executor as one undoable step.
#include "rpc/rpcaddobject.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markshape.h"

#include <QJsonArray>
#include <QPainterPath>

#include <memory>

using RpcMethods::setError;
using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

// Sent with the reply to a list that is too long; a value of the wrong kind is answered through
// the shared refuse helpers instead.
constexpr int kRangeError = 4;
// A node becomes many outline segments; a remote caller is held to what a
// file record may bring.
constexpr int kMaxPoints = 10000;

// Replies with the new id, 0 when the document refused the shape.
void addShape(RpcContext& c, std::unique_ptr<MarkShape> shape, const QPointF& position, const QString& undoText,
              QJsonObject& reply)
{
    // The shape is given away here, so a caller must finish setting it up first and must not touch
    // it afterwards. The id is cast because QJsonValue takes signed 64-bit integers, not unsigned
    // ones.
    setResult(reply, qint64(rpcAddObject(c, std::move(shape), position, undoText)));
}

QPointF readPoint(const QJsonObject& p, const QString& xKey, const QString& yKey)
{
    return QPointF(RpcParams::number(p, xKey), RpcParams::number(p, yKey));
}

QPointF centre(const QJsonObject& p)
{
    return readPoint(p, QStringLiteral("cx"), QStringLiteral("cy"));
}

// "points": a list of {"x", "y"} objects. False (with the error set) when
// it or a point is of the wrong kind, or longer than a shape may take.
bool readPoints(const QJsonObject& p, QJsonObject& reply, QList<QPointF>* points)
{
    // Only the kind of the list itself is checked here; its points are checked one by one in the
    // loop below.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"points", K::Array}}))
        return false;
    const QJsonArray array = RpcParams::array(p, QStringLiteral("points"));
    // Tested before the reserve and the loop, so that a refused list costs no further work. 10000
    // points still pass, 10001 do not.
    if (array.size() > kMaxPoints) {
        setError(reply, QStringLiteral("too many points"), kRangeError);
        return false;
    }
    points->reserve(array.size());
    for (const QJsonValue& v : array) {
        // isObject() has to come first: toObject() turns a number or a text into an empty object,
        // which carries no "x" or "y" to find fault with.
        if (!v.isObject() || !RpcParams::wrongKind(v.toObject(), {{"x", K::Number}, {"y", K::Number}}).isEmpty()) {
            RpcMethods::refuseWrongKind(QStringLiteral("points"), reply);
            // Points read before the bad one stay in the caller's list, so a caller must drop the
            // list on false, as those below do by returning at once.
            return false;
        }
        points->append(readPoint(v.toObject(), QStringLiteral("x"), QStringLiteral("y")));
    }
    // An empty array gets here too and counts as success; no minimum number of points is set in
    // this function.
    return true;
}

void addRect(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"w", K::Number}, {"h", K::Number}, {"radius", K::Number}, {"cx", K::Number}, {"cy", K::Number}}))
        return;
    const double w = RpcParams::number(p, QStringLiteral("w"));
    const double h = RpcParams::number(p, QStringLiteral("h"));
    auto shape = std::make_unique<MarkShape>();
    // Drawn around the origin, so that the position handed on with the shape is its centre. A
    // width of 40 and a height of 20 give a rectangle from (-20, -10) to (20, 10).
    shape->setRect(QRectF(-w / 2, -h / 2, w, h));
    const double radius = RpcParams::number(p, QStringLiteral("radius"));
    // A radius of zero or below leaves the corners as setRect made them.
    if (radius > 0.0)
        shape->setCornerRadii(radius, radius, radius, radius);
    addShape(c, std::move(shape), centre(p), QStringLiteral("RPC 添加矩形"), reply);
}

void addEllipse(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"rx", K::Number}, {"ry", K::Number}, {"cx", K::Number}, {"cy", K::Number}}))
        return;
    const double rx = RpcParams::number(p, QStringLiteral("rx"));
    const double ry = RpcParams::number(p, QStringLiteral("ry"));
    auto shape = std::make_unique<MarkShape>();
    // "rx" and "ry" are half axes, doubled for the bounding box: 10 and 5 give a box at (-10, -5),
    // 20 wide and 10 high.
    shape->setEllipse(QRectF(-rx, -ry, 2 * rx, 2 * ry));
    addShape(c, std::move(shape), centre(p), QStringLiteral("RPC 添加椭圆"), reply);
}

void addLine(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"x1", K::Number}, {"y1", K::Number}, {"x2", K::Number}, {"y2", K::Number}}))
        return;
    const QPointF a = readPoint(p, QStringLiteral("x1"), QStringLiteral("y1"));
    const QPointF b = readPoint(p, QStringLiteral("x2"), QStringLiteral("y2"));
    // The line is split into a shape around the origin and a midpoint as position. From (10, 20)
    // to (30, 60), half is (10, 20) and the midpoint (20, 40); the shape runs from (-10, -20) to
    // (10, 20), and adding the midpoint gives both ends back.
    const QPointF half = (b - a) / 2;
    auto shape = std::make_unique<MarkShape>();
    shape->setLine(QLineF(-half, half));
    addShape(c, std::move(shape), (a + b) / 2, QStringLiteral("RPC 添加直线"), reply);
}

void addPolyline(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    QList<QPointF> points;
    if (!readPoints(p, reply, &points))
        return;
    auto shape = std::make_unique<MarkShape>();
    shape->setPolyline(points);
    // The points keep the coordinates they were sent with; no centre is taken out of them as
    // addLine does, so the position is the origin.
    addShape(c, std::move(shape), QPointF(), QStringLiteral("RPC 添加多段线"), reply);
}

void addPolygon(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    QList<QPointF> points;
    if (!readPoints(p, reply, &points))
        return;
    // The repeated first point is what makes the shape close the outline.
    if (points.size() > 2)
        points.append(points.first());
    auto shape = std::make_unique<MarkShape>();
    // A triangle arrives here with four points, the last equal to the first; one or two points
    // arrive as sent. The limit was tested before the closing point was added, so a full list of
    // 10000 makes 10001.
    shape->setPolyline(points);
    addShape(c, std::move(shape), QPointF(), QStringLiteral("RPC 添加多边形"), reply);
}

void addArc(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"rx", K::Number}, {"ry", K::Number}, {"startDeg", K::Number}, {"spanDeg", K::Number}, {"cx", K::Number}, {"cy", K::Number}}))
        return;
    const double rx = RpcParams::number(p, QStringLiteral("rx"), 10.0);
    // Without "ry" the arc is circular, because the default is the "rx" just read and not a fixed
    // number.
    const double ry = RpcParams::number(p, QStringLiteral("ry"), rx);
    const double startDeg = RpcParams::number(p, QStringLiteral("startDeg"));
    const double spanDeg = RpcParams::number(p, QStringLiteral("spanDeg"), 90.0);
    const QRectF rect(-rx, -ry, 2 * rx, 2 * ry);
    QPainterPath path;
    // Moves to the start of the arc first; without it, arcTo would draw a straight line from the
    // path's origin to that start. Positive angles run counterclockwise from three o'clock with y
    // pointing down, so radius 10, start 0 and span 90 lead from (10, 0) to (0, -10).
    path.arcMoveTo(rect, startDeg);
    path.arcTo(rect, startDeg, spanDeg);
    auto shape = std::make_unique<MarkShape>();
    shape->setPath(path);
    addShape(c, std::move(shape), centre(p), QStringLiteral("RPC 添加圆弧"), reply);
}

void addBezier(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // Covers "closed" alone, as readPoints checks "points" itself. Both run before a shape exists,
    // so a refusal leaves nothing behind.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"closed", K::Switch}}))
        return;
    QList<QPointF> points;
    if (!readPoints(p, reply, &points))
        return;
    auto shape = std::make_unique<MarkShape>();
    // Closing is a flag here, so the first node is not repeated as it is for a polygon.
    shape->setBezierNodes(points, RpcParams::boolean(p, QStringLiteral("closed")));
    addShape(c, std::move(shape), QPointF(), QStringLiteral("RPC 添加贝塞尔"), reply);
}

} // namespace

// The handlers are local to this source, so a request reaches them only by the names entered here.
void RpcMethods::addCreateMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("addRect"), &addRect);
    table.insert(QStringLiteral("addEllipse"), &addEllipse);
    table.insert(QStringLiteral("addLine"), &addLine);
    table.insert(QStringLiteral("addPolyline"), &addPolyline);
    table.insert(QStringLiteral("addPolygon"), &addPolygon);
    table.insert(QStringLiteral("addArc"), &addArc);
    table.insert(QStringLiteral("addBezier"), &addBezier);
}
