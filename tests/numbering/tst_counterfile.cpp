/*
 * Pins down the file format of named counters from both sides: what readFile() accepts, refuses
 * and derives from a file, and what save() puts into one. The reading tests write raw bytes and
 * compare the outputs; the writing tests save a counter and then look at the text, the parsed JSON
 * or the result of readFile(). Tests that need a real file make their own temporary folder, so
 * they share no files and can run in any order. The remaining tests cover the host name stored in
 * the file and the cleaning of counter names.
 */
#include "numbering/counterfile.h"
#include "numbering/namedcountersource.h"
#include "numbering/namedsourcestore.h"
#include "platform/hostinfo.h"

#include "numberingtesthelpers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using NumberingTest::readJson;
using NumberingTest::writeFile;

class TestCounterFile : public QObject
{
    Q_OBJECT
private slots:
    void readNamedCounterFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<QString>("error");
        // Left without its closing brace, so that a row can add a "next" member or close the
        // object at once.
        const QByteArray head = R"({"schema":"tarvex.numsrc/1","id":"abc")";
        QTest::newRow("next number") << "A.vts" << head + R"(,"next":42})" << true << "A" << qint64(42) << true << "";
        QTest::newRow("next string") << "A.vts" << head + R"(,"next":"42"})" << true << "A" << qint64(42) << true << "";
        // The JSON type decides whether the counter counts as initialised: a string does even when
        // it holds no integer and the number falls back to 0, while a boolean is treated like a
        // missing key.
        QTest::newRow("next no integer") << "A.vts" << head + R"(,"next":"x1"})" << true << "A" << qint64(0) << true
                                         << "";
        QTest::newRow("next boolean") << "A.vts" << head + R"(,"next":true})" << true << "A" << qint64(0) << false
                                      << "";
        QTest::newRow("next missing") << "A.vts" << head + "}" << true << "A" << qint64(0) << false << "";
        QTest::newRow("next negative") << "A.vts" << head + R"(,"next":-7})" << true << "A" << qint64(-7) << true
                                       << "";
        // The fraction is cut off, not rounded: 2.9 becomes 2.
        QTest::newRow("next fraction") << "A.vts" << head + R"(,"next":2.9})" << true << "A" << qint64(2) << true
                                       << "";
        // 2^53 + 1 has no exact double, so the number read is its neighbour 2^53, which ends in
        // 992.
        QTest::newRow("next beyond 2^53") << "A.vts" << head + R"(,"next":9007199254740993})" << true << "A"
                                          << qint64(9007199254740992LL) << true << "";
        // The counter's name comes from the file name, not from the content, and goes through the
        // same replacement of characters as in sanitizeName().
        QTest::newRow("colon in name") << "a:b.vts" << head + "}" << true << "a_b" << qint64(0) << false << "";
        // Trimming follows the removal of the extension; otherwise the blank before ".vts" would
        // stay in the name.
        QTest::newRow("blanks around") << " Line 1 .vts" << head + "}" << true << "Line 1" << qint64(0) << false << "";
        // Valid content doesn't help here, since nothing is left to name the counter by.
        QTest::newRow("only extension") << ".vts" << head + "}" << false << "" << qint64(0) << false << "文件名为空";
        QTest::newRow("wrong schema") << "A.vts" << QByteArray(R"({"schema":"tarvex.vts/1","next":1})") << false << ""
                                      << qint64(0) << false << "schema 不匹配";
        QTest::newRow("schema case") << "A.vts" << QByteArray(R"({"schema":"Tarvex.numsrc/1"})") << false << ""
                                     << qint64(0) << false << "schema 不匹配";
        QTest::newRow("no schema") << "A.vts" << QByteArray(R"({"next":1})") << false << "" << qint64(0) << false
                                   << "schema 不匹配";
    }
    void readNamedCounterFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QString, name);
        QFETCH(qint64, next);
        QFETCH(bool, initialized);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        writeFile(path, content);
        // Start values that no row expects, with the flag set to the opposite of the expected one,
        // so an output that readFile() forgets to write fails the comparison.
        QString readName = QStringLiteral("untouched"), id, readError;
        qint64 readNext = -99;
        bool readInit = !initialized;
        QCOMPARE(NamedSourceStore::readFile(path, &readName, &id, &readNext, &readInit, &readError), ok);
        QCOMPARE(readError, error);
        // A refused file must leave the caller's variables alone, even where the content was
        // readable up to the fault.
        if (!ok) {
            QCOMPARE(readName, QStringLiteral("untouched"));
            QCOMPARE(readNext, qint64(-99));
            return;
        }
        QCOMPARE(readName, name);
        QCOMPARE(id, QStringLiteral("abc"));
        QCOMPARE(readNext, next);
        QCOMPARE(readInit, initialized);
    }

    void unreadableFilesAreRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"schema\":");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray();
        // One byte over the limit, the smallest size that has to be refused.
        QTest::newRow("too large") << QByteArray(CounterFile::kMaxFileSize + 1, ' ');
    }
    void unreadableFilesAreRefusedWithAReason()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("A.vts"));
        writeFile(path, content);
        QString error;
        QVERIFY(!NamedSourceStore::readFile(path, nullptr, nullptr, nullptr, nullptr, &error));
        // Just the presence of a reason is required; its wording is left open for these cases.
        QVERIFY(!error.isEmpty());
        QCOMPARE(QFile(path).size(), qint64(content.size())); // left as it was
    }

    void missingFileIsRefused()
    {
        QString error;
        QVERIFY(!NamedSourceStore::readFile(QStringLiteral("/nonexistent/A.vts"), nullptr, nullptr, nullptr, nullptr,
                                            &error));
        QVERIFY(!error.isEmpty());
    }

    void writtenWithSortedKeysAndIndent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("批次.vts"));
        // Built with no id and not initialised; setNext() below supplies the number and marks the
        // counter as changed.
        NamedCounterSource counter(QStringLiteral("批次"), path, QString(), 0, false);
        counter.setNext(9007199254740993LL);
        QVERIFY(counter.isDirty());
        QString error;
        QVERIFY2(counter.save(&error), qPrintable(error));
        QVERIFY(!counter.isDirty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const QStringList keys = {"\"id\"", "\"meta\"", "\"name\"", "\"next\"", "\"schema\""};
        // Each key must be found further on than the one before. A missing key gives -1, which is
        // not greater than last even in the first pass.
        qsizetype last = -1;
        for (const QString& key : keys) {
            // The line break and exactly four blanks before the quote restrict the match to
            // top-level keys; members of "meta" are indented by eight.
            const qsizetype at = text.indexOf(QLatin1String("\n    ") + key);
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
        QVERIFY(text.contains(QLatin1String("\n        \"app\": \"TARVEX\"")));
        // The writer keeps every digit of 2^53 + 1, which would end in 992 if it passed through a
        // double.
        QVERIFY(text.contains(QLatin1String("\"next\": 9007199254740993")));
        QVERIFY(text.contains(QStringLiteral("\"name\": \"批次\"")));
        QVERIFY(text.endsWith(QLatin1String("}\n")));
        const QJsonObject json = readJson(path);
        QCOMPARE(json.value("schema").toString(), QStringLiteral("tarvex.numsrc/1"));
        // The counter was created without an id, so saving has to supply one: a lower-case UUID
        // without braces.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(json.value("id").toString())
                    .hasMatch());
        const QJsonObject meta = json.value("meta").toObject();
        QCOMPARE(meta.value("host").toString(), HostInfo::computerName());
        // Date and time to the second, with neither a fraction nor a zone suffix.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(meta.value("updatedAt").toString())
                    .hasMatch());
    }

    void uninitialisedCounterHasNoNext()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("A.vts"));
        NamedCounterSource counter(QStringLiteral("A"), path, QStringLiteral("id-1"), 0, false);
        QVERIFY(counter.save(nullptr));
        // A missing key is how "not initialised" is stored. Writing 0 instead would come back as
        // an initialised counter, because a number in the file sets the flag.
        QVERIFY(!readJson(path).contains(QStringLiteral("next")));
        qint64 next = -1;
        bool initialized = true;
        QString id;
        // Name and error are passed as null on a successful read, so readFile() has to check a
        // pointer before it writes through it.
        QVERIFY(NamedSourceStore::readFile(path, nullptr, &id, &next, &initialized, nullptr));
        QCOMPARE(id, QStringLiteral("id-1"));
        QCOMPARE(next, qint64(0));
        QVERIFY(!initialized);
    }

    void hostComesFromComputerName()
    {
        // The variable takes precedence over the system's host name and is looked up again on
        // later calls: the same process sees LINE-7 first and the machine name once it is unset.
        qputenv("COMPUTERNAME", "LINE-7");
        QCOMPARE(HostInfo::computerName(), QStringLiteral("LINE-7"));
        QCOMPARE(CounterFile::meta().value("host").toString(), QStringLiteral("LINE-7"));
        // Also keeps the made-up name away from tests that run afterwards.
        qunsetenv("COMPUTERNAME");
        QCOMPARE(HostInfo::computerName(), QSysInfo::machineHostName());
    }

    void failedSaveReportsAndStaysDirty()
    {
        NamedCounterSource counter(QStringLiteral("A"), QStringLiteral("/nonexistent/dir/A.vts"), QString(), 0, false);
        counter.setNext(5);
        QString error;
        QVERIFY(!counter.save(&error));
        QVERIFY(!error.isEmpty());
        // Clearing the mark after a failed write would make the 5 look stored, and it would be
        // lost without a further attempt.
        QVERIFY(counter.isDirty());
        QVERIFY(!counter.persist(nullptr));
    }

    void sanitizeName_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Nine forbidden characters between ten letters, each replaced by one underscore and none
        // merged or dropped.
        QTest::newRow("all nine") << "a\\b/c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("trimmed") << "  x  " << "x";
        // The result may be empty, so a caller has to handle that case, as readFile() does for a
        // bare extension.
        QTest::newRow("blank") << "   " << "";
    }
    void sanitizeName()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(CounterFile::sanitizeName(in), out);
    }
};

QTEST_GUILESS_MAIN(TestCounterFile)
#include "tst_counterfile.moc"
