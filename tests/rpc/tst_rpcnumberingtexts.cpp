// What the RPC line answers with the numbering core's texts is a peer's
// contract: byte for byte the same whatever language the window shows,
// while the window itself would show those texts in English.
#include "app/mainwindow.h"
#include "common/languagetexts.h"
#include "common/rpcwindowrig.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "numbering/numberingtexts.h"
#include "objects/marktext.h"
#include "platform/apppaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace RpcWindowTest;

namespace {

constexpr char kCounterFolder[] = "vts_source";

// Both places the per-object counters may live taken by plain files, so
// that no counter can be made: each counter the call needs fails with the
// store's own words. Put back when it goes.
class BlockedCounterFolders
{
public:
    BlockedCounterFolders()
    {
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        for (const QString& path : {AppPaths::dataPath(QLatin1String(kCounterFolder)),
                                    QDir::cleanPath(fallback + QLatin1Char('/') + QLatin1String(kCounterFolder))}) {
            QDir(path).removeRecursively();
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                m_paths << path;
        }
    }
    ~BlockedCounterFolders()
    {
        for (const QString& path : std::as_const(m_paths))
            QFile::remove(path);
    }
    bool ready() const { return m_paths.size() == 2; }

private:
    QStringList m_paths;
};

void addSerial(MarkDocument& doc, const QString& source)
{
    NumberingConfig c;
    c.enabled = true;
    c.sourceLogicalId = source;
    auto t = std::make_unique<MarkText>();
    t->setText(QStringLiteral("A"));
    t->setNumberingConfig(c);
    doc.addObject(std::move(t));
}

} // namespace

class TestRpcNumberingTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prepareSettings();
    }

    void errorTextsDoNotFollowTheUiLanguage_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("source");
        QTest::newRow("vtsMigrate") << QByteArray(R"({"id":1,"method":"vtsMigrate"})") << "local";
        QTest::newRow("vtsRebuild") << QByteArray(R"({"id":2,"method":"vtsRebuild"})") << "gone94";
    }

    void errorTextsDoNotFollowTheUiLanguage()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, source);
        Rig rig;
        addSerial(rig.document, source);
        BlockedCounterFolders blocked;
        QVERIFY(blocked.ready());

        const QByteArray chinese = call(rig.client, request);
        const QJsonArray errors =
            QJsonDocument::fromJson(chinese).object().value("result").toObject().value("errors").toArray();
        QCOMPARE(errors.size(), 1);
        const QString error = errors.first().toString();
        QVERIFY2(error.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), chinese.constData());

        LanguageTexts en(QStringLiteral("en_US"));
        QVERIFY(en.ready());
        QCOMPARE(call(rig.client, request), chinese);
        // The same words in the window would be English.
        const QString shown = NumberingTexts::shown(error);
        QVERIFY2(!shown.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("Object ")), qPrintable(shown));
    }
};

QTEST_MAIN(TestRpcNumberingTexts)

#include "tst_rpcnumberingtexts.moc"
