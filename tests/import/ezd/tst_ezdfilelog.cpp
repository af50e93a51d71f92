/*
 * Runs ezdFileLog against real files in temporary folders and reads the result back as lines. The
 * target is chosen through the environment variable EZD_LOG_FILE, which belongs to the whole
 * process, so a test sets it before it logs and cleanup() unsets it afterwards. fileLines() splits
 * what was written, and kStamp tells a stamped line from a bare one.
 */
#include "import/ezd/ezdfilelog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Gives an empty list when the file can't be opened, but one empty string for an empty file. A
// single closing newline is cut, so a blank line at the end would still be counted.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// The match is 24 characters long: 10 for the date, a blank, 12 for the time with milliseconds, a
// blank. That is why the tests look for the message at mid(24).
const QRegularExpression kStamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "));

} // namespace

class TestEzdFileLog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("EZD_LOG_FILE"); }

    void unsetOrEmptyWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        qunsetenv("EZD_LOG_FILE");
        ezdFileLog(QStringLiteral("dropped"));
        qputenv("EZD_LOG_FILE", QByteArray());
        ezdFileLog(QStringLiteral("dropped too"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void appendsStampedLinesInOrderKeepingEarlierRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        {
            // The inner scope closes the file, which flushes this line before the logger opens the
            // same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier run\n");
        }
        qputenv("EZD_LOG_FILE", path.toUtf8());
        for (int i = 0; i < 50; ++i)
            ezdFileLog(QStringLiteral("line %1 [TIME] 配置").arg(i));
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 51);
        QCOMPARE(lines.first(), QStringLiteral("earlier run"));
        for (int i = 0; i < 50; ++i) {
            const QString l = lines.at(i + 1);
            QVERIFY2(kStamp.match(l).hasMatch(), qPrintable(l));
            QCOMPARE(l.mid(24), QStringLiteral("line %1 [TIME] 配置").arg(i));
        }
    }

    void newlinesInsideAMessageStayAsTheyAre()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        qputenv("EZD_LOG_FILE", path.toUtf8());
        ezdFileLog(QStringLiteral("first\nsecond"));
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY(kStamp.match(lines.at(0)).hasMatch());
        QCOMPARE(lines.at(0).mid(24), QStringLiteral("first"));
        // The stamp belongs to the call and not to the line, so the second half has none.
        QCOMPARE(lines.at(1), QStringLiteral("second"));
    }

    void missingFolderDropsThenRetries()
    {
        QTemporaryDir dir;
        const QString sub = dir.filePath(QStringLiteral("later"));
        const QString path = sub + QStringLiteral("/log.txt");
        qputenv("EZD_LOG_FILE", path.toUtf8());
        ezdFileLog(QStringLiteral("lost"));
        // The variable keeps its value from here on, so the second call has to try the same path
        // again. The single line at the end shows that the lost message isn't stored for later.
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir().mkpath(sub));
        ezdFileLog(QStringLiteral("kept"));
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" kept")));
    }

    void changingTheVariableSwitchesFiles()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.txt"));
        const QString b = dir.filePath(QStringLiteral("b.txt"));
        qputenv("EZD_LOG_FILE", a.toUtf8());
        ezdFileLog(QStringLiteral("to a"));
        qputenv("EZD_LOG_FILE", b.toUtf8());
        ezdFileLog(QStringLiteral("to b"));
        QCOMPARE(fileLines(a).size(), 1);
        QCOMPARE(fileLines(b).size(), 1);
        QVERIFY(fileLines(b).at(0).endsWith(QStringLiteral(" to b")));
    }

    void threadsNeverInterleaveLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        qputenv("EZD_LOG_FILE", path.toUtf8());
        const QString payload(200, QLatin1Char('x'));
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // The lambda holds its own copies of t and payload, since t may have moved on before
            // the thread runs.
            threads << QThread::create([t, payload] {
                for (int i = 0; i < 200; ++i)
                    ezdFileLog(QStringLiteral("t%1 %2").arg(t).arg(payload));
            });
            threads.last()->start();
        }
        for (QThread* th : threads) {
            // A QThread must not be destroyed while it is running, so it gets up to 30 seconds to
            // finish first.
            QVERIFY(th->wait(30000));
            delete th;
        }
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 800);
        for (const QString& l : lines) {
            QVERIFY(kStamp.match(l).hasMatch());
            // 24 for the stamp, 3 for "t0 " to "t3 " and 200 for the payload make 227; a torn or
            // mixed line would miss the length or the stamp.
            QCOMPARE(l.size(), 24 + 3 + payload.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestEzdFileLog)
#include "tst_ezdfilelog.moc"
