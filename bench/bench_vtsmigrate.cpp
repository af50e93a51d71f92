// Times moving texts that all count locally under the name "SN" onto
// counters of their own (each needs a unique name and a file), at three
// document sizes, so that growth faster than linear shows. Figures only.

#include "document/markdocument.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "objects/marktext.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("TARVEX_DATA_DIR", data.path().toUtf8());
    NumberingSourcePool::instance()->initialize(nullptr);
    VtsStore* store = VtsStore::instance();
    store->loadAll();
    QTextStream out(stdout);
    for (int count : {500, 1000, 2000}) {
        MarkDocument doc;
        NumberingConfig config;
        config.enabled = true;
        for (int i = 0; i < count; ++i) {
            auto text = std::make_unique<MarkText>();
            text->setName(QStringLiteral("SN"));
            text->setNumberingConfig(config);
            doc.addObject(std::move(text));
        }
        QElapsedTimer timer;
        timer.start();
        const int moved = store->migrateLocal(&doc, nullptr);
        const qint64 ms = timer.elapsed();
        out << "migrateLocal " << moved << " texts named SN: " << ms << " ms ("
            << double(ms) * 1000.0 / qMax(1, moved) << " us per text)\n";
        out.flush();
        for (VtsSource* source : store->sources())
            store->removeSource(source->id);
    }
    return 0;
}
