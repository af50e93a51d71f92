// Preview rebuild time of the text dialog for 10, 200 and 2000 characters in
// each font kind and layout, and the first hover over a stroke font of
// 21,000 glyphs (which loads it). Usage: bench_textpreview
#include "dialogs/objects/textinputdialog.h"
#include "fonts/nuvfont.h"
#include "fonts/shxbuilder.h"
#include "fonts/stfformat.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Measures how quickly the text dialog reacts, using fonts generated on the spot. main writes a
// small SHX font and a large stroke font into the font folder, opens the dialog, and times one
// simulated hover over the large font. It then calls buildPreviewPath directly for every
// combination of text length, font kind and layout. The fonts have to be on disk before the dialog
// is created, because its font list is searched for one of them.
constexpr int kBigFontGlyphs = 21000;

// Line breaks come on top of count: 200 characters get breaks at 40, 80, 120 and 160, making 204.
// Every third character is one of 200 ideographs, the others are A to Z.
QString sampleText(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % 40 == 0)
            text += QLatin1Char('\n');
        text += (i % 3 == 0) ? QChar(0x4E00 + i % 200) : QChar(QLatin1Char('A' + i % 26));
    }
    return text;
}

QByteArray bigStrokeFont()
{
    QJsonObject root;
    for (int i = 0; i < kBigFontGlyphs; ++i) {
        // Tilts the first stroke by one of 97 amounts, so neighbouring glyphs differ.
        const double t = (i % 97) / 97.0;
        const QList<QPolygonF> strokes{QPolygonF{{0.1, 0.2}, {0.9, 0.2 + t * 0.1}},
                                       QPolygonF{{0.5, 0.1}, {0.5, 0.9}, {0.2, 0.95}},
                                       QPolygonF{{0.2, 0.6}, {0.8, 0.6}}};
        root.insert(StfFormat::glyphKey(i < 95 ? 32 + i : 0x4E00 + i), StfFormat::strokesToJson(strokes, 3));
    }
    root.insert(QLatin1String(StfFormat::kFamilyKey), QStringLiteral("Bench"));
    return StfFormat::toJsonText(root);
}

// Covers exactly what sampleText can produce: A to Z and the 200 ideographs from 0x4E00.
QByteArray smallShx()
{
    QList<ShxBuilder::Shape> shapes;
    for (int c = 'A'; c <= 'Z'; ++c)
        shapes.append({quint16(c), QByteArray::fromHex("1424104c00")});
    for (int c = 0x4E00; c < 0x4E00 + 200; ++c)
        shapes.append({quint16(c), QByteArray::fromHex("80441c2400")});
    return ShxBuilder::uniFont(shapes, 8, 2);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("TARVEX_DATA_DIR", data.path().toLocal8Bit());
    QApplication app(argc, argv);

    const QString library = StrokeFontConverter::defaultFontDir();
    QDir().mkpath(library);
    ShxBuilder::writeFile(library + QStringLiteral("/bench.shx"), smallShx());
    ShxBuilder::writeFile(library + QStringLiteral("/bench.stf"), bigStrokeFont());

    QFont system(QStringLiteral("DejaVu Sans"));
    system.setPixelSize(32);
    TextInputDialog dialog(system);
    FontSpec shx;
    shx.kind = FontSpec::kShx;
    shx.fileName = QStringLiteral("bench.shx");
    shx.font.setPixelSize(32);
    FontSpec stroke = shx;
    stroke.kind = FontSpec::kNuv;
    stroke.fileName = QStringLiteral("bench.stf");

    // The first hover over the big stroke font loads it.
    dialog.show();
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("fontTypeCombo"));
    list->showPopup();
    const int strokeEntry = list->findData(library + QStringLiteral("/bench.stf"));
    QElapsedTimer timer;
    timer.start();
    // Emitting the signal stands in for the mouse. Directly connected slots run before emit
    // returns, so their work falls inside the measured time.
    emit list->highlighted(strokeEntry);
    std::printf("first hover, stroke font of %d glyphs: %.1f ms\n", kBigFontGlyphs, timer.nsecsElapsed() / 1e6);
    list->hidePopup();

    const struct
    {
        const char* name;
        FontSpec spec;
    } kinds[] = {{"system", FontSpec::makeSystem(system)}, {"shx", shx}, {"stroke", stroke}};
    const char* layouts[] = {"horizontal", "vertical", "arc"};
    auto* editor = dialog.findChild<QPlainTextEdit*>(QStringLiteral("textEdit"));
    dialog.setArcDiameter(5000);
    std::printf("%-8s %-11s %8s %12s\n", "font", "layout", "chars", "ms/rebuild");
    for (int count : {10, 200, 2000}) {
        {
            // Keeps the editor's change signals from reaching the dialog, so the new text sets off
            // no rebuild of its own.
            const QSignalBlocker blocker(editor);
            editor->setPlainText(sampleText(count));
        }
        for (const auto& kind : kinds) {
            for (int layout = 0; layout < 3; ++layout) {
                // The same index selects the printed name, so layouts must stay in the order of
                // the dialog's modes.
                dialog.setLayoutMode(layout);
                const int runs = count >= 2000 ? 3 : 20;
                // Left untimed, so one-off work after a change of text, font or layout stays out
                // of the mean.
                dialog.buildPreviewPath(kind.spec);
                timer.restart();
                for (int i = 0; i < runs; ++i)
                    dialog.buildPreviewPath(kind.spec);
                std::printf("%-8s %-11s %8d %12.2f\n", kind.name, layouts[layout], count,
                            timer.nsecsElapsed() / 1e6 / runs);
            }
        }
    }
    return 0;
}
