#include "canvas/markscene.h"
#include "canvas/mockmarkview.h"
#include "settings/appsettings.h"

#include <QHash>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxMarkers = 5000;
const QColor kBackground(60, 60, 60);
const QColor kRedBorder(255, 50, 50);

using LineGroups = QHash<QRgb, QList<QLineF>>;

QPen cosmeticPen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, 0, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

bool isMark(const MarkSequence::Segment& s)
{
    return !s.isJump && !s.isDot && !s.isAuxiliary;
}

bool breaksRun(const MarkSequence::Segment& s)
{
    return s.isJump || s.isAuxiliary;
}

bool apart(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) >= 1e-6 || std::abs(a.y() - b.y()) >= 1e-6;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

void drawGroups(QPainter& p, const LineGroups& groups, int alpha, Qt::PenStyle style, const QColor* override)
{
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        QColor c = override ? *override : QColor::fromRgba(it.key());
        if (alpha < 255)
            c.setAlpha(alpha);
        p.setPen(cosmeticPen(c, style));
        p.drawLines(it.value());
    }
}

void drawCircles(QPainter& p, const QList<QPointF>& points, double radius, const QColor& pen, const QColor& brush)
{
    p.setPen(cosmeticPen(pen));
    p.setBrush(brush);
    for (const QPointF& c : points)
        p.drawEllipse(c, radius, radius);
}

} // namespace

QString MockMarkView::statusText() const
{
    if (m_totalMs < 1)
        return tr("等待开始（滚轮缩放 / 中键平移）");
    const int zoomPercent = int(m_zoom * 100);
    const double sum = m_markLength + m_jumpLength;
    const double ratio = sum > 1e-9 ? m_markLength / sum * 100 : 0.0;
    const QString ratioText = tr("出光比 %1%  出光 %2 / 总 %3")
                                  .arg(ratio, 0, 'f', 1)
                                  .arg(m_markLength, 0, 'f', 1)
                                  .arg(sum, 0, 'f', 1);
    QString text;
    if (m_playing)
        text = tr("打标中 %1%  (%2 / %3 ms)   缩放 %4%")
                   .arg(m_elapsedMs * 100 / m_totalMs)
                   .arg(m_elapsedMs)
                   .arg(m_totalMs)
                   .arg(zoomPercent);
    else if (m_elapsedMs < m_totalMs)
        text = tr("已中止  (%1 / %2 ms)   缩放 %3%").arg(m_elapsedMs).arg(m_totalMs).arg(zoomPercent);
    else
        text = tr("打标完成，总时长 %1 ms   缩放 %2%").arg(m_totalMs).arg(zoomPercent);
    return text + QStringLiteral("    ") + ratioText;
}

void MockMarkView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect(), kBackground);

    const QRectF area = MarkScene::markAreaRect();
    if (m_document && area.width() > 0 && area.height() > 0) {
        const QTransform t = worldToView();
        const double k = t.m11();
        const double px = k > 0.001 ? 1.0 / k : 1.0 / 0.001; // one pixel in mm
        const QRectF sheet = t.mapRect(area);
        p.fillRect(sheet, Qt::white);

        if (!m_playing && m_elapsedMs == 0 && m_totalMs > 0 && !m_images.isEmpty()) {
            p.save();
            p.setTransform(t, true);
            for (const MarkSequence::Image& image : m_images) {
                if (!image.image.isNull() && image.rect.width() > 0 && image.rect.height() > 0)
                    p.drawImage(image.rect, image.image);
            }
            p.restore();
        }

        if (!m_segments.isEmpty() && m_totalMs > 0) {
            const qsizetype n = m_elapsedMs < m_totalMs
                                    ? std::upper_bound(m_segmentEndTimes.cbegin(), m_segmentEndTimes.cend(),
                                                       m_elapsedMs)
                                          - m_segmentEndTimes.cbegin()
                                    : m_segments.size();
            const bool markers = !AppSettings::instance()->simpleMarkMode();
            LineGroups jumps, aux, marks;
            QHash<QRgb, QList<QPointF>> dots;
            QList<QPointF> laserOn, laserOff;
            for (qsizetype i = 0; i < n; ++i) {
                const MarkSequence::Segment& s = m_segments.at(i);
                const QRgb key = s.color.rgba();
                if (s.isJump)
                    jumps[key].append(QLineF(s.start, s.end));
                else if (s.isDot)
                    dots[key].append(s.start);
                else if (s.isAuxiliary)
                    aux[key].append(QLineF(s.start, s.end));
                else
                    marks[key].append(QLineF(s.start, s.end));
                if (!markers || breaksRun(s) || laserOn.size() + laserOff.size() >= kMaxMarkers)
                    continue;
                if ((i == 0 || breaksRun(m_segments.at(i - 1))) && s.laserOnDelay > 1e-9)
                    laserOn.append(s.start);
                if (laserOn.size() + laserOff.size() >= kMaxMarkers)
                    continue;
                if ((i == n - 1 || breaksRun(m_segments.at(i + 1))) && s.laserOffDelay > 1e-9)
                    laserOff.append(s.end);
            }

            p.save();
            p.setTransform(t, true);
            drawGroups(p, aux, 110, Qt::DotLine, nullptr);
            if (m_showRapidLines)
                drawGroups(p, jumps, 255, Qt::DashLine, nullptr);
            drawGroups(p, marks, 255, Qt::SolidLine, m_redBorderPreview ? &kRedBorder : nullptr);

            const double z = m_zoom;
            int stride = 100;
            double half = 0.5;
            if (z > 0.05) {
                stride = std::max(1, int(std::floor(5 / z + 0.5)));
                half = z < 0.5 ? 0.5 : (z < 1 ? 0.75 : 1.5);
            }
            p.setPen(Qt::NoPen);
            for (auto it = dots.cbegin(); it != dots.cend(); ++it) {
                p.setBrush(QColor::fromRgba(it.key()));
                const QList<QPointF>& list = it.value();
                for (qsizetype i = 0; i < list.size(); i += stride) {
                    const QPointF& c = list.at(i);
                    p.drawRect(QRectF(c.x() - half * px, c.y() - half * px, 2 * half * px, 2 * half * px));
                }
            }

            drawCircles(p, laserOn, 3.2 * px, QColor(0, 190, 200), QColor(0, 220, 230, 60));
            drawCircles(p, laserOff, 3.2 * px, QColor(200, 0, 200), QColor(230, 0, 230, 60));

            QList<QPointF> starts, joints, ends;
            for (qsizetype i = 0; i < n && starts.size() + joints.size() + ends.size() < kMaxMarkers; ++i) {
                const MarkSequence::Segment& s = m_segments.at(i);
                if (!isMark(s))
                    continue;
                if (i == 0 || !isMark(m_segments.at(i - 1)) || apart(m_segments.at(i - 1).end, s.start))
                    starts.append(s.start);
                if (i == n - 1 || !isMark(m_segments.at(i + 1)) || apart(m_segments.at(i + 1).start, s.end))
                    ends.append(s.end);
                else
                    joints.append(s.end);
            }
            drawCircles(p, joints, 1.5 * px, QColor(180, 140, 0), QColor(255, 200, 0, 220));
            drawCircles(p, starts, 2.5 * px, QColor(0, 160, 0), QColor(0, 220, 0, 220));
            drawCircles(p, ends, 2.5 * px, QColor(160, 0, 0), QColor(220, 0, 0, 220));

            if (m_playing && n < m_segments.size()) {
                const MarkSequence::Segment& s = m_segments.at(n);
                const qint64 t0 = n > 0 ? m_segmentEndTimes.at(n - 1) : 0;
                const qint64 t1 = m_segmentEndTimes.at(n);
                const double f = t0 < t1 ? double(m_elapsedMs - t0) / double(t1 - t0) : 1.0;
                const QLineF head(s.start, s.start + (s.end - s.start) * f);
                if (s.isJump) {
                    if (m_showRapidLines) {
                        p.setPen(cosmeticPen(s.color, Qt::DashLine));
                        p.drawLine(head);
                    }
                } else if (s.isAuxiliary) {
                    p.setPen(cosmeticPen(withAlpha(s.color, 110), Qt::DotLine));
                    p.drawLine(head);
                } else {
                    p.setPen(cosmeticPen(s.color));
                    p.drawLine(head);
                }
            }
            p.restore();
        }
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(sheet);
    }

    QFont font = p.font();
    font.setPointSize(10);
    p.setFont(font);
    const QString text = statusText();
    const QRect b = p.boundingRect(QRect(0, 0, width() - 8, 40), Qt::AlignLeft | Qt::TextSingleLine, text);
    const QRect box(4, 4, b.width() + 8, b.height() + 4);
    p.fillRect(box, QColor(0, 0, 0, 160));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}
