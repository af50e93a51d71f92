#pragma once

#include "canvas/playbackpicture.h"
#include "sequence/marksequence.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class MarkDocument;
class QScrollBar;
class QThread;

// A diagnostic window that shows what marking the document would do without
// a card: the job is built with the card's own sequence builder and played
// back in real time, each segment drawn when the simulated scanner reaches
// it. The debug panel creates it once and drives it.
class MockMarkView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 16;
    static constexpr int kMarginPx = 20;
    static constexpr double kZoomStep = 1.15;
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 100.0;
    static constexpr int kChunkMs = 20;

    // Milliseconds from an arbitrary monotonic origin; tests inject one.
    using Clock = std::function<qint64()>;

    MockMarkView(MarkDocument* document, QWidget* parent = nullptr);
    ~MockMarkView() override;

    // Snapshots the document on this thread and builds off it; playback
    // starts when the build arrives.
    void start(bool redBorderPreview);
    // Builds a taken snapshot off the GUI thread; playback starts when the
    // build arrives. A build refused as too large warns as running out of
    // memory does.
    void build(MarkSequence::SnapshotBundle bundle, const MarkSequence::ChunkedBuilderOptions& options = {});
    void stop();
    void clear();
    // Takes a built sequence and starts playing it.
    void play(const MarkSequence::Sequence& sequence);
    void setShowRapidLines(bool on);
    bool showRapidLines() const { return m_showRapidLines; }
    void setClock(Clock clock);

    QTransform worldToView() const;
    QRectF currentViewRect() const;
    void updateScrollBars();
    void resetView();
    int scrollBarThickness() const;
    bool tryLockDocument();
    void unlockDocument();

    QString statusText() const;
    double zoom() const { return m_zoom; }
    QPointF panOffset() const { return m_panOffset; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    qint64 totalMs() const { return m_totalMs; }
    bool isPlaying() const { return m_playing; }
    bool isBuilding() const { return m_buildThread != nullptr; }
    int segmentCount() const { return int(m_segments.size()); }
    QScrollBar* horizontalScrollBar() const { return horizontalBar; }
    QScrollBar* verticalScrollBar() const { return verticalBar; }

signals:
    void showRapidLinesChanged(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onTick();

private:
    struct BuildResult;
    void onScrollBarChanged(bool horizontal, int value);
    // Stops a build in flight and waits for its thread; its result is dropped.
    void abandonBuild();
    void onBuildDone(quint64 generation, std::shared_ptr<BuildResult> result);
    void showOutOfMemory();
    qint64 now() const;
    QSizeF room() const;
    // The view transform for a room of that size (the window less the bars).
    QTransform worldToViewIn(const QSizeF& room) const;

    QList<MarkSequence::Image> m_images;
    MarkDocument* m_document = nullptr;
    bool m_holdsDocumentLock = false;
    QList<MarkSequence::Segment> m_segments;
    QList<qint64> m_segmentEndTimes;
    QTimer m_tickTimer;
    QElapsedTimer m_playClock;
    qint64 m_playStart = 0;
    Clock m_clock;
    qint64 m_totalMs = 0;
    double m_markLength = 0.0;
    double m_jumpLength = 0.0;
    qint64 m_elapsedMs = 0;
    bool m_playing = false;
    double m_zoom = 1.0;
    QPointF m_panOffset;
    bool m_panning = false;
    QPoint m_lastPanPos;
    bool m_showRapidLines = true;
    QScrollBar* horizontalBar = nullptr;
    QScrollBar* verticalBar = nullptr;
    bool m_updatingScrollBars = false;
    bool m_redBorderPreview = false;
    // The played part as drawn so far; paintEvent brings it up to date.
    PlaybackPicture m_picture;

    QThread* m_buildThread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_buildAbort;
    quint64 m_buildGeneration = 0;
};
