#include "settings/appsettings.h"
#include "settings/translationmanager.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString kFollowSystem = QStringLiteral("跟随系统");

QString followSystemText()
{
    return TranslationManager::displayName(QStringLiteral("auto"));
}

} // namespace

class TestTranslationManager : public QObject
{
    Q_OBJECT

private:
    void useSetting(const QString& language)
    {
        AppSettings::instance()->setUiLanguage(language);
    }

    QString translationDir() const { return TranslationManager::translationDirectory(); }

    void putInTranslationDir(const QString& source, const QString& name)
    {
        QVERIFY(QDir().mkpath(translationDir()));
        QFile::remove(translationDir() + '/' + name);
        QVERIFY(QFile::copy(source, translationDir() + '/' + name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("TARVEX_DATA_DIR", m_dir->path().toUtf8());
        AppSettings::instance()->resetForTest();
    }

    void cleanup() { m_dir.reset(); }

    // Must run before any installation in this process.
    void effectiveLanguageFollowsSettingBeforeInstall()
    {
        useSetting("en");
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("en_US"));
        useSetting("zh-Hans");
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("zh_CN"));
    }

    void supportedSettingsInOrder()
    {
        QCOMPARE(TranslationManager::supportedSettings(),
                 (QStringList{"auto", "zh_CN", "en_US"}));
    }

    void normalizeSetting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh-tw with blanks") << " ZH-tw " << "zh_CN";
        QTest::newRow("zh") << "zh" << "zh_CN";
        QTest::newRow("zh_CN") << "zh_CN" << "zh_CN";
        QTest::newRow("EN") << "EN" << "en_US";
        QTest::newRow("en_GB") << "en_GB" << "en_US";
        QTest::newRow("en-us") << "en-us" << "en_US";
        QTest::newRow("System") << "System" << "auto";
        QTest::newRow("auto") << "AUTO" << "auto";
        QTest::newRow("english") << "english" << "auto";
        QTest::newRow("zhx") << "zhx" << "auto";
        QTest::newRow("fr") << "fr" << "auto";
        QTest::newRow("empty") << "" << "auto";
        QTest::newRow("blanks") << "   " << "auto";
    }

    void normalizeSetting()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(TranslationManager::normalizeSetting(value), expected);
    }

    void resolveExplicitLanguages()
    {
        QCOMPARE(TranslationManager::resolveLanguage("zh_TW"), QStringLiteral("zh_CN"));
        QCOMPARE(TranslationManager::resolveLanguage(" en "), QStringLiteral("en_US"));
    }

    void displayNames()
    {
        QCOMPARE(TranslationManager::displayName("zh_CN"), QStringLiteral("简体中文"));
        QCOMPARE(TranslationManager::displayName("en_US"), QStringLiteral("English"));
        QCOMPARE(TranslationManager::displayName("fr"), kFollowSystem);
    }

    void translationDirectoryIsInDataFolder()
    {
        QCOMPARE(translationDir(), QDir::cleanPath(m_dir->path() + "/translations"));
    }

    void englishFromCompiledInCopy()
    {
        useSetting("en_US");
        QTest::ignoreMessage(QtInfoMsg,
                             "[i18n] language setting = \"en_US\" effective = \"en_US\"");
        TranslationManager::installForCurrentSettings();
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("en_US"));
        QCOMPARE(followSystemText(), QStringLiteral("Follow system"));
    }

    void englishFromTranslationFolderWins()
    {
        putInTranslationDir(QStringLiteral(TST_FOLDER_QM), "tarvex_en_US.qm");
        useSetting("en_US");
        TranslationManager::installForCurrentSettings();
        QCOMPARE(followSystemText(), QStringLiteral("Follow system (folder copy)"));
    }

    void unreadableEnglishFileIsReported()
    {
        QVERIFY(QDir().mkpath(translationDir()));
        QFile broken(translationDir() + "/tarvex_en_US.qm");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a translation");
        broken.close();
        useSetting("en_US");
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("[i18n] Failed to load translation: \"" + broken.fileName()
                                        + "\""));
        TranslationManager::installForCurrentSettings();
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("en_US"));
        QCOMPARE(followSystemText(), kFollowSystem);
    }

    void missingEnglishNamesExpectedPath()
    {
        Q_CLEANUP_RESOURCE(tarvex_i18n);
        QVERIFY(!QFileInfo::exists(":/i18n/tarvex_en_US.qm"));
        useSetting("en_US");
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("[i18n] English translation not found. Expected: \""
                                        + translationDir() + "/tarvex_en_US.qm\""));
        TranslationManager::installForCurrentSettings();
        Q_INIT_RESOURCE(tarvex_i18n);
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("en_US"));
        QCOMPARE(followSystemText(), kFollowSystem);
    }

    void chineseUsesQtOwnTranslation()
    {
        const QString qtFile =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm";
        QVERIFY2(QFileInfo::exists(qtFile), qPrintable(qtFile));
        useSetting("zh_CN");
        TranslationManager::installForCurrentSettings();
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("zh_CN"));
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel"));
        QCOMPARE(followSystemText(), kFollowSystem);
    }

    void chineseFromTranslationFolderWins()
    {
        // Any loadable file under the Qt name is taken from the folder first.
        putInTranslationDir(QStringLiteral(TST_FOLDER_QM), "qtbase_zh_CN.qm");
        useSetting("zh_CN");
        TranslationManager::installForCurrentSettings();
        QCOMPARE(followSystemText(), QStringLiteral("Follow system (folder copy)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void reinstallReplacesTranslators()
    {
        useSetting("en_US");
        TranslationManager::installForCurrentSettings();
        TranslationManager::installForCurrentSettings();
        QCOMPARE(followSystemText(), QStringLiteral("Follow system"));
        useSetting("zh_CN");
        TranslationManager::installForCurrentSettings();
        QCOMPARE(followSystemText(), kFollowSystem);
    }

    void commandLineAndSystemLocale_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("effective");
        const QString zhTW = QStringLiteral("zh_TW.UTF-8");
        const QString deDE = QStringLiteral("de_DE.UTF-8");
        QTest::newRow("--lang en over setting") << QStringList{"--lang", "en"} << "zh_CN" << zhTW
                                                << "en_US";
        QTest::newRow("later override wins")
            << QStringList{"--lang=zh", "--lang", "en_US"} << "zh_CN" << deDE << "en_US";
        QTest::newRow("joined form") << QStringList{"--lang=zh"} << "en_US" << deDE << "zh_CN";
        QTest::newRow("lone --lang keeps setting en") << QStringList{"--lang"} << "en_US" << zhTW
                                                      << "en_US";
        QTest::newRow("lone --lang keeps setting zh")
            << QStringList{"--other", "--lang"} << "zh_CN" << deDE << "zh_CN";
        QTest::newRow("empty joined keeps setting") << QStringList{"--lang="} << "zh_CN" << deDE
                                                    << "zh_CN";
        QTest::newRow("option is case-sensitive") << QStringList{"--LANG", "en"} << "zh_CN" << deDE
                                                  << "zh_CN";
        QTest::newRow("auto on zh_TW") << QStringList{} << "auto" << zhTW << "zh_CN";
        QTest::newRow("auto on de_DE") << QStringList{} << "auto" << deDE << "en_US";
        QTest::newRow("unknown override is auto") << QStringList{"--lang", "fr"} << "en_US" << zhTW
                                                  << "zh_CN";
    }

    void commandLineAndSystemLocale()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, setting);
        QFETCH(QString, locale);
        QFETCH(QString, effective);
        useSetting(setting);

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARVEX_DATA_DIR", m_dir->path());
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(TST_LANGPROBE), arguments);
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), effective);
        // The English translation is installed exactly when English is in force.
        QCOMPARE(lines.at(1),
                 effective == "en_US" ? QStringLiteral("Follow system") : kFollowSystem);
    }
};

QTEST_GUILESS_MAIN(TestTranslationManager)
#include "tst_translationmanager.moc"
