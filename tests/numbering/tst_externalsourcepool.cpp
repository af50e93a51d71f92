/*
 * Runs the shared source pool against live endpoints: a CSV file in a temporary folder, a
 * pseudo-terminal and a network peer on 127.0.0.1. The first test puts configurations into the
 * application settings and lets the pool build its sources from them; the second adds, edits and
 * removes one serial source through the pool's own calls. Both then read values through the pool
 * and compare them as text. The pool is a singleton, so the first test ends by shutting it down
 * and the second by removing its source.
 */
#include "numbering/numbersourcepool.h"

#include "externalsourcetesthelpers.h"
#include "numberingtesthelpers.h"
#include "numberpeer.h"
#include "ptypair.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The id is not part of an entry: it is the key under which the caller inserts the entry into the
// stored object.
QJsonObject entry(const char* type, const QJsonObject& params)
{
    return QJsonObject{{"type", QLatin1String(type)}, {"params", params}};
}

} // namespace

// The configured line sources as the program finds them at start-up.
class TestExternalSourcePool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }

    void configuredSourcesComeUpAtStartUp()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csv = dir.filePath(QStringLiteral("lines.csv"));
        NumberingTest::writeFile(csv, "11\n12\n");
        PtyPair pty;
        QVERIFY(pty.isOpen());
        NumberPeerOptions options;
        options.start = 31;
        NumberPeerThread peer(options);
        QVERIFY(peer.isListening());

        QJsonObject configs;
        configs.insert("csv1", entry("csv", {{"filePath", csv}}));
        configs.insert("csvGone", entry("csv", {{"filePath", dir.filePath(QStringLiteral("gone.csv"))}}));
        configs.insert("com1", entry("serial", {{"portName", pty.slaveName()}, {"timeoutMs", 5000}}));
        configs.insert("net1", entry("network", {{"host", "127.0.0.1"}, {"port", peer.port()}, {"timeoutMs", 5000}}));
        // Must come before initialize(), which takes no configurations as an argument and finds
        // them in the settings.
        AppSettings::instance()->setNumberSourceConfigs(configs);

        auto* pool = NumberingSourcePool::instance();
        QList<QString> failed;
        pool->initialize(&failed);
        QCOMPARE(failed, QList<QString>{QStringLiteral("csvGone")});
        // A source that fails to start is reported but stays registered under its id.
        QVERIFY(pool->exists(QStringLiteral("csvGone")));
        const QHash<QString, INumberSource::State> states = pool->allStates();
        for (const char* id : {"csv1", "com1", "net1"})
            QCOMPARE(states.value(QLatin1String(id)), INumberSource::State::Running);

        // Each endpoint has its own range (11, 21, 31), so a value read from the wrong source
        // would fail the comparison.
        QVERIFY(pty.write("21\n"));
        QCOMPARE(ExternalSourceTest::nextText(*pool->getSource("csv1")), ExternalSourceTest::shown(11));
        QCOMPARE(ExternalSourceTest::nextText(*pool->getSource("com1")), ExternalSourceTest::shown(21));
        QCOMPARE(ExternalSourceTest::nextText(*pool->getSource("net1")), ExternalSourceTest::shown(31));
        pool->shutdown();
    }

    // A port has one owner: the edit hands it from the old source to the
    // new one, and back again when the new one cannot start.
    void updatingASerialSourceHandsItsPortOver()
    {
        PtyPair pty;
        QVERIFY(pty.isOpen());
        auto* pool = NumberingSourcePool::instance();
        QString error;
        const QJsonObject params{{"portName", pty.slaveName()}, {"timeoutMs", 5000}};
        QVERIFY2(pool->addSource(NumberingTest::sourceConfig("com1", "serial", params), &error), qPrintable(error));
        QJsonObject edited = params;
        // Only the baud rate differs, so the new source needs the very port that the old one still
        // holds.
        edited.insert("baudRate", 4800);
        QVERIFY2(pool->updateSource(NumberingTest::sourceConfig("com1", "serial", edited), &error),
                 qPrintable(error));
        QVERIFY(pty.write("21\n"));
        QCOMPARE(ExternalSourceTest::nextText(*pool->getSource("com1")), ExternalSourceTest::shown(21));

        QJsonObject gone = params;
        gone.insert("portName", pty.slaveName() + QStringLiteral("-gone"));
        QVERIFY(!pool->updateSource(NumberingTest::sourceConfig("com1", "serial", gone), &error));
        // Fetched again after the refused update, so the checks apply to what the pool holds now.
        // Reading 22 shows that the port is open again, which the state alone would not prove.
        const auto source = pool->getSource("com1");
        QCOMPARE(source->state(), INumberSource::State::Running);
        QVERIFY(pty.write("22\n"));
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(22));
        pool->removeSource("com1", nullptr);
    }
};

QTEST_GUILESS_MAIN(TestExternalSourcePool)

#include "tst_externalsourcepool.moc"
