/*
 * Checks that the data folder follows an environment variable when that is set and is the folder
 * of the executable when it is not.
 */
#include "platform/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void overrideWinsOverExecutableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv(AppPaths::kDataDirVariable, dir.path().toUtf8());
        QCOMPARE(AppPaths::dataDir(), QDir::cleanPath(dir.path()));
        QCOMPARE(AppPaths::dataPath(QStringLiteral("nuvlayer/default.sly")),
                 QDir::cleanPath(dir.path() + QStringLiteral("/nuvlayer/default.sly")));
    }

    void withoutOverrideTheExecutableFolderIsUsed()
    {
        // A value left by the test above or by the calling shell would win over the executable's
        // folder.
        qunsetenv(AppPaths::kDataDirVariable);
        QCOMPARE(AppPaths::dataDir(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
