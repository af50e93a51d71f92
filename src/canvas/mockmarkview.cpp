/*
 * Plays a simulated marking run of the document in its own window. start() freezes the document
 * into a snapshot, build() turns it into a sequence on a worker thread, onBuildDone() takes the
 * result back on the window's thread, and play() starts a timer whose ticks advance the elapsed
 * time. A generation number and an abort flag let a newer start or a stop discard a build under
 * way. Zoom, pan and scroll bars describe one view: worldToViewIn() computes the picture's place,
 * and the bars and the pan offset are converted into each other.
 */
#include "canvas/mockmarkview.h"

#include "canvas/markscene.h"
#include "canvas/prompts.h"
#include "document/markdocument.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <new>

// Handed from the worker to the window through a shared pointer. When refused is set, the sequence
// holds nothing to play.
struct MockMarkView::BuildResult
{
    MarkSequence::Sequence sequence;
    bool refused = false; // out of memory, or over the builder's size bound
};

namespace {

bool invalidArea(const QRectF& a)
{
    return a.width() <= 0 || a.height() <= 0;
}

int roundHalfUp(double v)
{
    // Truncation after adding one half rounds properly only for values that are not negative, such
    // as the widths and heights passed here: 2.5 gives 3.
    return int(v + 0.5);
}

} // namespace

MockMarkView::MockMarkView(MarkDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    setWindowTitle(tr("模拟打标视图"));
    resize(600, 620);
    // Makes this a separate window even when it has a parent.
    setWindowFlag(Qt::Window, true);
    m_tickTimer.setInterval(kTickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &MockMarkView::onTick);
    horizontalBar = new QScrollBar(Qt::Horizontal, this);
    verticalBar = new QScrollBar(Qt::Vertical, this);
    connect(horizontalBar, &QScrollBar::valueChanged, this, [this](int v) { onScrollBarChanged(true, v); });
    connect(verticalBar, &QScrollBar::valueChanged, this, [this](int v) { onScrollBarChanged(false, v); });
    // The bars start hidden; updateScrollBars() shows one when the picture outgrows the room.
    horizontalBar->hide();
    verticalBar->hide();
}

MockMarkView::~MockMarkView()
{
    // The worker's function holds a pointer to this object, so it must have ended before the
    // members go.
    abandonBuild();
    unlockDocument();
}

void MockMarkView::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 MockMarkView::now() const
{
    // Only differences from m_playStart are used, so a clock that was set may count from any
    // origin.
    return m_clock ? m_clock() : m_playClock.elapsed();
}

void MockMarkView::abandonBuild()
{
    // Raised even when no thread is left: a finished build may already have queued its
    // onBuildDone(), and the new number makes that call return without effect.
    ++m_buildGeneration;
    if (!m_buildThread)
        return;
    m_buildAbort->store(true);
    // The builder checks the flag between slices, so this waits one slice.
    m_buildThread->wait();
    // A QThread must not be destroyed while it runs, hence the wait before this.
    delete m_buildThread;
    m_buildThread = nullptr;
}

void MockMarkView::start(bool redBorderPreview)
{
    m_redBorderPreview = redBorderPreview;
    // The previous run is dropped before the checks, so a start that is refused leaves an empty
    // view and not the old picture.
    clear();
    if (!m_document)
        return;
    const QString title = tr("无法开始模拟");
    if (!m_document->isEditable()) {
        Prompts::instance().warning(this, title, tr("文档已锁定，请先在调试面板解锁后再模拟打标。"));
        return;
    }
    MarkSequence::ChunkedBuilderOptions options;
    options.borderPreview = redBorderPreview;
    options.redGuide = redBorderPreview;
    // Frozen under the document lock on this thread; the lock is released
    // before the build, so edits made meanwhile do not reach what plays.
    MarkSequence::SnapshotBundle bundle = MarkSequence::ChunkedBuilder::prepareSnapshots(m_document, options);
    if (!bundle.ok) {
        Prompts::instance().warning(this, title, tr("文档正在被其它线程更新，数据暂不可用。\n请稍后重试。"));
        return;
    }
    build(std::move(bundle), options);
}

void MockMarkView::build(MarkSequence::SnapshotBundle bundle, const MarkSequence::ChunkedBuilderOptions& options)
{
    abandonBuild();
    // The settings are read here on the window's thread and passed on as plain values, so the
    // worker never touches the settings object.
    const AppSettings* settings = AppSettings::instance();
    const double fieldWidth = settings->markAreaWidth();
    const double fieldHeight = settings->markAreaHeight();
    const int syncs = std::clamp(settings->galvoSyncs(), 1, 100);
    const quint64 generation = ++m_buildGeneration;
    // Each build has its own flag, owned jointly by the window and the worker, so setting one
    // cannot stop a later build.
    auto abort = std::make_shared<std::atomic<bool>>(false);
    m_buildAbort = abort;
    m_buildThread = QThread::create([this, bundle = std::move(bundle), options, fieldWidth, fieldHeight, syncs,
                                     abort, generation]() {
        auto result = std::make_shared<BuildResult>();
        try {
            MarkSequence::ChunkedBuilder builder(bundle, options);
            if (builder.invalidBundle) {
                // An unusable bundle is reported in the same way as a lack of memory.
                result->refused = true;
            } else {
                builder.fieldWidthMm = fieldWidth;
                builder.fieldHeightMm = fieldHeight;
                builder.galvoSyncs = syncs;
                // processChunk() returns true while work remains, and the pauses between chunks
                // are where an abort is noticed.
                while (builder.processChunk(kChunkMs)) {
                    if (abort->load())
                        return;
                }
                if (abort->load())
                    return;
                result->sequence = builder.finalize();
            }
        } catch (const std::bad_alloc&) {
            // A fresh result replaces the one that may be half filled when memory ran out.
            result = std::make_shared<BuildResult>();
            result->refused = true;
        }
        // An abort may have come during finalize(), after the last check in the loop.
        if (abort->load())
            return;
        // Queued to the window's thread; the window waits for this thread
        // before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this, generation, result]() { onBuildDone(generation, result); }, Qt::QueuedConnection);
    });
    m_buildThread->start();
}

void MockMarkView::onBuildDone(quint64 generation, std::shared_ptr<BuildResult> result)
{
    // Returns before touching m_buildThread, which by now may belong to a newer build.
    if (generation != m_buildGeneration)
        return; // abandoned
    if (m_buildThread) {
        // The worker queues this call shortly before it ends, so it may still be finishing; the
        // wait is brief.
        m_buildThread->wait();
        delete m_buildThread;
        m_buildThread = nullptr;
    }
    if (result->refused) {
        showOutOfMemory();
        return;
    }
    play(result->sequence);
}

void MockMarkView::showOutOfMemory()
{
    Prompts::instance().warning(this, tr("内存不足"),
                                tr("打标数据过大，内存分配失败。\n请降低填充密度、减少重复次数或减少对象数量后重试。"));
}

void MockMarkView::play(const MarkSequence::Sequence& sequence)
{
    // The cached picture shows the previous sequence and cannot be reused.
    m_picture.reset();
    m_segments = sequence.segments;
    m_segmentEndTimes = sequence.timesMs;
    m_images = sequence.images;
    m_totalMs = sequence.totalMs;
    m_markLength = sequence.markLength;
    m_jumpLength = sequence.jumpLength;
    m_elapsedMs = 0;
    // With no segments there is nothing to time: the timer stays off and one repaint shows the
    // empty result.
    if (m_segments.isEmpty()) {
        update();
        return;
    }
    m_playing = true;
    // The clock must run before now() is called, because without a clock set from outside now()
    // reads this one.
    m_playClock.start();
    m_playStart = now();
    m_tickTimer.start();
    updateScrollBars();
    update();
}

// Ends building and playing but keeps the sequence and the elapsed time, so the picture stays
// where it stopped; clear() discards them too.
void MockMarkView::stop()
{
    abandonBuild();
    m_playing = false;
    m_tickTimer.stop();
    unlockDocument();
    update();
}

void MockMarkView::clear()
{
    abandonBuild();
    unlockDocument();
    m_picture.reset();
    m_segments.clear();
    m_segmentEndTimes.clear();
    m_images.clear();
    m_totalMs = 0;
    m_markLength = 0.0;
    m_jumpLength = 0.0;
    m_elapsedMs = 0;
    m_playing = false;
    m_tickTimer.stop();
    updateScrollBars();
    update();
}

void MockMarkView::setShowRapidLines(bool on)
{
    // Only a real change sends the signal, so a control connected in both directions does not
    // loop.
    if (on == m_showRapidLines)
        return;
    m_showRapidLines = on;
    update();
    emit showRapidLinesChanged(on);
}

void MockMarkView::onTick()
{
    if (!m_playing)
        return;
    // Time comes from the clock, not from counting ticks, so late ticks skip ahead and do not slow
    // the run. The last value is cut to the total: 1010 of 1000 ms becomes 1000.
    m_elapsedMs = now() - m_playStart;
    if (m_elapsedMs >= m_totalMs) {
        m_elapsedMs = m_totalMs;
        m_playing = false;
        m_tickTimer.stop();
    }
    update();
}

int MockMarkView::scrollBarThickness() const
{
    return std::max(12, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

QSizeF MockMarkView::room() const
{
    const int t = scrollBarThickness();
    // isHidden() is asked because isVisible() is false for every child while the window itself is
    // not shown, which would make the room too large.
    return QSizeF(width() - (verticalBar && !verticalBar->isHidden() ? t : 0),
                  height() - (horizontalBar && !horizontalBar->isHidden() ? t : 0));
}

QTransform MockMarkView::worldToView() const
{
    return worldToViewIn(room());
}

// The room is a parameter so that updateScrollBars() can try out sizes for bars not yet shown.
// Without space or a valid area the result is the identity.
QTransform MockMarkView::worldToViewIn(const QSizeF& r) const
{
    const double side = std::min(r.width(), r.height());
    const QRectF a = MarkScene::markAreaRect();
    if (side <= 2 * kMarginPx || invalidArea(a))
        return QTransform();
    const double s = side - 2 * kMarginPx;
    // The smaller ratio makes the area fit both ways: 100 by 50 in a square of 500 gives min(5,
    // 10) = 5, times the zoom.
    const double k = std::min(s / a.width(), s / a.height()) * m_zoom;
    QTransform t;
    // A point passes these steps from last to first: the area's centre moves to the origin, is
    // scaled, then goes to the middle of the room plus the pan.
    t.translate(r.width() / 2 + m_panOffset.x(), r.height() / 2 + m_panOffset.y());
    t.scale(k, k);
    t.translate(-(a.x() + a.width() / 2), -(a.y() + a.height() / 2));
    return t;
}

// The square that the fit uses, centred in the room; zoom and pan do not enter into it.
QRectF MockMarkView::currentViewRect() const
{
    const QSizeF r = room();
    const double side = std::min(r.width(), r.height());
    if (side <= 2 * kMarginPx)
        return QRectF();
    const double s = side - 2 * kMarginPx;
    return QRectF(r.width() / 2 - s / 2, r.height() / 2 - s / 2, s, s);
}

void MockMarkView::updateScrollBars()
{
    if (!horizontalBar || !verticalBar || m_updatingScrollBars)
        return;
    // Setting range and value makes the bars emit valueChanged; the flag keeps
    // onScrollBarChanged() from writing rounded values back into the pan.
    m_updatingScrollBars = true;
    const QRectF a = MarkScene::markAreaRect();
    if (invalidArea(a)) {
        horizontalBar->hide();
        verticalBar->hide();
        m_updatingScrollBars = false;
        return;
    }
    const int t = scrollBarThickness();
    const int w = width();
    const int h = height();
    // The fit depends on the room the bars leave, so each step measures the
    // area as it would be drawn with the bars shown so far. Starting from no
    // bar every time, and never taking back a bar once shown, the outcome does
    // not depend on the bars shown before: a repeated call (every pan does one)
    // cannot make a bar come and go and the picture jump with it.
    auto contentWith = [&](bool withH, bool withV) {
        const QRectF m = worldToViewIn(QSizeF(w - (withV ? t : 0), h - (withH ? t : 0))).mapRect(a);
        return QSize(roundHalfUp(m.width()), roundHalfUp(m.height()));
    };
    bool showH = false;
    bool showV = false;
    QSize c = contentWith(false, false);
    // One bar can bring on the other. Content of 590 by 610 in a room of 600 by 600 first shows
    // the vertical bar; the width, measured again, is then compared with 600 less the bar. Each
    // round adds a bar or ends, so there are at most three.
    for (;;) {
        const bool needH = showH || c.width() > w - (showV ? t : 0);
        const bool needV = showV || c.height() > h - (showH ? t : 0);
        if (needH == showH && needV == showV)
            break;
        showH = needH;
        showV = needV;
        c = contentWith(showH, showV);
    }
    auto setUp = [&](QScrollBar* bar, int content, int roomPx, double pan) {
        const int maximum = std::max(0, content - roomPx);
        bar->setRange(0, maximum);
        bar->setPageStep(roomPx);
        bar->setSingleStep(roomPx >= 40 ? roomPx / 20 : 1);
        // With no pan the handle sits in the middle: content 1000 and room 600 give 200, and a pan
        // of 50 gives 150. The clamp limits the bar alone; the pan offset may lie further out.
        const int value = int((content - roomPx) / 2.0 - pan + 0.5);
        bar->setValue(std::clamp(value, 0, maximum));
        bar->show();
    };
    if (showH) {
        // With both bars shown, each is shortened by the other's thickness so that they do not
        // overlap in the corner.
        const int rw = showV ? w - t : w;
        horizontalBar->setGeometry(0, h - t, rw, t);
        setUp(horizontalBar, c.width(), rw, m_panOffset.x());
    } else {
        horizontalBar->hide();
    }
    if (showV) {
        const int rh = showH ? h - t : h;
        verticalBar->setGeometry(w - t, 0, t, rh);
        setUp(verticalBar, c.height(), rh, m_panOffset.y());
    } else {
        verticalBar->hide();
    }
    m_updatingScrollBars = false;
}

void MockMarkView::onScrollBarChanged(bool horizontal, int value)
{
    const QRectF a = MarkScene::markAreaRect();
    if (m_updatingScrollBars || invalidArea(a))
        return;
    const QRectF m = worldToView().mapRect(a);
    const int t = scrollBarThickness();
    if (horizontal) {
        const int rw = !verticalBar->isHidden() ? width() - t : width();
        // The reverse of the value computed in updateScrollBars(): 400 / 2 - 150 gives back a pan
        // of 50. Both sides must round the size alike.
        m_panOffset.setX((roundHalfUp(m.width()) - rw) / 2.0 - value);
    } else {
        const int rh = !horizontalBar->isHidden() ? height() - t : height();
        m_panOffset.setY((roundHalfUp(m.height()) - rh) / 2.0 - value);
    }
    update();
}

void MockMarkView::resetView()
{
    m_zoom = 1.0;
    m_panOffset = QPointF();
    updateScrollBars();
    update();
}

bool MockMarkView::tryLockDocument()
{
    if (!m_document)
        return false;
    // A repeated call succeeds without locking again, so a single unlockDocument() is enough to
    // release it.
    if (m_holdsDocumentLock)
        return true;
    if (!m_document->tryLock())
        return false;
    m_holdsDocumentLock = true;
    return true;
}

void MockMarkView::unlockDocument()
{
    // Callers need not know whether the lock is held; stop(), clear() and the destructor call this
    // regardless.
    if (m_holdsDocumentLock && m_document) {
        m_document->unlock();
        m_holdsDocumentLock = false;
    }
}

void MockMarkView::wheelEvent(QWheelEvent* event)
{
    const QPointF cursor = event->position();
    // The point under the cursor is taken with the old zoom; the pan is then shifted until the
    // same point lies there again.
    const QPointF world = worldToView().inverted().map(cursor);
    const int dy = event->angleDelta().y();
    if (dy != 0) {
        const double z = dy > 0 ? m_zoom * kZoomStep : m_zoom / kZoomStep;
        if (z >= kMinZoom && z <= kMaxZoom) {
            m_zoom = z;
            m_panOffset += cursor - worldToView().map(world);
            updateScrollBars();
            // Bars that came or went changed the room and with it the fit:
            // the point under the cursor is put back under it.
            const QPointF drift = cursor - worldToView().map(world);
            if (std::abs(drift.x()) > 1e-9 || std::abs(drift.y()) > 1e-9) {
                m_panOffset += drift;
                updateScrollBars();
            }
            update();
        }
    }
    event->accept();
}

void MockMarkView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_panning = true;
    m_lastPanPos = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MockMarkView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_panning) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // Only the distance since the last event is added, so the picture follows the mouse pixel for
    // pixel.
    m_panOffset += QPointF(p - m_lastPanPos);
    m_lastPanPos = p;
    updateScrollBars();
    update();
    event->accept();
}

void MockMarkView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a pan goes to the base class and the pan goes on.
    if (event->button() == Qt::MiddleButton && m_panning) {
        m_panning = false;
        unsetCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MockMarkView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollBars();
}

void MockMarkView::closeEvent(QCloseEvent* event)
{
    // Closing ends the worker and the timer and gives back the document lock.
    stop();
    event->accept();
}
