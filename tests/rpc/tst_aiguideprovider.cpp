/*
 * Checks the guide store from the bytes on disk up to the replies and exported files built from
 * them. Tests of the shipped guide share one read-only instance, while tests of broken or unusual
 * manifests build a folder with makeFixture() and load a store of their own from it. The manifest
 * is the common yardstick: its sizes and digests are first compared with the raw resources, and
 * later tests compare replies and bundles with its entries. Refused requests give code 4, a store
 * that failed to load gives code 9, and both come with an empty result.
 */
#include "rpc/aiguideprovider.h"

#include "common/filetesthelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// The shipped guide (compiled-in resources) and fixture guides in temporary
// folders: the manifest's figures against the bytes, loading errors, every
// reply form of the query and the files of the export.
class TestAiGuideProvider : public QObject
{
    Q_OBJECT

private:
    static const AiGuideProvider& guide() { return AiGuideProvider::instance(); }

    // Lower-case hex, as toHex() writes it. The comparisons with the manifest are exact, so its
    // digests have to be in lower case too.
    static QByteArray sha256Hex(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // An element without the key yields an empty string and keeps its place, so comparing the list
    // also shows an entry that lacks its id.
    static QStringList ids(const QJsonArray& array, const QString& key = QStringLiteral("id"))
    {
        QStringList out;
        for (const QJsonValue& v : array)
            out << v.toObject().value(key).toString();
        return out;
    }

    // Queries the shared guide with -1 and "stale" as starting values. A query that forgot to set
    // the code or clear the error would hand these on to the caller, and the comparison with 0 or
    // an empty text would fail.
    QJsonObject ask(const QJsonObject& params, int* code = nullptr, QString* error = nullptr)
    {
        int c = -1;
        QString e = QStringLiteral("stale");
        const QJsonObject result = guide().query(params, &c, &e);
        if (code)
            *code = c;
        if (error)
            *error = e;
        return result;
    }

    // A guide folder: manifest text plus documents (file below the root -> bytes).
    static QString makeFixture(const QTemporaryDir& dir, const QByteArray& manifest,
                               const QHash<QString, QByteArray>& files = {})
    {
        const QString root = dir.path();
        // The folder is made even when no manifest is written, so the "no manifest" row tests an
        // absent file in an existing folder.
        QDir().mkpath(root + QStringLiteral("/ai_guide"));
        // A null array means no manifest file at all, whereas an empty but non-null one would
        // write an empty file.
        if (!manifest.isNull())
            TestFiles::writeFile(root + QStringLiteral("/ai_guide/manifest.json"), manifest);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            TestFiles::writeFile(root + QLatin1Char('/') + it.key(), it.value());
        return root;
    }

    static QStringList fileNames(const QStringList& paths)
    {
        QStringList names;
        for (const QString& p : paths)
            names << QFileInfo(p).fileName();
        return names;
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so an unloaded guide
        // shows up once with its load error and not as dozens of follow-up failures.
        QVERIFY2(guide().isLoaded(), qPrintable(guide().loadError()));
    }

    // --- the shipped guide -------------------------------------------------

    void manifestDescribesTheCompiledBytes()
    {
        const QJsonObject manifest = guide().manifest();
        const QJsonArray docs = manifest.value("docs").toArray();
        QCOMPARE(docs.size(), 7);
        for (const QJsonValue& v : docs) {
            const QJsonObject entry = v.toObject();
            const QString id = entry.value("id").toString();
            // Reads the resource directly and not through the store's own copy, so the manifest is
            // measured against the bytes that were compiled in.
            QFile file(AiGuideProvider::resourcePath(entry.value("file").toString()));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(id));
            const QByteArray bytes = file.readAll();
            QCOMPARE(entry.value("bytes").toInteger(), qint64(bytes.size()));
            QCOMPARE(entry.value("sha256").toString().toLatin1(), sha256Hex(bytes));

            // The sections tile the document after a non-empty preamble.
            qint64 pos = -1;
            // pos holds the end of the previous section, and -1 means none was seen yet. A first
            // section at offset 40 with 60 bytes sets pos to 100, so the next one has to start at
            // 100. A gap or an overlap breaks this equality.
            for (const QJsonValue& sv : entry.value("sections").toArray()) {
                const QJsonObject s = sv.toObject();
                const qint64 offset = s.value("offset").toInteger();
                const qint64 size = s.value("bytes").toInteger();
                if (pos < 0) {
                    QVERIFY2(offset > 0, qPrintable(id));
                } else {
                    QCOMPARE(offset, pos);
                }
                const QByteArray body = bytes.mid(offset, size);
                // mid() stops at the end of the document, so a section that claims more bytes than
                // are left comes back shorter and is caught here.
                QCOMPARE(body.size(), size);
                QVERIFY2(body.startsWith("## " + s.value("title").toString().toUtf8()),
                         qPrintable(id + "#" + s.value("id").toString()));
                QCOMPARE(s.value("sha256").toString().toLatin1(), sha256Hex(body));
                pos = offset + size;
            }
            // The last section has to end with the document. A document without sections fails as
            // well, since pos is still -1.
            QCOMPARE(pos, qint64(bytes.size()));
        }
    }

    void shippedDocumentsHaveTheirSections_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QStringList>("sections");
        QStringList numbered;
        // Sections "0" to "22" make 23, the number guideAloneIsItsTableOfContents() expects; both
        // change together when a chapter is added.
        for (int i = 0; i <= 22; ++i)
            numbered << QString::number(i);
        QTest::newRow("quick") << "quick" << QStringList{"q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8"};
        QTest::newRow("guide") << "guide" << numbered;
        QTest::newRow("drawing") << "drawing"
                                 << QStringList{"canvas", "geometry", "text-api", "layout", "arc-text",
                                                "fill-hatch", "codes", "template", "qa", "recipes",
                                                "pitfalls"};
        QTest::newRow("process") << "process"
                                 << QStringList{"inputs", "material", "laser-params", "fill-hatch", "heat",
                                                "quality", "layers", "trials", "issues", "records"};
        QTest::newRow("reference") << "reference" << QStringList{"1", "2", "3", "4", "5", "6"};
        QTest::newRow("examples") << "examples"
                                  << QStringList{"cpp-std-min", "cpp-qt-min", "cs-min", "win7-net48",
                                                 "py-min", "template-update", "serial-counter", "one-serial",
                                                 "text-metrics", "arc-text", "polygon-center", "fill-type", "s11"};
        QTest::newRow("prompts") << "prompts" << QStringList{"p0", "p1", "p2", "p3"};
    }

    void shippedDocumentsHaveTheirSections()
    {
        QFETCH(QString, doc);
        QFETCH(QStringList, sections);
        const AiGuideProvider::Doc* d = guide().findDoc(doc);
        QVERIFY(d);
        QStringList found;
        for (const QJsonObject& s : d->sections)
            found << s.value("id").toString();
        // Compares the order as well as the ids, so moving a section within a document needs a
        // change in the rows above.
        QCOMPARE(found, sections);
    }

    void everyPlanReferenceResolves()
    {
        const QJsonObject plan = guide().manifest().value("plan").toObject();
        // keys() returns the names sorted, so the expected list is alphabetical and not in
        // manifest order.
        QCOMPARE(plan.keys(), (QStringList{"cpp", "csharp", "drawing", "neutral", "process", "python"}));
        for (auto it = plan.begin(); it != plan.end(); ++it) {
            for (const QJsonValue& ref : it.value().toArray()) {
                // "guide#11" splits into document and section, and the section is then queried for
                // real. A plain "reference" gives one part, for which finding the document is
                // enough.
                const QStringList parts = ref.toString().split('#');
                const AiGuideProvider::Doc* d = guide().findDoc(parts.first());
                QVERIFY2(d, qPrintable(ref.toString()));
                if (parts.size() == 2) {
                    int code = -1;
                    ask({{"doc", parts[0]}, {"section", parts[1]}}, &code);
                    QVERIFY2(code == 0, qPrintable(ref.toString()));
                }
            }
        }
    }

    void helpViewerHasEnglishDrawingAndProcess()
    {
        for (const char* name : {"drawing", "process"}) {
            // Opened by path, since these English texts are not among the documents that the
            // manifest test walks through.
            QFile f(QStringLiteral(":/ai_guide/en_US/%1.md").arg(name));
            QVERIFY2(f.open(QIODevice::ReadOnly), name);
            QVERIFY(f.readAll().startsWith("# "));
        }
    }

    // --- store ---------------------------------------------------------------

    void normalizeLang_data()
    {
        // Blanks around the name and its case don't matter. An unknown name and an empty one both
        // give an empty string, so a caller that must tell "rust" from "no language" has to look
        // at the input too, as the refusals of query() and dump() show.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("py with blanks") << " PY " << "python";
        QTest::newRow("python") << "Python" << "python";
        QTest::newRow("c# capitals") << "C#" << "csharp";
        QTest::newRow("cs") << "cs" << "csharp";
        QTest::newRow("c++") << "c++" << "cpp";
        QTest::newRow("cxx") << "CXX" << "cpp";
        QTest::newRow("rust") << "rust" << "";
        QTest::newRow("empty") << "" << "";
    }

    void normalizeLang()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AiGuideProvider::normalizeLang(input), expected);
    }

    void pythonExamplesAreTenSections()
    {
        const AiGuideProvider::Doc* examples = guide().findDoc("examples");
        QVERIFY(examples);
        QJsonArray out;
        const QByteArray joined = guide().langSections(*examples, "python", &out);
        // Of the thirteen example sections, the two C++ ones and cs-min drop out and the rest keep
        // their order. The joined text starts at a section heading, so the document's preamble is
        // not part of it.
        QCOMPARE(ids(out), (QStringList{"win7-net48", "py-min", "template-update", "serial-counter", "one-serial",
                                        "text-metrics", "arc-text", "polygon-center", "fill-type", "s11"}));
        QVERIFY(joined.startsWith("## "));
        QVERIFY(!joined.contains("cs-min"));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("error");
        // Expected texts ending in ": " are prefixes; loadFailures() matches the others whole. The
        // messages name the ":/" resource path even though the fixture lies in a temporary folder.
        QTest::newRow("no manifest") << QByteArray() << "missing resource: :/ai_guide/manifest.json";
        QTest::newRow("array") << QByteArray("[1, 2]") << "bad manifest: ";
        QTest::newRow("cut short") << QByteArray("{\"docs\": [") << "bad manifest: ";
        // The first entry is valid and its file exists in the fixture, so the error can only come
        // from the second. One bad entry fails the whole store.
        QTest::newRow("entry without file")
            << QByteArray(R"({"docs": [{"id": "a", "file": "ai_guide/a.md"}, {"id": "b"}]})")
            << "manifest doc entry missing id/file";
        // A JSON number is not converted to text: the id 3 counts as absent.
        QTest::newRow("entry with numeric id")
            << QByteArray(R"({"docs": [{"id": 3, "file": "ai_guide/a.md"}]})")
            << "manifest doc entry missing id/file";
        QTest::newRow("missing document")
            << QByteArray(R"({"docs": [{"id": "x", "file": "ai_guide/x.md"}]})")
            << "missing resource: :/ai_guide/x.md";
    }

    void loadFailures()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const AiGuideProvider store(makeFixture(dir, manifest, {{"ai_guide/a.md", "# A\n"}}));
        QVERIFY(!store.isLoaded());
        // The size check demands some detail after the prefix, without pinning the wording of the
        // JSON parser.
        if (error.endsWith(": "))
            QVERIFY2(store.loadError().startsWith(error) && store.loadError().size() > error.size(),
                     qPrintable(store.loadError()));
        else
            QCOMPARE(store.loadError(), error);

        // A failed store serves nothing: code 9 for every request, and no export.
        int code = 0;
        QString message;
        QVERIFY(store.query({}, &code, &message).isEmpty());
        QCOMPARE(code, 9);
        QCOMPARE(message, "ai guide unavailable: " + store.loadError());
        // a.md does exist in the fixture, yet asking for it gives the same refusal: a store that
        // failed to load doesn't offer part of its documents.
        store.query({{"doc", "a"}}, &code, &message);
        QCOMPARE(code, 9);
        QTemporaryDir out;
        QVERIFY(store.dump(out.path(), {}, false, &message).isEmpty());
        QCOMPARE(message, "ai guide unavailable: " + store.loadError());
        QVERIFY(QDir(out.path()).isEmpty());
    }

    void doubledIdServesTheLaterEntry()
    {
        QTemporaryDir dir;
        const QByteArray manifest = R"({"docs": [
            {"id": "a", "file": "ai_guide/first.md", "title": "First"},
            {"id": "a", "file": "ai_guide/second.md", "title": "Second"}]})";
        const AiGuideProvider store(makeFixture(
            dir, manifest, {{"ai_guide/first.md", "# one\n"}, {"ai_guide/second.md", "# two\n"}}));
        QVERIFY(store.isLoaded());
        const AiGuideProvider::Doc* a = store.findDoc("a");
        QVERIFY(a);
        QCOMPARE(a->content, QByteArray("# two\n"));
        // Content and contents table must come from the same entry; mixing the first title with
        // the second text would fail here. An entry without sections gives an empty array, and ids
        // are case-sensitive.
        QCOMPARE(store.toc(*a).value("title").toString(), "Second");
        QCOMPARE(store.toc(*a).value("sections").toArray(), QJsonArray());
        QVERIFY(!store.findDoc("A"));
    }

    void emptyDocsLoads()
    {
        QTemporaryDir dir;
        // An empty list of documents is a valid guide, unlike an unreadable manifest. There is no
        // plan in this one, and the reply then reads as an empty plan.
        const AiGuideProvider store(makeFixture(dir, R"({"docs": [], "appVersion": "1"})"));
        QVERIFY(store.isLoaded());
        QCOMPARE(store.loadError(), QString());
        int code = -1;
        const QJsonObject table = store.query({}, &code, nullptr);
        QCOMPARE(code, 0);
        QCOMPARE(table.value("docs").toArray(), QJsonArray());
        QCOMPARE(table.value("plan").toObject(), QJsonObject());
    }

    // --- query ---------------------------------------------------------------

    void emptyParamsGiveTheTableOfDocuments()
    {
        int code = -1;
        // Filled beforehand to show the contrast with dump(): a successful query clears the error
        // text, while a successful dump leaves it as it was.
        QString error = "x";
        const QJsonObject table = ask({}, &code, &error);
        QCOMPARE(code, 0);
        QCOMPARE(error, QString());
        QCOMPARE(ids(table.value("docs").toArray()),
                 (QStringList{"quick", "guide", "drawing", "process", "reference", "examples", "prompts"}));
        QCOMPARE(table.value("plan").toObject(), guide().manifest().value("plan").toObject());
        QCOMPARE(table.value("appVersion").toString(), "4.4.9");
        QCOMPARE(table.value("rpcVersion").toInt(), 100);
        QCOMPARE(table.value("format").toInt(), 1);
        // The table stays a summary: no lang unless one was asked for, no doc key, which marks a
        // reply about a single document, and no byte offsets in its sections.
        QVERIFY(!table.contains("lang"));
        const QJsonObject quick = table.value("docs").toArray().first().toObject();
        QVERIFY(!quick.contains("doc"));
        QVERIFY(!quick.value("sections").toArray().first().toObject().contains("offset"));
    }

    void langPicksItsPlan()
    {
        const QJsonObject table = ask({{"lang", "py"}});
        QCOMPARE(table.value("lang").toString(), "python");
        // With a language, plan is that language's array; without one it is the object holding all
        // the plans. A lang made of blanks counts as not given.
        QCOMPARE(table.value("plan").toArray(),
                 guide().manifest().value("plan").toObject().value("python").toArray());
        QVERIFY(!ask({{"lang", "  "}}).contains("lang"));
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("error");
        // The language is checked even though "quick" doesn't need one. The message repeats the
        // name as the caller wrote it.
        QTest::newRow("unknown lang beside a valid doc")
            << QJsonObject{{"lang", "rust"}, {"doc", "quick"}}
            << "unknown lang: rust (supported: cpp, csharp, python)";
        // Document ids are matched exactly, in contrast to language names, where "PY" and "py" are
        // the same.
        QTest::newRow("doc in capitals") << QJsonObject{{"doc", "Quick"}} << "unknown doc: Quick";
        QTest::newRow("unknown section") << QJsonObject{{"doc", "guide"}, {"section", "99"}}
                                         << "unknown section: 99 (doc guide)";
    }

    void refusals()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, error);
        int code = -1;
        QString message;
        QVERIFY(ask(params, &code, &message).isEmpty());
        QCOMPARE(code, 4);
        QCOMPARE(message, error);
    }

    void guideAloneIsItsTableOfContents()
    {
        const QJsonObject toc = ask({{"doc", "guide"}});
        QCOMPARE(toc.value("doc").toString(), "guide");
        QCOMPARE(toc.value("sections").toArray().size(), 23);
        QVERIFY(!toc.contains("data"));
        QVERIFY(ask({{"doc", 5}}).contains("docs")); // a number reads as no doc
    }

    void pagesJoinToTheDocument()
    {
        const AiGuideProvider::Doc* d = guide().findDoc("guide");
        QVERIFY(d);
        // A document that fits in one page would pass the loop below without testing how pages
        // join.
        QVERIFY(d->content.size() > AiGuideProvider::kMaxPageBytes); // else one page proves little
        QByteArray joined;
        qint64 next = 0;
        int pages = 0;
        for (;;) {
            // The offset key is what turns the request into a page: the same document without it
            // gives the table of contents. Each round asks from where the last page ended.
            const QJsonObject page = ask({{"doc", "guide"}, {"offset", next}});
            QCOMPARE(page.value("offset").toInteger(), next);
            QCOMPARE(page.value("total").toInteger(), qint64(d->content.size()));
            QVERIFY(page.value("length").toInt() <= AiGuideProvider::kMaxPageBytes);
            const QByteArray data = page.value("data").toString().toUtf8();
            // The text is turned back into UTF-8 and counted. If a page had cut a character in
            // two, the replacement character would change the size or the joined bytes.
            QCOMPARE(qint64(data.size()), page.value("length").toInteger());
            // The digest in a page is that of the whole document, so a client can check it after
            // joining all pages but not against a single one.
            QCOMPARE(page.value("sha256").toString(), d->entry.value("sha256").toString());
            joined += data;
            next = page.value("next").toInteger();
            ++pages;
            if (next == page.value("total").toInteger())
                break;
            // Stops the loop if next doesn't advance; without it the test would hang instead of
            // failing.
            QVERIFY(pages < 100);
        }
        QVERIFY(pages >= 2);
        QCOMPARE(joined, d->content);
        QCOMPARE(sha256Hex(joined), d->entry.value("sha256").toString().toLatin1());
    }

    void pageLengthIsBounded_data()
    {
        QTest::addColumn<QJsonValue>("length");
        // 100000 is cut down to the largest page. Zero, a negative number, a fraction and a string
        // are handled as if no length had been given, and also yield a full page.
        QTest::newRow("100000") << QJsonValue(100000);
        QTest::newRow("0") << QJsonValue(0);
        QTest::newRow("-1") << QJsonValue(-1);
        QTest::newRow("fraction") << QJsonValue(2.5);
        QTest::newRow("string") << QJsonValue("10");
    }

    void pageLengthIsBounded()
    {
        QFETCH(QJsonValue, length);
        const QJsonObject page = ask({{"doc", "guide"}, {"length", length}});
        QCOMPARE(page.value("offset").toInt(), 0);
        // Not an exact comparison, because the page may end a few bytes before 32768 to keep its
        // last character whole.
        QVERIFY(page.value("length").toInt() > 32000);
        QVERIFY(page.value("length").toInt() <= 32768);
    }

    void pageOffsetIsClamped()
    {
        const qint64 total = guide().findDoc("quick")->content.size();
        // An offset past the end is moved to the end and gives an empty page with next equal to
        // the total, so a client that reads until next reaches the total still stops.
        const QJsonObject past = ask({{"doc", "quick"}, {"offset", 10000000}});
        QCOMPARE(past.value("offset").toInteger(), total);
        QCOMPARE(past.value("length").toInt(), 0);
        QCOMPARE(past.value("next").toInteger(), total);
        QCOMPARE(past.value("data").toString(), QString());
        // A negative offset and a string both read as 0. The string "7" is not parsed as a number.
        QCOMPARE(ask({{"doc", "quick"}, {"offset", -5}, {"length", 10}}).value("offset").toInt(), 0);
        QCOMPARE(ask({{"doc", "quick"}, {"offset", "7"}, {"length", 10}}).value("offset").toInt(), 0);
    }

    void pageEndsOnACharacterBoundary()
    {
        const QByteArray content = guide().findDoc("quick")->content;
        qsizetype lead = -1;
        for (qsizetype i = 0; i < content.size(); ++i) {
            // Finds the first byte of a three-byte UTF-8 character, which has the form 1110xxxx:
            // 0xE6 & 0xF0 is 0xE0. ASCII bytes give at most 0x70 and continuation bytes 0x80 to
            // 0xB0, so neither matches.
            if ((static_cast<unsigned char>(content[i]) & 0xF0) == 0xE0) {
                lead = i;
                break;
            }
        }
        QVERIFY(lead >= 0); // the guide holds three-byte characters
        // A page that would end inside the character stops before it ...
        const QJsonObject cut = ask({{"doc", "quick"}, {"offset", 0}, {"length", int(lead + 2)}});
        // With the character at byte 40 the request asks for 42 bytes, which would take two of its
        // three. The page ends at 40 instead.
        QCOMPARE(cut.value("length").toInteger(), qint64(lead));
        // ... unless the page is shorter than the character: then it keeps its size.
        const QJsonObject tiny = ask({{"doc", "quick"}, {"offset", int(lead)}, {"length", 1}});
        // Stepping back here would give a page of 0 bytes, and a client following next would ask
        // for the same offset forever. The lone lead byte can't be decoded and arrives as U+FFFD.
        QCOMPARE(tiny.value("length").toInt(), 1);
        QCOMPARE(tiny.value("next").toInteger(), qint64(lead + 1));
        QCOMPARE(tiny.value("data").toString(), QString(QChar(0xFFFD)));
    }

    void ifSha256MatchesBeforeAnythingElse_data()
    {
        QTest::addColumn<QString>("extraKey");
        QTest::newRow("alone") << "";
        QTest::newRow("with section") << "section";
        QTest::newRow("with offset") << "offset";
    }

    void ifSha256MatchesBeforeAnythingElse()
    {
        QFETCH(QString, extraKey);
        const QString digest = guide().findDoc("guide")->entry.value("sha256").toString();
        QJsonObject params{{"doc", "guide"}, {"ifSha256", digest}};
        if (!extraKey.isEmpty())
            params.insert(extraKey, extraKey == "section" ? QJsonValue("11") : QJsonValue(0));
        const QJsonObject reply = ask(params);
        // The whole object is compared: a matching digest gives these three fields and nothing
        // else, although section or offset would otherwise select text to send.
        QCOMPARE(reply, (QJsonObject{{"doc", "guide"}, {"notModified", true}, {"sha256", digest}}));

        // A digest that doesn't match is no error; the request is then answered as if it weren't
        // there.
        params.insert("ifSha256", "0123");
        QVERIFY(!ask(params).contains("notModified"));
    }

    void sectionReply()
    {
        const AiGuideProvider::Doc* d = guide().findDoc("guide");
        QJsonObject entry;
        for (const QJsonObject& s : d->sections)
            if (s.value("id").toString() == "11")
                entry = s;
        // The offset beside the section has no effect: the reply is the complete section and not a
        // page of the document.
        const QJsonObject reply = ask({{"doc", "guide"}, {"section", "11"}, {"offset", 0}});
        QCOMPARE(reply.value("section").toString(), "11");
        QCOMPARE(reply.value("title"), entry.value("title"));
        QCOMPARE(reply.value("sha256"), entry.value("sha256"));
        const QByteArray data = reply.value("data").toString().toUtf8();
        // The manifest's offset and bytes count bytes of the UTF-8 document, so the cut is made on
        // the byte array. On a QString it would slip after the first multi-byte character.
        QCOMPARE(data, d->content.mid(entry.value("offset").toInt(), entry.value("bytes").toInt()));
        QCOMPARE(reply.value("bytes").toInt(), data.size());
    }

    void examplesByLanguage()
    {
        const QJsonObject cs = ask({{"doc", "examples"}, {"lang", "cs"}});
        QCOMPARE(cs.value("lang").toString(), "csharp");
        const QStringList sections = ids(cs.value("sections").toArray());
        QCOMPARE(sections.first(), "cs-min");
        QVERIFY(!sections.contains("py-min"));
        // The digest belongs to the whole examples document although data holds just the C#
        // sections, so hashing data won't reproduce it. The bytes field does describe data.
        QCOMPARE(cs.value("sha256"), guide().findDoc("examples")->entry.value("sha256"));
        QCOMPARE(cs.value("bytes").toInt(), cs.value("data").toString().toUtf8().size());

        QVERIFY(ask({{"doc", "examples"}}).contains("sections")); // contents without a language
        QVERIFY(!ask({{"doc", "examples"}}).contains("data"));
        QCOMPARE(ask({{"doc", "examples"}, {"section", "py-min"}}).value("section").toString(), "py-min");
    }

    void shortDocumentsComeWhole()
    {
        // The language is valid but has no bearing on this document, so the full text comes back
        // and lang is not echoed.
        const QJsonObject quick = ask({{"doc", "quick"}, {"lang", "c#"}});
        QCOMPARE(quick.value("data").toString().toUtf8(), guide().findDoc("quick")->content);
        QCOMPARE(quick.value("bytes").toInt(), guide().findDoc("quick")->content.size());
        QVERIFY(!quick.contains("lang"));
    }

    void noExampleForALanguageWithoutSections()
    {
        QTemporaryDir dir;
        const QByteArray manifest = R"({"docs": [{"id": "examples", "file": "ai_guide/e.md",
            "sections": [{"id": "c", "lang": "cpp", "offset": 4, "bytes": 6}]}]})";
        // "# E\n" is 4 bytes and "## c\n\n" is 6, which matches the offset 4 and size 6 in the
        // manifest. Change the text and these numbers together.
        const AiGuideProvider store(makeFixture(dir, manifest, {{"ai_guide/e.md", "# E\n## c\n\n"}}));
        int code = 0;
        QString error;
        QVERIFY(store.query({{"doc", "examples"}, {"lang", "py"}}, &code, &error).isEmpty());
        QCOMPARE(code, 4);
        // Python is a known language, so the message differs from that for "rust". The C++ request
        // after it shows that the same store does serve the section it has.
        QCOMPARE(error, "no example for lang: python");
        QCOMPARE(store.query({{"doc", "examples"}, {"lang", "cpp"}}, &code, &error)
                     .value("data").toString(), "## c\n\n");
    }

    // --- export ----------------------------------------------------------------

    void dumpWritesTheMainFilesInOrder_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("files");
        // The order is that of the returned list: the manifest, the general bundle, then the
        // languages alphabetically. Naming a language leaves out the general bundle as well as the
        // other languages.
        QTest::newRow("all") << "" << QStringList{"tarvex_ai_guide.manifest.json", "tarvex_ai_guide.md",
                                                  "tarvex_ai_guide.cpp.md", "tarvex_ai_guide.csharp.md",
                                                  "tarvex_ai_guide.python.md"};
        QTest::newRow("blanks") << "  " << QStringList{"tarvex_ai_guide.manifest.json", "tarvex_ai_guide.md",
                                                       "tarvex_ai_guide.cpp.md", "tarvex_ai_guide.csharp.md",
                                                       "tarvex_ai_guide.python.md"};
        QTest::newRow("py") << "py" << QStringList{"tarvex_ai_guide.manifest.json", "tarvex_ai_guide.python.md"};
    }

    void dumpWritesTheMainFilesInOrder()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        const QString folder = dir.filePath("a/b/out"); // missing parents are made
        QString error = "x";
        const QStringList written = guide().dump(folder, lang, false, &error);
        QCOMPARE(error, QString("x"));
        QCOMPARE(fileNames(written), files);
        QCOMPARE(written.first(), QDir(folder).filePath(files.first()));
        QStringList sorted = files;
        sorted.sort();
        // The returned list could hide an extra file, so the folder itself is listed. entryList()
        // sorts by name, hence the sorted copy.
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), sorted);
        QVERIFY(!QDir(folder).exists("ai_guide"));

        const QJsonObject exported = QJsonDocument::fromJson(
            TestFiles::readFile(written.first())).object();
        // Compared as parsed JSON, so the layout and key order of the exported file are free to
        // differ.
        QCOMPARE(exported, guide().manifest());
    }

    void bundleLayout()
    {
        QTemporaryDir dir;
        const QStringList written = guide().dump(dir.path(), "PY", false, nullptr);
        QCOMPARE(written.size(), 2);
        const QByteArray bundle = TestFiles::readFile(written.last());
        QVERIFY(bundle.startsWith("# TARVEX AI 文档包（app 4.4.9 / rpc 100）\n\n> "));

        // Documents in reading order, each behind a rule and its marker.
        const AiGuideProvider::Doc* examples = guide().findDoc("examples");
        qsizetype pos = 0;
        // The bundle's own reading order, which differs from the manifest: guide comes after
        // examples here, but second there.
        for (const char* id : {"quick", "drawing", "process", "examples", "guide", "reference", "prompts"}) {
            const AiGuideProvider::Doc* d = guide().findDoc(id);
            const QByteArray marker = "\n\n---\n\n<!-- doc: " + QByteArray(id) + " sha256: "
                + d->entry.value("sha256").toString().toLatin1() + " -->\n\n";
            const qsizetype at = bundle.indexOf(marker, pos);
            // The first marker follows the heading, whose length isn't fixed, so it just has to be
            // found. Each later one must start exactly where the previous text ended, which rules
            // out stray bytes between documents.
            if (pos == 0)
                QVERIFY2(at > 0, id);
            else
                QCOMPARE(at, pos);
            // Only examples is narrowed to the language. Its marker still carries the digest of
            // the full document.
            const QByteArray body = d == examples ? guide().langSections(*d, "python") : d->content;
            QCOMPARE(bundle.mid(at + marker.size(), body.size()), body);
            pos = at + marker.size() + body.size();
        }
        QCOMPARE(pos, bundle.size());

        // Without a language the examples block is the whole document.
        QTemporaryDir all;
        const QStringList allFiles = guide().dump(all.path(), {}, false, nullptr);
        // The rule after the text belongs to the next document, guide, and proves that the block
        // isn't followed by anything else of its own.
        QVERIFY(TestFiles::readFile(allFiles.at(1)).contains("\n\n" + examples->content + "\n\n---\n\n"));
    }

    void dumpRefusesAnUnknownLanguage()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        QString error;
        QVERIFY(guide().dump(folder, "rust", true, &error).isEmpty());
        QCOMPARE(error, "unknown lang: rust");
        // The language is checked before the folder is made, so a refused export leaves no trace
        // on disk.
        QVERIFY(!QDir(folder).exists());
    }

    void splitWritesEveryDocument()
    {
        QTemporaryDir dir;
        QString error;
        const QStringList written = guide().dump(dir.path(), {}, true, &error);
        QCOMPARE(error, QString());
        // Five main files plus one for each of the seven documents. mid(5) below relies on the
        // main files coming first.
        QCOMPARE(written.size(), 12);
        QStringList expected;
        for (const QJsonValue& v : guide().manifest().value("docs").toArray())
            expected << v.toObject().value("id").toString() + ".md";
        QCOMPARE(fileNames(written.mid(5)), expected); // manifest order
        for (const QString& path : written.mid(5)) {
            QCOMPARE(QFileInfo(path).dir().dirName(), "ai_guide");
            QCOMPARE(TestFiles::readFile(path), guide().findDoc(QFileInfo(path).baseName())->content);
        }
        // A second run replaces every file.
        QCOMPARE(guide().dump(dir.path(), {}, true, &error), written);
    }

    void splitFailuresAreReported_data()
    {
        QTest::addColumn<QString>("blocked"); // made a directory or a file to block a write
        QTest::addColumn<bool>("asDirectory");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        // Each count follows from the writing order, as the export stops at the first failure. All
        // five main files precede the ai_guide folder; guide is the second document, so quick
        // makes it 5 + 1 = 6; the general bundle is the second main file, so just the manifest was
        // written.
        QTest::newRow("ai_guide is a file") << "ai_guide" << false << "cannot create dir: %1" << 5;
        QTest::newRow("a document is a folder") << "ai_guide/guide.md" << true << "cannot write: %1" << 6;
        QTest::newRow("a bundle is a folder") << "tarvex_ai_guide.md" << true << "cannot write: %1" << 1;
    }

    void splitFailuresAreReported()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, asDirectory);
        QFETCH(QString, error);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(blocked);
        if (asDirectory)
            QVERIFY(QDir().mkpath(path));
        else
            TestFiles::writeFile(path, "keep");
        QString message;
        const QStringList written = guide().dump(dir.path(), {}, true, &message);
        QCOMPARE(message, error.arg(path));
        QCOMPARE(written.size(), count);
        for (const QString& p : written)
            QVERIFY(QFileInfo(p).isFile()); // what was written stays
        // The obstacle must survive: the export may not delete or overwrite a file to make room
        // for its folder.
        if (!asDirectory)
            QCOMPARE(TestFiles::readFile(path), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(TestAiGuideProvider)
#include "tst_aiguideprovider.moc"
