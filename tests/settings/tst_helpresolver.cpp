#include "settings/appsettings.h"
#include "settings/helpresolver.h"
#include "settings/translationmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestHelpResolver : public QObject
{
    Q_OBJECT

private:
    static void useLanguage(const QString& language)
    {
        AppSettings::instance()->setUiLanguage(language);
        TranslationManager::installForCurrentSettings();
        QCOMPARE(TranslationManager::effectiveLanguage(), language);
    }

    // Creates an empty file at path (relative to the test folder).
    QString touch(const QString& relative)
    {
        const QString path = m_dir->filePath(relative);
        if (!QDir().mkpath(QFileInfo(path).path()))
            return {};
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        return QFileInfo(path).absoluteFilePath();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("TARVEX_DATA_DIR", m_dir->filePath("data").toUtf8());
        AppSettings::instance()->resetForTest();
        m_oldCwd = QDir::currentPath();
    }

    void cleanup()
    {
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void lookupOrder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("language folder before neutral")
            << "en_US" << QStringList{"A/x.html", "A/en_US/x.html"} << "A/en_US/x.html";
        QTest::newRow("language outer, roots inner")
            << "en_US" << QStringList{"A/en/x.html", "B/en_US/x.html"} << "B/en_US/x.html";
        QTest::newRow("doc before manual")
            << "en_US" << QStringList{"A/manual/en_US/x.html", "A/doc/en_US/x.html"}
            << "A/doc/en_US/x.html";
        QTest::newRow("root before doc")
            << "en_US" << QStringList{"A/doc/en_US/x.html", "A/en_US/x.html"} << "A/en_US/x.html";
        QTest::newRow("chinese folder before neutral folders")
            << "en_US" << QStringList{"B/manual/zh_CN/x.html", "A/doc/x.html"}
            << "B/manual/zh_CN/x.html";
        QTest::newRow("zh_CN before zh")
            << "en_US" << QStringList{"A/zh/x.html", "A/zh_CN/x.html"} << "A/zh_CN/x.html";
        QTest::newRow("neutral doc before manual")
            << "en_US" << QStringList{"A/manual/x.html", "A/doc/x.html"} << "A/doc/x.html";
        QTest::newRow("neutral by root order")
            << "en_US" << QStringList{"B/x.html", "A/manual/x.html"} << "A/manual/x.html";
        QTest::newRow("nothing") << "en_US" << QStringList{"A/other.html"} << "";
        QTest::newRow("chinese never tries english")
            << "zh_CN" << QStringList{"A/en/x.html", "B/en_US/x.html"} << "";
        QTest::newRow("chinese falls back to zh")
            << "zh_CN" << QStringList{"A/en_US/x.html", "B/zh/x.html"} << "B/zh/x.html";
    }

    void lookupOrder()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        useLanguage(language);
        for (const QString& f : files)
            QVERIFY(!touch(f).isEmpty());
        const QString found = HelpResolver::findManual(
            "x.html", {m_dir->filePath("A"), m_dir->filePath("B")});
        QCOMPARE(found, expected.isEmpty() ? QString() : QFileInfo(m_dir->filePath(expected)).absoluteFilePath());
    }

    void emptyFileNameFindsNothing()
    {
        QVERIFY(!touch("A/x.html").isEmpty());
        QCOMPARE(HelpResolver::findManual("", {m_dir->filePath("A")}), QString());
    }

    void blankRootsAreSkipped()
    {
        useLanguage("zh_CN");
        // Were they not skipped, "" and "   " would name these folders below
        // the working folder, which come first.
        QVERIFY(!touch("cwd/x.html").isEmpty());
        QVERIFY(!touch("cwd/   /x.html").isEmpty());
        const QString expected = touch("A/x.html");
        QVERIFY(QDir::setCurrent(m_dir->filePath("cwd")));
        QCOMPARE(HelpResolver::findManual("x.html", {"", "   ", m_dir->filePath("A")}), expected);
    }

    void relativeRootCountsFromWorkingFolder()
    {
        useLanguage("zh_CN");
        const QString expected = touch("cwd/help/doc/x.html");
        QVERIFY(QDir::setCurrent(m_dir->filePath("cwd")));
        QCOMPARE(HelpResolver::findManual("x.html", {"help"}), expected);
    }

    void guideResource_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty name") << "en_US" << "" << "";
        QTest::newRow("neutral only") << "en_US" << "tst_hr_neutral" << ":/ai_guide/tst_hr_neutral.md";
        QTest::newRow("english") << "en_US" << "tst_hr_doc" << ":/ai_guide/en_US/tst_hr_doc.md";
        QTest::newRow("chinese") << "zh_CN" << "tst_hr_doc" << ":/ai_guide/zh_CN/tst_hr_doc.md";
        QTest::newRow("language part") << "en_US" << "tst_hr_lang" << ":/ai_guide/en/tst_hr_lang.md";
        QTest::newRow("other language only") << "zh_CN" << "tst_hr_lang" << "";
        QTest::newRow("missing") << "en_US" << "tst_hr_missing" << "";
    }

    void guideResource()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        useLanguage(language);
        QCOMPARE(HelpResolver::findAiGuideResource(name), expected);
    }
};

QTEST_GUILESS_MAIN(TestHelpResolver)
#include "tst_helpresolver.moc"
