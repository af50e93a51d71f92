// The guide's minimal clients run for real against the RPC server on
// loopback. The requests they send are answered by a small stand-in for the
// window's dispatcher (the versions, the guide query, "Method not found"),
// and every reply is preceded by an event the clients must skip.
#include "common/filetesthelpers.h"
#include "rpc/aiguideprovider.h"
#include "rpc/rpcmetamethods.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Test functions, server and handler share one thread, so a client process gets replies while the
// test function spins the event loop. The test object outlives the server, which lets the handler
// capture it by pointer.
class TestAiGuideExamples : public QObject
{
    Q_OBJECT

    std::unique_ptr<TarvexRpcServer> m_server;

    // The handler given to the server in init(). It echoes the request's id if there is one, so
    // the client can match the reply. QJsonObject keeps its keys sorted, so the raw lines expected
    // below read error, errorCode, id whatever the order of insertion.
    QJsonObject answer(const QJsonObject& request)
    {
        // Sent before the reply is returned, one event per request. A client that took the next
        // message for its answer would read this one instead, and the event counts of the C++ rows
        // rest on this one-to-one relation.
        m_server->broadcastEvent(QStringLiteral("markingProgress"),
                                 {{QStringLiteral("sent"), 1}, {QStringLiteral("total"), 2}});
        QJsonObject reply;
        if (request.contains(QStringLiteral("id")))
            reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
        const QString method = request.value(QStringLiteral("method")).toString();
        QJsonObject members;
        if (method == QLatin1String("appVersion"))
            members = {{QStringLiteral("result"), RpcMeta::kAppVersion}};
        else if (method == QLatin1String("rpcVersion"))
            members = {{QStringLiteral("result"), RpcMeta::kRpcVersion}};
        else if (method == QLatin1String("aiRpcProgGuide"))
            members = RpcMeta::guide(request.value(QStringLiteral("params")).toObject());
        else
            members = {{QStringLiteral("error"), QStringLiteral("Method not found: ") + method},
                       {QStringLiteral("errorCode"), 9}};
        for (auto it = members.begin(); it != members.end(); ++it)
            reply.insert(it.key(), it.value());
        return reply;
    }

    // The code block of one example section of the guide.
    static QByteArray exampleCode(const QString& section, const QByteArray& fence)
    {
        // Starts at -1 so that a query that reports no code counts as a failure, not as 0.
        int code = -1;
        const QJsonObject reply = AiGuideProvider::instance().query(
            {{"doc", "examples"}, {"section", section}}, &code, nullptr);
        const QByteArray text = reply.value("data").toString().toUtf8();
        const qsizetype start = text.indexOf("```" + fence + "\n");
        if (code != 0 || start < 0)
            return {};
        // Skips three backticks, the fence name and the newline: for "python" that is 6 + 4 = 10
        // bytes.
        const qsizetype body = start + fence.size() + 4;
        const qsizetype end = text.indexOf("\n```", body);
        // The + 1 keeps the newline that ends the last code line. An unclosed block gives an empty
        // result, which the callers reject.
        return end < 0 ? QByteArray() : text.mid(body, end - body + 1);
    }

private slots:
    void init()
    {
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system choose a free port, so the tests can't collide with a running
        // instance. The clients get the real number from serverPort() as an argument.
        AppSettings::instance()->setRpcListenPort(0);
        m_server = std::make_unique<TarvexRpcServer>(
            [this](const QJsonObject& request) { return answer(request); }, nullptr);
        QVERIFY(m_server->isListening());
    }

    // Runs after each data row too, so every row starts with a new server and no connection left
    // from the row before.
    void cleanup() { m_server.reset(); }

    void pythonClientGetsItsAnswers()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!python.isEmpty(), "python3 is part of the package list");
        const QByteArray code = exampleCode(QStringLiteral("py-min"), "python");
        QVERIFY(!code.isEmpty());
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("tarvex_min.py"));
        TestFiles::writeFile(script, code);

        // Waits without blocking the event loop the server answers on.
        QProcess client;
        client.start(python, {script, QString::number(m_server->serverPort())});
        QVERIFY(client.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 30000);
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The version numbers are written out here and in the C++ rows, while answer() takes them
        // from RpcMeta, so a version change has to be made in these lists as well.
        QCOMPARE(lines, (QStringList{
                            "appVersion: 4.4.9",
                            "rpcVersion: 100",
                            "guide docs: quick,guide,drawing,process,reference,examples,prompts",
                            "plan: quick,examples#py-min,guide#11,guide#17,reference",
                            "unknown method: 9",
                        }));
    }

    void cppClientGetsItsAnswers_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("packages"); // pkg-config names the example builds with
        QTest::addColumn<QStringList>("expected"); // its output without the event lines
        QTest::addColumn<int>("events");
        // Four requests, so four events. answer() knows neither addRect nor objectCount, hence the
        // two error replies with code 9.
        QTest::newRow("standard library")
            << "cpp-std-min" << QStringList()
            << QStringList{R"({"id":1,"result":"4.4.9"})", R"({"id":2,"result":100})",
                           R"({"error":"Method not found: addRect","errorCode":9,"id":3})",
                           R"({"error":"Method not found: objectCount","errorCode":9,"id":4})"}
            << 4;
        QTest::newRow("Qt") << "cpp-qt-min" << QStringList{"Qt6Core", "Qt6Network"}
                            << QStringList{"4.4.9", "new id: 0", "{}"} << 3;
    }

    void cppClientGetsItsAnswers()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, packages);
        QFETCH(QStringList, expected);
        QFETCH(int, events);
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("g++"));
        QVERIFY2(!compiler.isEmpty(), "g++ is part of the package list");
        const QByteArray code = exampleCode(section, "cpp");
        QVERIFY(!code.isEmpty());
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("tarvex_min.cpp"));
        const QString program = dir.filePath(QStringLiteral("tarvex_min"));
        TestFiles::writeFile(source, code);

        // Blocking waits are fine here: no client is connected yet.
        QStringList args{"-std=c++17", "-Wall", "-Werror", "-fPIC", source, "-o", program};
        // The flags go behind the source file because the linker resolves libraries from left to
        // right. simplified() removes the trailing newline, which would otherwise stick to the
        // last flag.
        if (!packages.isEmpty()) {
            QProcess config;
            config.start(QStringLiteral("pkg-config"), QStringList{"--cflags", "--libs"} + packages);
            QVERIFY(config.waitForFinished(30000));
            QCOMPARE(config.exitCode(), 0);
            args += QString::fromUtf8(config.readAllStandardOutput()).simplified().split(' ', Qt::SkipEmptyParts);
        }
        QProcess build;
        build.start(compiler, args);
        QVERIFY(build.waitForFinished(180000));
        // With -Wall and -Werror a mere warning in the guide's example fails here, and the
        // compiler's own text becomes the failure message.
        QVERIFY2(build.exitCode() == 0, build.readAllStandardError().constData());

        QProcess client;
        client.start(program, {QString::number(m_server->serverPort())});
        QVERIFY(client.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 30000);
        QCOMPARE(client.exitCode(), 0);
        QStringList replies;
        int seen = 0;
        // Events and replies are separated by prefix, so their interleaving isn't checked, but the
        // number of events and the order of the replies are.
        for (const QString& line : QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("event: ")))
                ++seen;
            else
                replies << line;
        }
        QCOMPARE(seen, events);
        QCOMPARE(replies, expected);
    }
};

QTEST_GUILESS_MAIN(TestAiGuideExamples)
#include "tst_aiguideexamples.moc"
