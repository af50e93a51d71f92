/*
 * Paints the simulated marking run and words its status line. Both only read the playback state
 * (elapsed and total time, segments, their end times), so whatever advances the clock has to ask
 * for a repaint. A frame is layered from back to front: background, sheet, source images or played
 * segments, the scanner head, the sheet's border, the status box. Played segments gather in
 * m_picture, which is brought up to date before it is drawn.
 */
#include "canvas/markscene.h"
#include "canvas/mockmarkview.h"
#include "canvas/playbackpicture.h"
#include "settings/appsettings.h"

#include <QPainter>
#include <algorithm>

namespace {

const QColor kBackground(60, 60, 60);

} // namespace

QString MockMarkView::statusText() const
{
    // Without a run there is no total time; returning here also keeps the percentage below from
    // dividing by zero.
    if (m_totalMs < 1)
        return tr("等待开始（滚轮缩放 / 中键平移）");
    const int zoomPercent = int(m_zoom * 100);
    const double sum = m_markLength + m_jumpLength;
    // Mark 30 and jump 10 give 75.0 %; a job with no length at all shows 0 instead of dividing by
    // zero.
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
        const QRectF sheet = t.mapRect(area);
        p.fillRect(sheet, Qt::white);

        if (!m_playing && m_elapsedMs == 0 && m_totalMs > 0 && !m_images.isEmpty()) {
            // The world transform holds for the images alone; the border and the status text are
            // drawn in window pixels.
            p.save();
            p.setTransform(t, true);
            for (const MarkSequence::Image& image : m_images) {
                if (!image.image.isNull() && image.rect.width() > 0 && image.rect.height() > 0)
                    p.drawImage(image.rect, image.image);
            }
            p.restore();
        }

        if (!m_segments.isEmpty() && m_totalMs > 0) {
            // End times must ascend, one per segment. With ends 10, 25, 40 and 25 ms elapsed,
            // upper_bound finds 40, so n is 2: two segments are complete and index 2 is under way.
            const qsizetype n = m_elapsedMs < m_totalMs
                                    ? std::upper_bound(m_segmentEndTimes.cbegin(), m_segmentEndTimes.cend(),
                                                       m_elapsedMs)
                                          - m_segmentEndTimes.cbegin()
                                    : m_segments.size();
            // Only what was played since the last frame is drawn; a zoom, a
            // pan or a resize draws the played part anew.
            PlaybackPicture::Style style;
            style.worldToView = t;
            style.size = size();
            style.devicePixelRatio = devicePixelRatioF();
            style.zoom = m_zoom;
            style.laserMarkers = !AppSettings::instance()->simpleMarkMode();
            style.redMarks = m_redBorderPreview;
            m_picture.update(m_segments, n, style);
            // The rapid lines are chosen here and not in the style, so switching them leaves the
            // style as it was.
            m_picture.paint(p, m_showRapidLines);

            if (m_playing && n < m_segments.size()) {
                // At 30 ms of the example above, segment 2 runs from 25 to 40 and f is 5/15, a
                // third of the way.
                const qint64 t0 = n > 0 ? m_segmentEndTimes.at(n - 1) : 0;
                const qint64 t1 = m_segmentEndTimes.at(n);
                const double f = t0 < t1 ? double(m_elapsedMs - t0) / double(t1 - t0) : 1.0;
                PlaybackPicture::paintHead(p, t, m_segments.at(n), f, m_showRapidLines);
            }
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
