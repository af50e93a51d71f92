// The numbering core's texts: made in Chinese whatever the UI language (they
// are a peer's contract on the RPC line and from the SDK), shown in the
// window's language. Real failures made by the real calls; the dialogs run
// in exec() with real clicks.
#include "common/whenmodal.h"
#include "numbering/csvnumbersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/networknumbersource.h"
#include "numbering/numberingsettingsdialog.h"
#include "numbering/numberingtexts.h"
#include "numbering/numbersourceeditdialog.h"
#include "numbering/numbersourcepool.h"

#include "common/languagetexts.h"
#include "externalsourcetesthelpers.h"
#include "numberingdialogtesthelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using NumberingDialogTest::child;
using NumberingTest::addText;
using NumberingTest::numbered;
using NumberingTest::sourceConfig;

namespace {

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

bool hasChinese(const QString& text)
{
    // One Han character anywhere is enough, so a half-translated text still counts as Chinese. The
    // expression is static and compiled once.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// The error one failing call makes, from a clean pool.
QString failureOf(const QString& what, const QString& dir)
{
    // The main test makes the same failure twice and compares the words, so a source left by the
    // first run must not change the second.
    NumberingTest::resetNumbering();
    QString error;
    if (what == "id with a space") {
        // No rows.csv is written for this case. The expected text is about the id, so the id has
        // to be refused before the missing file matters.
        pool()->addSource(sourceConfig("csv 1", "csv", {{"filePath", dir + "/rows.csv"}}), &error);
    } else if (what == "remove local") {
        pool()->removeSource("local", &error);
    } else if (what == "rename a file source") {
        // The file must exist here, so that adding succeeds and the error comes from the rename.
        NumberingTest::writeFile(dir + "/rows.csv", "1\n");
        pool()->addSource(sourceConfig("csv1", "csv", {{"filePath", dir + "/rows.csv"}}), nullptr);
        pool()->renameSource("csv1", "c2", &error);
    } else if (what == "rows used up") {
        NumberingTest::writeFile(dir + "/rows.csv", "1\n2\n");
        pool()->addSource(sourceConfig("csv1", "csv", {{"filePath", dir + "/rows.csv"}}), nullptr);
        const auto source = pool()->getSource("csv1");
        // Each round overwrites the error, and the last one is returned. With two rows, rounds 0
        // and 1 take "1" and "2", and round 2 finds nothing left. If the source is missing, the
        // loop does not run and the error stays empty.
        for (int round = 0; round < 3 && source; ++round)
            error = source->nextValue(ExternalSourceTest::requestOf(1)).error;
    } else if (what.startsWith("file gone")) {
        // Configured, but its file is not there to start from.
        const QString path = dir + (what.endsWith("%") ? "/%1%2.csv" : "/rows.csv");
        // The error wanted comes from startSource, which puts the file's failure inside a second
        // core text; the one from adding is not collected.
        pool()->addSource(sourceConfig("csv1", "csv", {{"filePath", path}}), nullptr);
        pool()->startSource("csv1", &error);
    } else if (what == "peer without port") {
        NetworkNumberSource::create(sourceConfig("net1", "network", {{"host", "127.0.0.1"}}), &error);
    }
    // A name that matches no branch gives an empty error, which the caller's check for Chinese
    // turns into a failure.
    return error;
}

// The text of the message box the click brings up, closed with its OK.
QString boxAfter(const std::function<void()>& click)
{
    // Preset so that a box that never appears fails the comparison with a readable word instead of
    // an empty text.
    QString text = QStringLiteral("no box");
    // Registered before the click, because a modal box holds the click until it is closed; code
    // placed after the click would come too late to close it.
    whenModal<QMessageBox>([&text](QMessageBox* box) {
        text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    click();
    return text;
}

} // namespace

// The texts are Chinese until a test creates a LanguageTexts object, and English lasts as long as
// that object lives. Where it stands in a test therefore decides which checks run in which
// language.
class TestNumberingTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingDialogTest::prepareTestCase(); }
    void cleanup() { NumberingTest::resetNumbering(); }

    // The same words come out whatever the UI language; the window shows
    // them in English, filled-in parts (paths, ids, the system's own reason,
    // a core text inside another) kept or translated in their turn.
    void coreTextsKeepTheirWordsAndShowInEnglish_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("english"); // %p: the folder, %r: the system's reason
        QTest::newRow("id with a space") << "id with a space"
                                         << "The logicalId may only contain letters, digits, _ and -";
        QTest::newRow("remove local") << "remove local" << "'local' is the built-in source and cannot be deleted";
        QTest::newRow("rename a file source") << "rename a file source"
                                              << "Only named local sources can be renamed: csv1";
        QTest::newRow("rows used up") << "rows used up" << "All rows of the CSV file are used (2 rows)";
        QTest::newRow("file gone, nested")
            << "file gone" << "Creating the source failed: Cannot open the CSV file: %p/rows.csv\n%r";
        // The path itself holds %1 and %2. They must come through as they are, so a filled-in part
        // may not be taken for a template again.
        QTest::newRow("file gone, %1 in its name")
            << "file gone %" << "Creating the source failed: Cannot open the CSV file: %p/%1%2.csv\n%r";
        QTest::newRow("peer without port") << "peer without port" << "No host/port is set";
    }
    void coreTextsKeepTheirWordsAndShowInEnglish()
    {
        QFETCH(QString, what);
        QFETCH(QString, english);
        // Both runs use this one folder, since its path is part of the text they are compared by.
        QTemporaryDir dir;
        const QString chinese = failureOf(what, dir.path());
        // Also catches a call that did not fail: an empty error has no Chinese in it.
        QVERIFY2(hasChinese(chinese), qPrintable(chinese));
        QCOMPARE(NumberingTexts::shown(chinese), chinese);
        LanguageTexts en(QStringLiteral("en_US"));
        QVERIFY(en.ready());
        QCOMPARE(failureOf(what, dir.path()), chinese);
        // The system's reason differs between platforms, so it is cut from the message itself:
        // what follows the first line break. A one-line text gives an empty reason, and its row
        // has no %r.
        const QString reason = chinese.section(QLatin1Char('\n'), 1);
        // Uses replace() and not arg(), which would fill the %1 and %2 that belong to the file
        // name.
        english.replace(QStringLiteral("%p"), dir.path()).replace(QStringLiteral("%r"), reason);
        QCOMPARE(NumberingTexts::shown(chinese), english);
    }

    void everyCoreTextHasItsEnglish()
    {
        LanguageTexts en(QStringLiteral("en_US"));
        QVERIFY(en.ready());
        static const QRegularExpression placeholder(QStringLiteral("%\\d"));
        const auto placeholders = [](const QString& text) {
            QStringList found;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                found << it.next().captured();
            // Sorted because English may order the parts differently. Repeats are kept, so "%1 %1"
            // does not equal "%1".
            found.sort();
            return found;
        };
        const QStringList all = NumberingTexts::templates();
        // Guards the loop below, which would pass without checking anything if the list came out
        // empty.
        QVERIFY(all.size() > 60);
        for (const QString& source : all) {
            // translate() hands back the source text when it has no translation, so a missing
            // entry shows up as Chinese in the next check.
            const QString english = QCoreApplication::translate(NumberingTexts::kContext, source.toUtf8().constData());
            QVERIFY2(!hasChinese(english), qPrintable(source));
            QCOMPARE(placeholders(english), placeholders(source));
        }
    }

    void otherTextsPassUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("another text") << "某个别的文本";
        QTest::newRow("a core text with more after it") << "数据源未运行！";
        QTest::newRow("a core text inside another text") << "原因：CSV 文件为空";
        QTest::newRow("empty") << "";
    }
    void otherTextsPassUnchanged()
    {
        QFETCH(QString, text);
        // English is needed here, since in Chinese shown() leaves even a core text as it is.
        LanguageTexts en(QStringLiteral("en_US"));
        QCOMPARE(NumberingTexts::shown(text), text);
    }

    // The operator with the English UI: the numbering dialog's Connect on a
    // file source whose file is gone, and the source dialog's OK with an id
    // already taken, each in exec() with real clicks.
    void dialogsShowCoreTextsInEnglish()
    {
        QTemporaryDir dir;
        // Besides returning the text, this leaves csv1 configured in the pool without its file,
        // which is the state Connect has to meet below.
        const QString chinese = failureOf("file gone", dir.path());
        LanguageTexts en(QStringLiteral("en_US"));
        QVERIFY(en.ready());
        MarkDocument doc;
        const quint64 id = addText(doc, numbered("csv1"));
        QString shown;
        {
            NumberingSettingsDialog dlg(&doc, {id});
            // Two modal loops are nested: this handler runs inside dlg.exec(), and its click opens
            // the message box that boxAfter closes. Escape then ends the outer exec().
            whenModal<NumberingSettingsDialog>([&](NumberingSettingsDialog* open) {
                shown = boxAfter([open] {
                    QTest::mouseClick(open->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
                });
                QTest::keyClick(open, Qt::Key_Escape);
            });
            dlg.exec();
        }
        QCOMPARE(shown, QStringLiteral("Connecting source \"csv1\" failed:\n") + NumberingTexts::shown(chinese));
        // The comparison above would also hold if shown() had left the Chinese alone; this rules
        // that out.
        QVERIFY2(!hasChinese(shown), qPrintable(shown));

        // A second source under an id already taken.
        QVERIFY(pool()->addSource(sourceConfig("net1", "network", {{"host", "127.0.0.1"}, {"port", 9}}), nullptr));
        {
            NumberingSourceEditDialog dlg{QString()};
            auto* type = child<QComboBox>(&dlg, "typeBox");
            // Chosen by its data, which does not depend on the language of the entries.
            type->setCurrentIndex(type->findData(QStringLiteral("network")));
            whenModal<NumberingSourceEditDialog>([&](NumberingSourceEditDialog* open) {
                QLineEdit* idEdit = child<QLineEdit>(open, "idEdit");
                // Typed keys are added to what the field already holds, so it is emptied first.
                idEdit->clear();
                QTest::keyClicks(idEdit, QStringLiteral("net1"));
                QTest::keyClicks(child<QLineEdit>(open, "netHost"), QStringLiteral("127.0.0.1"));
                shown = boxAfter([open] {
                    QTest::mouseClick(child<QDialogButtonBox>(open, "buttons")->button(QDialogButtonBox::Ok),
                                      Qt::LeftButton);
                });
                // The refused OK leaves the dialog open, so Escape has to end exec().
                QTest::keyClick(open, Qt::Key_Escape);
            });
            dlg.exec();
        }
        QCOMPARE(shown, QStringLiteral("The logicalId already exists: net1"));
    }
};

QTEST_MAIN(TestNumberingTexts)

#include "tst_numberingtexts.moc"
