/*
 * Checks how Numbering::formatText turns a config and a number into text, and how localValue and
 * advancedBy work out counter positions. A table covers the {n} token with its widths and bases,
 * braces and malformed tokens, which stay in the text as typed. Values such as date, uuid and
 * random digits come from a hash shared by a round, or are made fresh when it is empty. Widths are
 * capped at kMaxWidth, which a child process with little address space confirms for huge requests.
 */
#include "numbering/numberingformat.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

#include <limits>

namespace {

constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Prefix and suffix stay empty, so the expected texts consist of the template alone.
NumberingConfig withFormat(const QString& format, int padding = 3)
{
    NumberingConfig c;
    c.format = format;
    c.padding = padding;
    return c;
}

// Child mode of this test: formats huge widths with the address space held
// to what the process already uses plus 256 MiB, and exits 0 only when the
// texts stay within the cap.
const char* const kChildVariable = "TST_NUMBERINGFORMAT_CHILD";

// Exit code 0 means both texts came out at the cap, 2 a wrong length, 3 that the limit could not
// be set. An allocation beyond the limit would end the process abnormally, which the parent checks
// separately.
int runWidthCapChild()
{
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QRegularExpression vm(QStringLiteral("VmSize:\\s+(\\d+) kB"));
    // VmSize is the address space in use, given in kB. It is measured at run time because it
    // depends on the libraries loaded.
    const qint64 used = vm.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong() * 1024;
    // Two billion QChars of two bytes each need about 4 GB, far more than the 256 MiB left here.
    limit.rlim_cur = rlim_t(used + 256LL * 1024 * 1024);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    // A width can come from the token or from the padding setting, and each has to be capped.
    const QString wide = Numbering::formatText(withFormat(QStringLiteral("{n:2000000000d}")), 7, {});
    const QString padded = Numbering::formatText(withFormat(QStringLiteral("{n}"), 2000000000), 7, {});
    return wide.size() == Numbering::kMaxWidth && padded.size() == Numbering::kMaxWidth ? 0 : 2;
}

} // namespace

class TestNumberingFormat : public QObject
{
    Q_OBJECT
private slots:
    void formatTable_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("padding");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default 7") << "{prefix}{n}{suffix}" << 3 << qint64(7) << "007";
        QTest::newRow("padding 0") << "{n}" << 0 << qint64(7) << "7";
        // Padding is a minimum width; longer numbers keep all their digits.
        QTest::newRow("never truncated") << "{n}" << 3 << qint64(12345) << "12345";
        QTest::newRow("empty template") << "" << 3 << qint64(7) << "007";
        QTest::newRow("05d") << "{n:05d}" << 3 << qint64(42) << "00042";
        // Without a leading 0 the width is filled with spaces.
        QTest::newRow("5d") << "{n:5d}" << 3 << qint64(42) << "   42";
        QTest::newRow("0d") << "{n:0d}" << 3 << qint64(42) << "42";
        QTest::newRow("00d") << "{n:00d}" << 3 << qint64(42) << "42";
        // A width needs at least one digit and a small d. Anything else is malformed and stays as
        // typed.
        QTest::newRow("d") << "{n:d}" << 3 << qint64(42) << "{n:d}";
        QTest::newRow("5D") << "{n:5D}" << 3 << qint64(42) << "{n:5D}";
        QTest::newRow("x") << "{n:x}" << 3 << qint64(42) << "{n:x}";
        // A width that does not fit an int counts as no width at all, unlike 5000, which is cut to
        // the cap.
        QTest::newRow("width beyond 32 bits") << "{n:99999999999d}" << 3 << qint64(42) << "42";
        QTest::newRow("HEX") << "{n:HEX}" << 3 << qint64(255) << "FF";
        QTest::newRow("hex") << "{n:hex}" << 3 << qint64(255) << "ff";
        // Here the case of the letters picks the case of the digits, so a mixed spelling is
        // refused. "base" is accepted in either spelling, as the next two rows show.
        QTest::newRow("Hex malformed") << "{n:Hex}" << 3 << qint64(255) << "{n:Hex}";
        QTest::newRow("Base2") << "{n:Base2}" << 3 << qint64(5) << "101";
        QTest::newRow("base36") << "{n:base36}" << 3 << qint64(35) << "z";
        QTest::newRow("base") << "{n:base}" << 3 << qint64(5) << "{n:base}";
        QTest::newRow("base1") << "{n:base1}" << 3 << qint64(5) << "{n:base1}";
        QTest::newRow("base37") << "{n:base37}" << 3 << qint64(5) << "{n:base37}";
        QTest::newRow("raw trimmed") << "{n: raw }" << 3 << qint64(7) << "7";
        QTest::newRow("malformed keeps spaces") << "{n: x }" << 3 << qint64(7) << "{n: x }";
        // The sign counts towards the width and the zeros go in front of it: "-5" has two
        // characters and gets one zero.
        QTest::newRow("negative padded") << "{n}" << 3 << qint64(-5) << "0-5";
        QTest::newRow("negative 5d") << "{n:5d}" << 3 << qint64(-5) << "   -5";
        QTest::newRow("negative hex") << "{n:hex}" << 3 << qint64(-255) << "-ff";
        // The size of this number, 2^63, does not fit a qint64, so a conversion that simply
        // negates it would overflow. The rows check it in decimal, hex and binary.
        QTest::newRow("minimum decimal") << "{n:raw}" << 3 << kMin << "-9223372036854775808";
        QTest::newRow("minimum hex") << "{n:hex}" << 3 << kMin << "-8000000000000000";
        QTest::newRow("minimum HEX") << "{n:HEX}" << 3 << kMin << "-8000000000000000";
        QTest::newRow("minimum base2") << "{n:base2}" << 3 << kMin
                                       << "-1000000000000000000000000000000000000000000000000000000000000000";
        QTest::newRow("maximum base36") << "{n:base36}" << 3 << kMax << "1y2p0ij32e8e7";
        QTest::newRow("doubled braces") << "{{n}}" << 3 << qint64(7) << "{n}";
        // The number is not filled in here: the outer braces pair up first, which leaves the inner
        // part as plain text.
        QTest::newRow("tripled braces") << "{{{n}}}" << 3 << qint64(7) << "{{n}}";
        QTest::newRow("no closing brace") << "A{n" << 3 << qint64(7) << "A{n";
        // A token runs from its opening brace to the next closing one. The name read here is "abc
        // {n", which is unknown, so the {n} inside is not replaced.
        QTest::newRow("unknown with inner token") << "{abc {n}" << 3 << qint64(7) << "{abc {n}";
        QTest::newRow("empty token") << "{}" << 3 << qint64(7) << "{}";
        QTest::newRow("unknown token") << "a{foo}b" << 3 << qint64(7) << "a{foo}b";
        QTest::newRow("case-sensitive token") << "{N}" << 3 << qint64(7) << "{N}";
        QTest::newRow("stray closing brace") << "a}b{n}" << 3 << qint64(7) << "a}b007";
        // 0 and 33 lie outside the accepted number of digits, so the token stays as typed.
        QTest::newRow("random 0") << "{random:0}" << 3 << qint64(7) << "{random:0}";
        QTest::newRow("random 33") << "{random:33}" << 3 << qint64(7) << "{random:33}";
        QTest::newRow("random x") << "{random:x}" << 3 << qint64(7) << "{random:x}";
    }
    void formatTable()
    {
        QFETCH(QString, format);
        QFETCH(int, padding);
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(Numbering::formatText(withFormat(format, padding), n, {}), expected);
    }

    void prefixAndSuffixAreNotExpanded()
    {
        NumberingConfig c;
        c.prefix = QStringLiteral("{n}");
        c.suffix = QStringLiteral("批");
        // Text put in for a token is not searched for tokens again; otherwise the prefix would
        // turn into 007 as well.
        QCOMPARE(Numbering::formatText(c, 7, {}), QStringLiteral("{n}007批"));
    }

    void roundValuesAreShared()
    {
        const QDateTime dt(QDate(2024, 5, 1), QTime(13, 45, 10));
        // The keys match the tokens, with the length as part of the random key. The date and time
        // tokens all read the one datetime, so a round cannot straddle midnight.
        const QHash<QString, QVariant> round{{QStringLiteral("datetime"), dt},
                                             {QStringLiteral("uuid"), QStringLiteral("u-1")},
                                             {QStringLiteral("timestamp"), qint64(1234)},
                                             {QStringLiteral("random:6"), QStringLiteral("123456")}};
        const NumberingConfig c = withFormat(
            QStringLiteral("{date:yyyy-MM-dd}|{time:yyyy-MM-dd}|{year}{month}{day}{hour}{minute}{second}|"
                           "{uuid}|{timestamp}|{random:6}"));
        QCOMPARE(Numbering::formatText(c, 1, round),
                 QStringLiteral("2024-05-01|2024-05-01|20240501134510|u-1|1234|123456"));
    }

    void freshValuesOutsideARound()
    {
        const QString text = Numbering::formatText(withFormat(QStringLiteral("{random:6}|{uuid}")), 1, {});
        // The first random digit is 1 to 9, which keeps the length at six if the text is later
        // read as a number. The uuid comes in lower case without braces.
        QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]{5}\\|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                   "[0-9a-f]{4}-[0-9a-f]{12}$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
    }

    void widthsAreCapped_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("padding");
        QTest::newRow("token width") << "{n:5000d}" << 3;
        QTest::newRow("zero-filled token width") << "{n:05000d}" << 3;
        QTest::newRow("padding") << "{n}" << 5000;
    }
    void widthsAreCapped()
    {
        QFETCH(QString, format);
        QFETCH(int, padding);
        const QString text = Numbering::formatText(withFormat(format, padding), 7, {});
        QCOMPARE(text.size(), Numbering::kMaxWidth);
        // The cap must shorten the filling and not the number, which stands at the right end.
        QVERIFY(text.endsWith(QLatin1Char('7')));
    }

    // A document asking for a width of two billion would need gigabytes.
    void hugeWidthsFitALimitedAddressSpace()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void localValueRule_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("set");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("expected");
        // startValue applies only while the position is 0 and the flag is unset. A position other
        // than 0 counts even without the flag, as -5 does below; a position of 0 needs it.
        QTest::newRow("uninitialised") << qint64(0) << false << qint64(1) << qint64(1);
        QTest::newRow("uninitialised start 0") << qint64(0) << false << qint64(0) << qint64(0);
        QTest::newRow("negative position") << qint64(-5) << false << qint64(1) << qint64(-5);
        QTest::newRow("0 as a position") << qint64(0) << true << qint64(5) << qint64(0);
        QTest::newRow("set position") << qint64(9) << true << qint64(5) << qint64(9);
    }
    void localValueRule()
    {
        QFETCH(qint64, current);
        QFETCH(bool, set);
        QFETCH(qint64, start);
        QFETCH(qint64, expected);
        NumberingConfig c;
        c.currentValue = current;
        c.currentValueSet = set;
        c.startValue = start;
        QCOMPARE(Numbering::localValue(c), expected);
    }

    void positionsSaturate_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("plain") << qint64(5) << qint64(-1) << qint64(4);
        QTest::newRow("at the top") << kMax << qint64(1) << kMax;
        // The plain sum would pass the top of the range, and signed overflow is undefined in C++.
        // The result stops at the limit, so a counter that gets there stays on that number.
        QTest::newRow("near the top") << kMax - 1 << qint64(10) << kMax;
        QTest::newRow("at the bottom") << kMin << qint64(-1) << kMin;
        QTest::newRow("big step down") << qint64(-10) << kMin << kMin;
    }
    void positionsSaturate()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, step);
        QFETCH(qint64, expected);
        QCOMPARE(Numbering::advancedBy(value, step), expected);
    }
};

// The application object comes first because applicationFilePath(), which the test uses to start
// its child, depends on it. The child branch must come before the tests, or each child would run
// them and start another child.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runWidthCapChild();
    TestNumberingFormat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numberingformat.moc"
