// Every text the sources pass through tr() has a finished English translation
// in the shipped .ts. The texts are extracted afresh with lupdate, so a tr()
// added without running the build's extraction fails here too.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>

namespace {

// One message element of the .ts file, with the name of the context it stands in.
struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// Reads the file in one forward pass and appends a message when its translation element is
// reached. On failure it returns false with the reason in error, and messages may already hold
// those read before the fault.
bool readTs(const QString& path, QList<Message>* messages, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            // A context names itself once, ahead of its messages, so the name is kept for all that
            // follow.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting from empty fields keeps a source or type from leaking in from the message
            // before.
            current = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            // Child elements, such as plural forms, are folded into the text; by default they
            // would raise a read error.
            current.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            messages->append(current);
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// Gives the distinct place numbers as a sorted list, so order, repeats and the L form do not
// matter: "%2 of %L1, %2" gives 1 and 2.
QStringList placeholders(const QString& text)
{
    QStringList found;
    static const QRegularExpression arg(QStringLiteral("%L?(\\d+)"));
    for (auto it = arg.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    std::sort(found.begin(), found.end());
    found.removeDuplicates();
    return found;
}

// A mnemonic is '&' before a letter or digit, not "&&" and not an entity.
bool hasMnemonic(const QString& text)
{
    // In "Save && Close" the lookahead rejects the first ampersand and the lookbehind the second,
    // while "&File" matches.
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&(?!&)(?![a-zA-Z]+;)[\\w]"));
    return mnemonic.match(text).hasMatch();
}

} // namespace

class TestTranslationFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Filled once before the tests; the table rows hold indexes into it, so it must not change
    // afterwards.
    QList<Message> m_messages;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString sourceDir = qEnvironmentVariable("TARVEX_SOURCE_DIR");
        QVERIFY(!sourceDir.isEmpty());
        const QString extracted = m_dir.filePath(QStringLiteral("tarvex_en_US.ts"));
        // lupdate writes into the file it is given, so it works on a copy and the source tree
        // stays untouched.
        QVERIFY(QFile::copy(sourceDir + QStringLiteral("/src/resources/translations/tarvex_en_US.ts"), extracted));
        // The copy takes over the permissions of its source, which may be read-only.
        QFile::setPermissions(extracted, QFile::ReadOwner | QFile::WriteOwner);
        QProcess lupdate;
        // Warnings on the error channel must reach the output searched below.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(TST_LUPDATE),
                      {QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
                       QStringLiteral("-silent"), sourceDir + QStringLiteral("/src"), QStringLiteral("-ts"),
                       extracted});
        QVERIFY(lupdate.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(lupdate.readAll());
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, qPrintable(output));
        // A tr() lupdate cannot place would never be extracted.
        QVERIFY2(!output.contains(QLatin1String("cannot be called without context")), qPrintable(output));
        QString error;
        QVERIFY2(readTs(extracted, &m_messages, &error), qPrintable(error));
        // A floor that catches an extraction which found hardly any texts.
        QVERIFY(m_messages.size() > 1000);
    }

    void everyMessageIsTranslated_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < m_messages.size(); ++i) {
            const Message& m = m_messages.at(i);
            // The index keeps row names apart when two messages share a context and their first 40
            // characters.
            QTest::addRow("%s %d: %s", qPrintable(m.context), i, qPrintable(m.source.left(40)))
                << i;
        }
    }
    void everyMessageIsTranslated()
    {
        QFETCH(int, index);
        const Message& m = m_messages.at(index);
        // lupdate marks a newly found text as unfinished, so a type left here means the
        // translation is not done.
        QVERIFY2(m.type.isEmpty(), qPrintable(QStringLiteral("translation is %1").arg(m.type)));
        QVERIFY2(!m.translation.trimmed().isEmpty(), "empty translation");
        QCOMPARE(placeholders(m.translation), placeholders(m.source));
        // Only the presence of a mnemonic has to match; its letter may differ between the
        // languages.
        QCOMPARE(hasMnemonic(m.translation), hasMnemonic(m.source));
    }
};

QTEST_APPLESS_MAIN(TestTranslationFile)
#include "tst_translationfile.moc"
