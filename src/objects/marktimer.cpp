#include "objects/marktimer.h"

#include <QJsonValue>

#include <cmath>

const QString MarkTimer::kTagDelay = QStringLiteral("delay");

namespace {

const QPainterPath& emptyPath()
{
    static const QPainterPath empty;
    return empty;
}

quint32 clampDelay(quint32 ms)
{
    return qMin(ms, MarkTimer::kDelayMaxMs);
}

} // namespace

MarkTimer::MarkTimer(quint32 delayMs)
    : MarkObject(MarkObjectType::Timer)
    , m_delayMs(clampDelay(delayMs))
{
}

MarkTimer::~MarkTimer() = default;

void MarkTimer::setDelayMs(quint32 delayMs)
{
    delayMs = clampDelay(delayMs);
    if (delayMs == m_delayMs)
        return;
    m_delayMs = delayMs;
    markDirty();
    notifyDocument();
}

const QPainterPath& MarkTimer::localPath() const
{
    if (!m_glyphValid) {
        QPainterPath p;
        p.addRect(QRectF(-2, -2, 4, 4));
        p.addEllipse(QRectF(-1.8, -1.8, 3.6, 3.6));
        p.moveTo(0, 0);
        p.lineTo(0, -1.8);
        p.moveTo(0, 0);
        p.lineTo(1, 0);
        m_glyph = p;
        m_glyphValid = true;
    }
    return m_glyph;
}

const QPainterPath& MarkTimer::localMarkPath() const
{
    return emptyPath();
}

QRectF MarkTimer::computeLocalBounds() const
{
    return QRectF(-2, -2, 4, 4);
}

std::unique_ptr<MarkObject> MarkTimer::clone() const
{
    auto copy = std::make_unique<MarkTimer>(m_delayMs);
    copyBaseTo(*copy, true);
    return copy;
}

void MarkTimer::serializeExtra(QJsonObject& json) const
{
    json.insert(QStringLiteral("timerKind"), kTagDelay);
    json.insert(QStringLiteral("timerDelay"), qint64(qint32(m_delayMs)));
}

void MarkTimer::deserializeExtra(const QJsonObject& json)
{
    const QJsonValue v = json.value(QStringLiteral("timerDelay"));
    const double d = v.isDouble() ? v.toDouble() : 0.0;
    m_delayMs = std::isfinite(d) && d > 0 ? quint32(qMin(std::trunc(d), double(kDelayMaxMs))) : 0u;
    m_glyphValid = false;
}

QVariantMap MarkTimer::captureExtra() const
{
    QVariantMap map;
    map.insert(QStringLiteral("timerKind"), kTagDelay);
    map.insert(QStringLiteral("timerDelay"), int(m_delayMs));
    return map;
}

void MarkTimer::restoreExtra(const QVariantMap& map)
{
    const int ms = map.value(QStringLiteral("timerDelay"), 0).toInt();
    m_delayMs = ms > 0 ? quint32(ms) : 0u;
    m_glyphValid = false;
}
