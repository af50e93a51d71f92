// Paints playback frames of a million-segment job offscreen as the tick does
// (each frame 16 ms of job time later than the one before) and prints the
// cost of a frame against the number of segments already played: a frame
// should cost the same early and late in the job. Also prints what a repaint
// after a zoom costs, which redraws everything played.
#include "canvas/mockmarkview.h"
#include "document/markdocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <cstdio>

namespace {

constexpr int kCount = 1000000;
constexpr int kFrames = 40;

// Hatch-like rows with a jump after every ninth line, one segment per
// millisecond; each column of rows is one object, in one of three colours.
MarkSequence::Sequence millionSegments()
{
    MarkSequence::Sequence s;
    s.segments.reserve(kCount);
    s.timesMs.reserve(kCount);
    const QColor colours[] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 160, 0)};
    for (int i = 0; i < kCount; ++i) {
        MarkSequence::Segment seg;
        const double y = -45 + (i % 9000) * 0.01;
        const double x = -45 + (i / 9000) * 0.8;
        seg.start = QPointF(x, y);
        seg.end = QPointF(x + 0.7, y);
        seg.isJump = i % 10 == 9;
        seg.color = colours[(i / 9000) % 3];
        seg.laserOnDelay = 100;
        seg.laserOffDelay = 100;
        s.segments.append(seg);
        s.timesMs.append(i + 1);
    }
    s.totalMs = kCount;
    return s;
}

void tick(MockMarkView& view)
{
    QMetaObject::invokeMethod(&view, "onTick", Qt::DirectConnection);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MarkDocument doc;
    MockMarkView view(&doc);
    qint64 clock = 0;
    view.setClock([&] { return clock; });
    view.play(millionSegments());
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);

    std::printf("played segments   ms per frame (16 ms of job per frame)\n");
    for (const qint64 played : {1000, 10000, 100000, 250000, 500000, 750000, 990000}) {
        clock = played;
        tick(view);
        view.render(&target); // catches up to this point, not timed
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kFrames; ++i) {
            clock += MockMarkView::kTickMs;
            tick(view);
            view.render(&target);
        }
        std::printf("%15lld   %.2f\n", static_cast<long long>(played),
                    double(timer.nsecsElapsed()) / 1e6 / kFrames);
    }

    // A zoom step redraws everything played so far (990000 segments here).
    const QPointF centre(view.width() / 2.0, view.height() / 2.0);
    QWheelEvent zoom(centre, centre, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::sendEvent(&view, &zoom);
    view.render(&target);
    std::printf("first frame after a zoom at %lld played: %.1f ms\n",
                static_cast<long long>(clock), double(timer.nsecsElapsed()) / 1e6);
    return 0;
}
