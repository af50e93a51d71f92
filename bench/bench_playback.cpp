// Paints playback frames of a million segments offscreen and prints the time
// per frame, at the end of the job (everything visible) and half way.
#include "canvas/mockmarkview.h"
#include "document/markdocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

MarkSequence::Sequence millionSegments()
{
    constexpr int kCount = 1000000;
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
        seg.color = colours[i % 3];
        s.segments.append(seg);
        s.timesMs.append(i + 1);
    }
    s.totalMs = kCount;
    return s;
}

double msPerFrame(MockMarkView& view, int frames)
{
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        view.render(&target);
    return double(timer.nsecsElapsed()) / 1e6 / frames;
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
    clock = 500000;
    QMetaObject::invokeMethod(&view, "onTick", Qt::DirectConnection);
    std::printf("half way (500000 segments): %.1f ms per frame\n", msPerFrame(view, 5));
    clock = 2000000;
    QMetaObject::invokeMethod(&view, "onTick", Qt::DirectConnection);
    std::printf("finished (1000000 segments): %.1f ms per frame\n", msPerFrame(view, 5));
    return 0;
}
