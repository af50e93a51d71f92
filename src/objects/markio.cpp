/*
 * Holds one port step of the mark order, draws its glyph and moves its data in and out of records
 * and snapshots. A setter stores only a value that differs and then reports it through changed().
 * Loading writes the fields directly, without that report, and forces them into the same ranges.
 * The glyph is built on demand and depends on the kind alone, so setKind() and both load paths
 * drop it.
 */
#include "objects/markio.h"

#include <QJsonValue>

#include <cmath>

const QString MarkIO::kTagOut = QStringLiteral("out");
const QString MarkIO::kTagWait = QStringLiteral("wait_in");

namespace {

constexpr int kPwmMax = 65535;

const QPainterPath& emptyPath()
{
    // Static, because the path is handed out by reference and must outlive the call.
    static const QPainterPath empty;
    return empty;
}

// A record number as an integer within lo..hi; a value that is no finite
// number counts as fallback.
int boundedInt(const QJsonValue& v, int fallback, int lo, int hi)
{
    const double d = v.isDouble() ? v.toDouble() : double(fallback);
    if (!std::isfinite(d))
        return qBound(lo, fallback, hi);
    // Clamped while still a double, since casting an out-of-range double to int is undefined. For
    // PWM, 70000.9 is cut to 70000 and then held at 65535.
    return int(qBound(double(lo), std::trunc(d), double(hi)));
}

MarkIO::Kind kindFromTag(const QString& tag)
{
    // A missing or unknown tag reads as Output.
    return tag == MarkIO::kTagWait ? MarkIO::WaitInput : MarkIO::Output;
}

} // namespace

MarkIO::MarkIO(Kind kind)
    : MarkObject(MarkObjectType::IO)
    , m_kind(kind)
{
}

MarkIO::~MarkIO() = default;

void MarkIO::changed()
{
    markDirty();
    notifyDocument();
}

void MarkIO::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_glyphValid = false;
    changed();
}

void MarkIO::setPort(int port)
{
    // Clamped before the comparison, so asking for 300 at port 255 reports nothing.
    port = qBound(0, port, kPortMax);
    if (port == m_port)
        return;
    m_port = port;
    changed();
}

void MarkIO::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    changed();
}

void MarkIO::setPwm(quint16 pwm)
{
    if (pwm == m_pwm)
        return;
    m_pwm = pwm;
    changed();
}

const QPainterPath& MarkIO::localPath() const
{
    if (!m_glyphValid) {
        QPainterPath p;
        p.addRect(QRectF(-2.36, -1.36, 4.72, 2.72));
        if (m_kind == WaitInput) {
            // Two plates of a contact: the step waits for it to close.
            p.moveTo(-2, 0);
            p.lineTo(-0.48, 0);
            p.moveTo(-0.48, -0.6);
            p.lineTo(-0.48, 0.6);
            p.moveTo(0.48, -0.6);
            p.lineTo(0.48, 0.6);
            p.moveTo(0.48, 0);
            p.lineTo(2, 0);
        } else {
            // A circle open at top and bottom between two leads.
            const QRectF circle(-0.7, -0.7, 1.4, 1.4);
            p.moveTo(-2, 0);
            p.lineTo(-0.7, 0);
            // arcMoveTo starts a new subpath, so no line joins lead and arc. The arcs run from 105
            // to 255 and from 285 to 435 degrees, which leaves a gap of 30 degrees at top and
            // bottom.
            p.arcMoveTo(circle, 105);
            p.arcTo(circle, 105, 150);
            p.arcMoveTo(circle, 285);
            p.arcTo(circle, 285, 150);
            p.moveTo(0.7, 0);
            p.lineTo(2, 0);
        }
        m_glyph = p;
        m_glyphValid = true;
    }
    return m_glyph;
}

const QPainterPath& MarkIO::localMarkPath() const
{
    return emptyPath();
}

QRectF MarkIO::computeLocalBounds() const
{
    // Spans the leads; the frame reaches 0.36 further on each side.
    return QRectF(-2, -1, 4, 2);
}

std::unique_ptr<MarkObject> MarkIO::clone() const
{
    // The fields are set directly, so copying reports no change, and the copy builds its own glyph
    // when first asked.
    auto copy = std::make_unique<MarkIO>(m_kind);
    copyBaseTo(*copy, true);
    copy->m_port = m_port;
    copy->m_value = m_value;
    copy->m_pwm = m_pwm;
    return copy;
}

void MarkIO::serializeExtra(QJsonObject& json) const
{
    json.insert(QStringLiteral("ioKind"), m_kind == WaitInput ? kTagWait : kTagOut);
    json.insert(QStringLiteral("ioPort"), m_port);
    json.insert(QStringLiteral("ioVal"), m_value);
    json.insert(QStringLiteral("ioPwm"), int(m_pwm));
}

void MarkIO::deserializeExtra(const QJsonObject& json)
{
    m_kind = kindFromTag(json.value(QStringLiteral("ioKind")).toString());
    m_port = boundedInt(json.value(QStringLiteral("ioPort")), 0, 0, kPortMax);
    // A missing or non-boolean level loads as true, like the member's default.
    m_value = json.value(QStringLiteral("ioVal")).toBool(true);
    m_pwm = quint16(boundedInt(json.value(QStringLiteral("ioPwm")), 0, 0, kPwmMax));
    // The kind was set without setKind(), so a cached glyph may belong to the former one.
    m_glyphValid = false;
}

QVariantMap MarkIO::captureExtra() const
{
    QVariantMap map;
    map.insert(QStringLiteral("ioKind"), m_kind == WaitInput ? kTagWait : kTagOut);
    map.insert(QStringLiteral("ioPort"), int(m_port));
    map.insert(QStringLiteral("ioVal"), m_value);
    map.insert(QStringLiteral("ioPwm"), int(m_pwm));
    return map;
}

void MarkIO::restoreExtra(const QVariantMap& map)
{
    m_kind = kindFromTag(map.value(QStringLiteral("ioKind"), kTagOut).toString());
    // Snapshot values get the same limits as record values, so neither source can put a port
    // outside 0..255.
    m_port = qBound(0, map.value(QStringLiteral("ioPort"), 0).toInt(), kPortMax);
    m_value = map.value(QStringLiteral("ioVal"), true).toBool();
    m_pwm = quint16(qBound(0, map.value(QStringLiteral("ioPwm"), 0).toInt(), kPwmMax));
    m_glyphValid = false;
}
