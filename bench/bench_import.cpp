// Reads the largest DXF and SVG samples of the test packages several times
// and prints, per file, entities per second (DXF: the elements made; SVG: the
// shape and text elements of the file) and megabytes per second. Figures
// only: nothing is asserted.

#include "import/dxfparser.h"
#include "import/svgparser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QXmlStreamReader>

namespace {

constexpr int kRounds = 5;

const char* const kFiles[] = {
    "/usr/share/librecad/library/sheets/A0H.dxf",
    "/usr/share/inkscape/tutorials/tutorial-tracing-pixelart.svg",
    "/usr/share/openclipart/svg/people/clothing/hats/jacob_leisler_mo_01.svg",
    "/usr/share/openclipart/svg/plants/bamboo_01.svg",
};

// Counted apart from the timed reads: the reader merges them into layers.
qint64 svgEntities(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader xml(&f);
    qint64 n = 0;
    static const QStringList shapes = {QStringLiteral("path"),    QStringLiteral("line"),     QStringLiteral("rect"),
                                       QStringLiteral("circle"),  QStringLiteral("ellipse"),  QStringLiteral("polygon"),
                                       QStringLiteral("polyline"), QStringLiteral("text")};
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && shapes.contains(xml.name()))
            ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    // Text outlines need the font machinery of a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    out << "file | MB | entities | ms per read | entities/s | MB/s\n";
    for (const char* name : kFiles) {
        const QString path = QString::fromLatin1(name);
        const QFileInfo info(path);
        if (!info.isFile()) {
            out << path << ": missing (run scripts/packages.sh)\n";
            continue;
        }
        const bool svg = path.endsWith(QLatin1String(".svg"));
        qint64 elements = 0;
        const qint64 entities = svg ? svgEntities(path) : -1;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRounds; ++i) {
            const ReaderResult r = svg ? SvgParser::parseFile(path) : DxfParser::parseFile(path);
            if (!r.ok) {
                out << path << ": " << r.error << "\n";
                break;
            }
            elements += svg ? entities : r.geometry.elements.size();
        }
        const double seconds = qMax(timer.nsecsElapsed(), qint64(1)) / 1e9;
        const double mb = info.size() / 1e6;
        out << info.fileName() << " | " << QString::number(mb, 'f', 2) << " | " << elements / kRounds << " | "
            << QString::number(seconds * 1000 / kRounds, 'f', 1) << " | "
            << QString::number(elements / seconds, 'f', 0) << " | "
            << QString::number(mb * kRounds / seconds, 'f', 1) << "\n";
    }
    return 0;
}
