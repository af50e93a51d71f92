// Times the lookup of every correction algorithm over a 1000 x 1000-point
// sweep of a 100 mm field, after a build on a 15 x 15 measured grid, and
// prints lookups per second. The direct algorithms are timed twice: with the
// numbers their build parsed, and reading their variants on every call as a
// table does whose data changed since its build. Figures only: nothing is
// asserted.

#include "controller/galvo.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetacorrector_factory.h"
#include "ftheta/fthetatable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSide = 1000;
constexpr double kField = 100.0;
constexpr int kGrid = 15;

FThetaTable measuredTable()
{
    FThetaTable t;
    t.initMeasureGrid(kGrid, kGrid, kField, kField);
    for (FThetaTable::MeasurePoint& p : t.measures) {
        // A barrel-like distortion of a few tenths of a millimetre.
        const double r2 = (p.theoX * p.theoX + p.theoY * p.theoY) / (kField * kField);
        p.realX = p.theoX * (1 + 0.004 * r2);
        p.realY = p.theoY * (1 + 0.004 * r2) + 0.02;
        p.filled = true;
    }
    return t;
}

void sweep(QTextStream& out, const QString& label, const FThetaCorrector& c, const FThetaTable& t)
{
    double sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int j = 0; j < kSide; ++j) {
        const double y = (j / double(kSide - 1) - 0.5) * kField;
        for (int i = 0; i < kSide; ++i) {
            const QPointF da = c.lookup(t, (i / double(kSide - 1) - 0.5) * kField, y);
            sink += da.x() + da.y();
        }
    }
    const double seconds = std::max(timer.nsecsElapsed(), qint64(1)) / 1e9;
    out << label.leftJustified(28) << qRound64(double(kSide) * kSide / seconds)
        << " lookups/s (checksum " << qRound64(sink) << ")\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    FThetaCorrectorFactory::registerBuiltins();

    const auto head = GalvoFactory::create(0);
    head->setFieldSize(kField, kField);
    const auto map = [&](const QPointF& p) {
        quint32 x = 0;
        quint32 y = 0;
        head->mapToDa16Raw(p.x(), p.y(), x, y);
        return QPointF(x, y);
    };

    for (const QString& id : FThetaCorrectorFactory::availableIds()) {
        const auto c = FThetaCorrectorFactory::create(id);
        FThetaTable t = measuredTable();
        QElapsedTimer timer;
        timer.start();
        if (!c->build(t, map)) {
            out << id << ": build failed\n";
            continue;
        }
        out << id << ": build " << timer.elapsed() << " ms\n";
        sweep(out, id, *c, t);
        if (!c->needsLut()) {
            t.parsedData = FThetaTable::ParsedData();
            sweep(out, id + QStringLiteral(" (from variants)"), *c, t);
        }
    }
    return 0;
}
