/*
 * Tests the number source that takes its values from the lines of a CSV file, from the parsing of
 * one line up to a whole job run by the controller. Most tests write a small file, get a running
 * source through started(), and then draw values with nextValue() or peekValue(). The central rule
 * is that no line is lost or used twice: a peeked line, the lines of a failed round and those of a
 * round stepped back all return through one queue that is served before the file. Start failures
 * are checked through create(), which hands back the reason.
 */
#include "numbering/csvnumbersource.h"

#include "common/fifotesthelpers.h"
#include "document/markdocument.h"
#include "numbering/builtinnumberingsources.h"
#include "numbering/numberingcontroller.h"
#include "objects/marktext.h"

#include "externalsourcetesthelpers.h"
#include "numberingtesthelpers.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using ExternalSourceTest::nextText;
using ExternalSourceTest::peekText;
using ExternalSourceTest::requestOf;
using ExternalSourceTest::shown;

class TestCsvNumberSource : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The counter is shared by the whole program run, so no two calls write to the same path, and
    // a source still open on an earlier file is not disturbed.
    QString file(const QByteArray& bytes)
    {
        static int count = 0;
        const QString path = m_dir.filePath(QStringLiteral("lines%1.csv").arg(++count));
        NumberingTest::writeFile(path, bytes);
        return path;
    }

    // The parameters are taken by value because the path is added to them. The id is fixed, so a
    // test can hold one such source in the pool at a time.
    static SourceConfig csvConfig(const QString& path, QJsonObject params = {})
    {
        params.insert(QStringLiteral("filePath"), path);
        return NumberingTest::sourceConfig(QStringLiteral("csv1"), QStringLiteral("csv"), params);
    }

    // create() also starts the source, so the result is ready for rounds. On failure the pointer
    // is null and the reason goes to the test log; callers have to check it before use.
    std::shared_ptr<CsvNumberSource> started(const QByteArray& bytes, const QJsonObject& params = {})
    {
        QString error;
        auto source = std::dynamic_pointer_cast<CsvNumberSource>(CsvNumberSource::create(csvConfig(file(bytes), params), &error));
        if (!source)
            qWarning() << error;
        return source;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        NumberingTest::prepareTestCase();
        // The rollback test adds its source through the pool, which needs the factory for "csv".
        BuiltinNumberingSources::registerAll();
    }
    // Runs before each test function and each data row, so a "csv1" left in the pool by one test
    // can't collide with the next.
    void init() { NumberingTest::resetNumbering(); }

    void lineRule_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // A line that is an integer after trimming is formatted by the template, which pads 42 to
        // three digits. Other lines keep their trimmed text and report the value 0.
        QTest::newRow("spaces around") << " 42 " << qint64(42) << "042";
        QTest::newRow("negative") << "-5" << qint64(-5) << shown(-5);
        QTest::newRow("letters and dash") << "A-17" << qint64(0) << "A-17";
        // Twenty nines exceed the largest qint64, which has nineteen digits, so the line is
        // treated as text and its digits survive unchanged.
        QTest::newRow("beyond 64 bits") << QString(20, u'9') << qint64(0) << QString(20, u'9');
        QTest::newRow("fraction") << "1.5" << qint64(0) << "1.5";
        QTest::newRow("blanks") << " \t " << qint64(0) << "";
        QTest::newRow("empty") << "" << qint64(0) << "";
    }
    void lineRule()
    {
        QFETCH(QString, line);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        // Neither start value is expected by a row, so an output left unset shows up.
        qint64 gotValue = -1;
        QString gotText = QStringLiteral("unset");
        ExternalLineSource::processLine(line, NumberingConfig(), {}, gotValue, gotText);
        QCOMPARE(gotValue, value);
        QCOMPARE(gotText, text);
    }

    void twoPeeksReadOneLine()
    {
        auto source = started("1\n2\n3\n");
        QVERIFY(source);
        QCOMPARE(peekText(*source), shown(1));
        QCOMPARE(peekText(*source), shown(1));
        QCOMPARE(source->queuedLineCount(), 1);
        const NumberingResult round = source->nextValue(requestOf(2));
        QVERIFY(round.ok);
        QCOMPARE(round.values, (QList<qint64>{1, 2}));
        QCOMPARE(nextText(*source), shown(3));
    }

    void stoppedSourceRefusesRoundsAndPeekStartsIt()
    {
        CsvNumberSource source;
        // Setting the configuration doesn't start anything, unlike create().
        source.setConfig(csvConfig(file("8\n")));
        QSignalSpy states(&source, &INumberSource::stateChanged);
        const NumberingResult refused = source.nextValue(requestOf(1));
        QVERIFY(!refused.ok);
        QCOMPARE(refused.error, QStringLiteral("数据源未运行"));
        QCOMPARE(source.state(), INumberSource::State::Stopped);
        // A refused round is no change of state, so listeners hear nothing.
        QCOMPARE(states.size(), 0);
        // Peeking starts a stopped source by itself, whereas a round needs one that already runs.
        QCOMPARE(peekText(source), shown(8));
        QCOMPARE(source.state(), INumberSource::State::Running);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(0).value<INumberSource::State>(), INumberSource::State::Running);
    }

    void secondFailingStartSignalsNothingButReturnsText()
    {
        CsvNumberSource source;
        const QString missing = m_dir.filePath(QStringLiteral("missing.csv"));
        source.setConfig(csvConfig(missing));
        QSignalSpy states(&source, &INumberSource::stateChanged);
        QString first;
        QVERIFY(!source.start(&first));
        // Just the beginning is compared, as the reason after the line break is not fixed here.
        QVERIFY(first.startsWith(QStringLiteral("打开 CSV 失败：%1\n").arg(missing)));
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(1).toString(), first);
        QString second;
        QVERIFY(!source.start(&second));
        QCOMPARE(second, first);
        // State and text are the same as after the first failure, so no second signal goes out;
        // the caller still learns the reason through the pointer.
        QCOMPARE(states.size(), 1);
        QCOMPARE(source.state(), INumberSource::State::Error);
    }

    void emptyRequestReadsNothing()
    {
        auto source = started("4\n");
        const NumberingResult r = source->nextValue(requestOf(0));
        QVERIFY(r.ok);
        QVERIFY(r.values.isEmpty() && r.texts.isEmpty());
        // The empty round must not have taken the line.
        QCOMPARE(nextText(*source), shown(4));
    }

    // The lines a failed round took are values nobody marked.
    void failedRoundGivesItsLinesToTheNextRound()
    {
        auto source = started("5\n");
        const NumberingResult failed = source->nextValue(requestOf(3));
        QVERIFY(!failed.ok);
        QCOMPARE(failed.error, QStringLiteral("CSV 已读完（共 1 行）"));
        // No partial result: a caller can't mark some objects of a failed round by mistake.
        QVERIFY(failed.values.isEmpty() && failed.texts.isEmpty());
        QCOMPARE(nextText(*source), shown(5));
    }

    void stepBackReturnsRoundsNewestFirst()
    {
        // Round a takes 1 and 2, round b takes 3 and 4, and the peek puts 5 into the queue.
        // Returning b puts 3 and 4 in front of 5, and returning a then puts 1 and 2 in front of
        // those, which restores the order of the file.
        auto source = started("1\n2\n3\n4\n5\n");
        const NumberingRequest two = requestOf(2);
        const NumberingResult a = source->nextValue(two);
        const NumberingResult b = source->nextValue(two);
        QCOMPARE(b.values, (QList<qint64>{3, 4}));
        QCOMPARE(peekText(*source), shown(5));
        // Only the newest round can come back: older ones would jump the queue.
        QVERIFY(!source->stepBack(two, a));
        QVERIFY(source->stepBack(two, b));
        QVERIFY(source->stepBack(two, a));
        // A round can come back once; accepting it again would queue 1 and 2 twice.
        QVERIFY(!source->stepBack(two, a));
        const NumberingResult again = source->nextValue(requestOf(5));
        QVERIFY(again.ok);
        QCOMPARE(again.values, (QList<qint64>{1, 2, 3, 4, 5}));
    }

    // An aborted job's values come back through the controller's rollback.
    void rollbackOfAnAbortedJobMarksItsLinesLater()
    {
        QString error;
        // Six lines are three pairs for the two objects: two pairs to be used up by the advances
        // and one to be shown after them.
        QVERIFY2(NumberingSourcePool::instance()->addSource(csvConfig(file("1\n2\n3\n4\n5\n6\n")), &error),
                 qPrintable(error));
        MarkDocument doc;
        NumberingConfig c;
        c.enabled = true;
        c.sourceLogicalId = QStringLiteral("csv1");
        // The raw format leaves out the padding, so the texts are "5" and not "005".
        c.format = QStringLiteral("{n:raw}");
        QList<quint64> ids;
        for (int i = 0; i < 2; ++i) {
            auto t = std::make_unique<MarkText>();
            t->setNumberingConfig(c);
            ids << doc.addObject(std::move(t));
        }
        const auto textOf = [&](int i) { return dynamic_cast<MarkText*>(doc.findById(ids.at(i)))->text(); };
        NumberingController controller;
        controller.advance(&doc, {}, 1, 1);
        controller.advance(&doc, {}, 2, 2);
        QCOMPARE(textOf(0), QStringLiteral("5"));
        QVERIFY(controller.rollbackTo(&doc, 0));
        QCOMPARE(textOf(0), QStringLiteral("1"));
        QCOMPARE(textOf(1), QStringLiteral("2"));
        controller.advance(&doc, {}, 3, 3);
        QCOMPARE(textOf(0), QStringLiteral("3"));
        QCOMPARE(textOf(1), QStringLiteral("4"));
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QStringList>("texts");
        // An empty string ends the row after its texts, without testing what comes next.
        QTest::addColumn<QString>("thenError");
        const QJsonObject none;
        const auto column = [](const QString& delimiter, int col) {
            return QJsonObject{{"delimiter", delimiter}, {"valueColumn", col}};
        };
        QTest::newRow("three lines") << QByteArray("1\n2\n3\n") << none
                                     << QStringList{shown(1), shown(2), shown(3)} << "CSV 已读完（共 3 行）";
        QTest::newRow("loop") << QByteArray("1\n2\n3") << QJsonObject{{"loop", true}}
                              << QStringList{shown(1), shown(2), shown(3), shown(1)} << "";
        // The header is taken off before blank lines are dropped. In the other order 7 would be
        // lost as the header.
        QTest::newRow("blank first line is the header")
            << QByteArray("\n7\n8\n") << QJsonObject{{"hasHeader", true}} << QStringList{shown(7), shown(8)}
            << "CSV 已读完（共 2 行）";
        // The count in the message covers the lines that are left, here 2 of 4, and the carriage
        // return goes with the trimming.
        QTest::newRow("space-only lines dropped") << QByteArray("1\n   \n\n 2 \r\n") << none
                                                  << QStringList{shown(1), shown(2)} << "CSV 已读完（共 2 行）";
        // Columns count from 0, so column 1 is the 5. The word TAB in capitals and the two
        // characters of the next row both stand for a tab.
        QTest::newRow("TAB") << QByteArray("a\t5\n") << column("TAB", 1) << QStringList{shown(5)} << "";
        QTest::newRow("backslash t") << QByteArray("a\t5\n") << column("\\t", 1) << QStringList{shown(5)} << "";
        QTest::newRow("tab in lower case is three letters")
            << QByteArray("1tab2\n") << column("tab", 1) << QStringList{shown(2)} << "";
        QTest::newRow("empty delimiter is a comma") << QByteArray("a,9\n") << column("", 1) << QStringList{shown(9)}
                                                    << "";
        // The line is split at each comma, quoted or not, into "x and 3" and 4, so column 1 is 3
        // with its closing quote.
        QTest::newRow("quotes do not protect") << QByteArray("\"x,3\",4\n") << column(",", 1)
                                               << QStringList{QStringLiteral("3\"")} << "";
        // A missing column is no error: the round succeeds with an empty text.
        QTest::newRow("column beyond the fields") << QByteArray("a,b\n") << column(",", 2) << QStringList{QString()}
                                                  << "";
    }
    void reads()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QStringList, texts);
        QFETCH(QString, thenError);
        QFETCH(QByteArray, content);
        auto source = started(content, params);
        QVERIFY(source);
        for (const QString& text : texts)
            QCOMPARE(nextText(*source), text);
        if (!thenError.isEmpty()) {
            // Asked twice, because running out must stay an error without changing the state: the
            // source is still running and can take lines back.
            QCOMPARE(nextText(*source), QStringLiteral("!") + thenError);
            QCOMPARE(nextText(*source), QStringLiteral("!") + thenError);
            QCOMPARE(source->state(), INumberSource::State::Running);
        }
    }

    void startFails_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("hasHeader");
        QTest::addColumn<QString>("error");
        // The file isn't empty as such; what counts is that no line is left once the header is
        // gone.
        QTest::newRow("header only") << QByteArray("value\n") << true << "CSV 文件为空";
        QTest::newRow("blank lines only") << QByteArray("\n  \n\r\n") << false << "CSV 文件为空";
    }
    void startFails()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, hasHeader);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(!CsvNumberSource::create(csvConfig(file(content), {{"hasHeader", hasHeader}}), &reason));
        QCOMPARE(reason, error);
    }

    void noPathRefused()
    {
        QString error;
        QVERIFY(!CsvNumberSource::create(csvConfig(QString()), &error));
        QCOMPARE(error, QStringLiteral("CSV 路径未配置"));
    }

    // A FIFO would block the start, and with it the job that wants a value,
    // until something writes to it.
    void whatIsNoRegularFileIsRefusedUnopened_data() { NonRegularPath::addRows(); }
    void whatIsNoRegularFileIsRefusedUnopened()
    {
        QFETCH(QString, kind);
        NonRegularPath target(kind, ".csv");
        QVERIFY(target.isValid());
        QString error;
        QVERIFY(!CsvNumberSource::create(csvConfig(target.path()), &error));
        // The kind of path has to be found out before opening it, so a check made on an open file
        // would fail here.
        QVERIFY(!target.wasOpened());
        QCOMPARE(error, QStringLiteral("打开 CSV 失败：%1\n不是普通文件").arg(target.path()));
    }

    // A file is loaded whole, so its size is checked first.
    void oversizedFileRefused()
    {
        const QString path = file("1\n");
        QFile f(path);
        // Grown to one byte over the limit. The first line is still a valid number, so the size
        // alone can cause the refusal.
        QVERIFY(f.resize(CsvNumberSource::kMaxFileBytes + 1));
        QString error;
        QVERIFY(!CsvNumberSource::create(csvConfig(path), &error));
        QCOMPARE(error, QStringLiteral("CSV 文件过大（上限 64 MiB）"));
    }

    void restartBeginsAtTheFirstLine()
    {
        auto source = started("1\n2\n3\n");
        QCOMPARE(nextText(*source), shown(1));
        QCOMPARE(peekText(*source), shown(2));
        source->stop();
        QCOMPARE(source->queuedLineCount(), 0);
        QVERIFY(source->start(nullptr));
        QCOMPARE(nextText(*source), shown(1));
    }
};

int main(int argc, char* argv[])
{
    // The application object has to exist before the tests run and outlive them. It is a
    // QGuiApplication, where the guiless test macro would create just a QCoreApplication; the
    // rollback test builds MarkText objects.
    QGuiApplication app(argc, argv);
    TestCsvNumberSource test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_csvnumbersource.moc"
