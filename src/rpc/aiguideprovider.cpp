/*
 * Serves a set of documents described by a JSON manifest, to RPC clients through query() and as
 * exported files through dump(). The constructor loads the manifest and each listed document into
 * memory; afterwards both methods only read that state, and both refuse to work if loading failed.
 * Sections are not stored as text: the manifest gives byte offsets and sizes, and the slices are
 * cut from the document's UTF-8 bytes on request. Language names pass through normalizeLang()
 * first, so the rest of the code compares canonical names only.
 */
#include "rpc/aiguideprovider.h"

#include "rpc/rpcparams.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>

namespace {

// Relative on purpose: load() joins it to the provider's root, and resourcePath() puts the
// resource prefix before it for messages.
const QString kManifestFile = QStringLiteral("ai_guide/manifest.json");

// The documents a client sees in the table of documents, in its order.
const QStringList& tableOrder()
{
    // query() looks up each id and skips those the manifest lacks. A document loaded under an id
    // not listed here stays out of the table but can still be requested by name.
    static const QStringList ids = {
        QStringLiteral("quick"), QStringLiteral("guide"), QStringLiteral("drawing"),
        QStringLiteral("process"), QStringLiteral("reference"), QStringLiteral("examples"),
        QStringLiteral("prompts"),
    };
    return ids;
}

// The documents of an exported bundle, in reading order.
const QStringList& bundleOrder()
{
    static const QStringList ids = {
        QStringLiteral("quick"), QStringLiteral("drawing"), QStringLiteral("process"),
        QStringLiteral("examples"), QStringLiteral("guide"), QStringLiteral("reference"),
        QStringLiteral("prompts"),
    };
    return ids;
}

// The names normalizeLang() can return. dump() writes one bundle for each, so a language added in
// one place has to be added in the other too.
const QStringList& canonicalLangs()
{
    static const QStringList langs = {
        QStringLiteral("cpp"), QStringLiteral("csharp"), QStringLiteral("python"),
    };
    return langs;
}

// Offsets and sizes from a manifest entry; non-numbers count as 0. Values far
// beyond any document are cut so that the conversion stays defined.
qint64 intValue(const QJsonObject& entry, const QString& key)
{
    // A missing key gives an undefined value, which is no number either, so a section without a
    // size becomes an empty slice. Fractions are cut towards zero: 12.9 gives 12.
    const QJsonValue v = entry.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return 0;
    return static_cast<qint64>(qBound(-1e15, v.toDouble(), 1e15));
}

// The bytes of content from offset for length bytes, clipped to the content.
QByteArray clippedSlice(const QByteArray& content, qint64 offset, qint64 length)
{
    // A negative offset gives nothing rather than being moved to 0, since the bytes found there
    // would belong to another section.
    if (offset < 0 || length <= 0 || offset >= content.size())
        return {};
    // Comparing with what is left avoids adding offset and length, which could overflow. With 10
    // bytes of content, offset 8 and length 5, two bytes remain and n is 2.
    const qint64 n = qMin(length, qint64(content.size()) - offset);
    return content.mid(offset, n);
}

QString sha256Of(const QJsonObject& entry)
{
    return entry.value(QStringLiteral("sha256")).toString();
}

// Reports for query(), whose callers get a numeric code with the text. Either pointer may be null
// when the caller does not want that part.
void fail(int* errorCode, QString* error, int code, const QString& message)
{
    if (errorCode)
        *errorCode = code;
    if (error)
        *error = message;
}

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Atomic write: an existing file is replaced only by a complete new one.
bool writeAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    // QSaveFile writes to a temporary file and renames it over path in commit(). Leaving this
    // function before a successful commit keeps the earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write: %1").arg(path));
        return false;
    }
    // A short write counts as a failure too; cancelling makes sure that the truncated data can
    // never be committed.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        setError(error, QStringLiteral("cannot write: %1").arg(path));
        return false;
    }
    if (!file.commit()) {
        setError(error, QStringLiteral("cannot commit: %1").arg(path));
        return false;
    }
    return true;
}

bool ensureDir(const QString& path)
{
    return QDir(path).exists() || QDir().mkpath(path);
}

} // namespace

// Built on the first call and kept for the rest of the process, reading from Qt's resource system.
// A failed load is kept as well: later calls return the same unloaded provider, and query() and
// dump() report its error.
const AiGuideProvider& AiGuideProvider::instance()
{
    static const AiGuideProvider store(QStringLiteral(":/"));
    return store;
}

AiGuideProvider::AiGuideProvider(const QString& root)
    : m_root(root)
{
    // A constructor has no return value to report with, so the outcome is kept in m_loaded and the
    // reason in m_loadError. load() reads m_root, which the initializer list has already set.
    m_loaded = load();
}

// Stops at the first entry that is incomplete or whose file cannot be opened. Documents read
// before that point stay in m_docs, which is why users of the provider must check m_loaded before
// looking anything up. A manifest without a "docs" array loads successfully with no documents.
bool AiGuideProvider::load()
{
    QFile manifestFile(QDir(m_root).filePath(kManifestFile));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        m_loadError = QStringLiteral("missing resource: %1").arg(resourcePath(kManifestFile));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(manifestFile.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject()) {
        m_loadError = QStringLiteral("bad manifest: %1").arg(parseError.errorString());
        return false;
    }
    m_manifest = json.object();

    const QJsonArray docs = m_manifest.value(QStringLiteral("docs")).toArray();
    for (const QJsonValue& element : docs) {
        const QJsonObject entry = element.toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        const QString file = entry.value(QStringLiteral("file")).toString();
        if (id.isEmpty() || file.isEmpty()) {
            m_loadError = QStringLiteral("manifest doc entry missing id/file");
            return false;
        }
        QFile docFile(QDir(m_root).filePath(file));
        if (!docFile.open(QIODevice::ReadOnly)) {
            m_loadError = QStringLiteral("missing resource: %1").arg(resourcePath(file));
            return false;
        }
        Doc doc;
        doc.entry = entry;
        // Kept as raw bytes, not as QString, because the section offsets and the paging in query()
        // count UTF-8 bytes, not characters.
        doc.content = docFile.readAll();
        for (const QJsonValue& s : entry.value(QStringLiteral("sections")).toArray())
            doc.sections.append(s.toObject());
        // A repeated id keeps its first place in m_order while the later entry replaces the
        // content, so the split export writes each id once.
        if (!m_docs.contains(id))
            m_order.append(id);
        m_docs.insert(id, doc);
    }
    return true;
}

// The pointer leads into m_docs and holds only while that container is unchanged. load() fills it
// during construction, and the const methods that use the pointer do not modify it.
const AiGuideProvider::Doc* AiGuideProvider::findDoc(const QString& id) const
{
    const auto it = m_docs.constFind(id);
    return it == m_docs.constEnd() ? nullptr : &it.value();
}

// Trims and ignores case, so " C++ " gives "cpp" and "PY" gives "python". The result is empty for
// blank and for unknown input alike; a caller that treats blank as "no language" has to test the
// raw text itself, as query() and dump() do.
QString AiGuideProvider::normalizeLang(const QString& lang)
{
    const QString l = lang.trimmed().toLower();
    if (l == QLatin1String("cpp") || l == QLatin1String("c++") || l == QLatin1String("cxx"))
        return QStringLiteral("cpp");
    if (l == QLatin1String("csharp") || l == QLatin1String("c#") || l == QLatin1String("cs"))
        return QStringLiteral("csharp");
    if (l == QLatin1String("python") || l == QLatin1String("py"))
        return QStringLiteral("python");
    return {};
}

QString AiGuideProvider::resourcePath(const QString& file)
{
    return QStringLiteral(":/") + file;
}

QJsonObject AiGuideProvider::toc(const Doc& doc) const
{
    QJsonObject result;
    result.insert(QStringLiteral("doc"), doc.entry.value(QStringLiteral("id")));
    // Keys the entry lacks are left out of the answer instead of being sent as null.
    for (const char* key : {"title", "bytes", "sha256", "langs"}) {
        const QString k = QString::fromLatin1(key);
        if (doc.entry.contains(k))
            result.insert(k, doc.entry.value(k));
    }
    QJsonArray sections;
    for (const QJsonObject& s : doc.sections) {
        QJsonObject item;
        // Offsets are not passed on: a client asks for a section by its id, and query() finds the
        // bytes.
        for (const char* key : {"id", "title", "bytes", "lang"}) {
            const QString k = QString::fromLatin1(key);
            if (s.contains(k))
                item.insert(k, s.value(k));
        }
        sections.append(item);
    }
    result.insert(QStringLiteral("sections"), sections);
    return result;
}

// The same data as toc(), but with the id under "id" instead of "doc", the form used for entries
// in the table of documents.
QJsonObject AiGuideProvider::compactDoc(const Doc& doc) const
{
    QJsonObject result = toc(doc);
    result.remove(QStringLiteral("doc"));
    result.insert(QStringLiteral("id"), doc.entry.value(QStringLiteral("id")));
    return result;
}

// Joins, in manifest order, the sections marked with lang and those marked "neutral", which belong
// to every language. For "python", sections marked python, cpp and neutral yield the first and the
// third. With a non-empty lang, a section that has no "lang" is skipped. out may be null when only
// the text is wanted, as in dump().
QByteArray AiGuideProvider::langSections(const Doc& doc, const QString& lang, QJsonArray* out) const
{
    QByteArray joined;
    for (const QJsonObject& s : doc.sections) {
        const QString sectionLang = s.value(QStringLiteral("lang")).toString();
        if (sectionLang != lang && sectionLang != QLatin1String("neutral"))
            continue;
        joined += clippedSlice(doc.content, intValue(s, QStringLiteral("offset")),
                               intValue(s, QStringLiteral("bytes")));
        if (out) {
            QJsonObject item;
            for (const char* key : {"id", "title", "bytes"}) {
                const QString k = QString::fromLatin1(key);
                if (s.contains(k))
                    item.insert(k, s.value(k));
            }
            out->append(item);
        }
    }
    return joined;
}

// The checks run from the most general to the most specific, and the first that applies decides
// the answer: table of documents, unchanged document, section, page, examples for one language,
// whole document, table of contents. A request with both "section" and "offset" therefore gets the
// section. Failures return an empty object with code 9 when nothing was loaded and 4 for an
// unknown or unmatched parameter; success leaves the code at 0.
QJsonObject AiGuideProvider::query(const QJsonObject& params, int* errorCode, QString* error) const
{
    if (errorCode)
        *errorCode = 0;
    if (error)
        error->clear();

    if (!m_loaded) {
        fail(errorCode, error, 9, QStringLiteral("ai guide unavailable: %1").arg(m_loadError));
        return {};
    }

    const QString langParam = RpcParams::string(params, QStringLiteral("lang"));
    const QString lang = normalizeLang(langParam);
    // Checked before the document is chosen, so a misspelt language fails even for a document that
    // has no language variants.
    if (!langParam.trimmed().isEmpty() && lang.isEmpty()) {
        fail(errorCode, error, 4,
             QStringLiteral("unknown lang: %1 (supported: cpp, csharp, python)").arg(langParam));
        return {};
    }

    const QString docId = RpcParams::string(params, QStringLiteral("doc"));
    if (docId.isEmpty()) {
        QJsonObject result;
        for (const char* key : {"format", "appVersion", "rpcVersion", "generatedAt", "langs"}) {
            const QString k = QString::fromLatin1(key);
            if (m_manifest.contains(k))
                result.insert(k, m_manifest.value(k));
        }
        QJsonArray docs;
        for (const QString& id : tableOrder()) {
            if (const Doc* d = findDoc(id))
                docs.append(compactDoc(*d));
        }
        result.insert(QStringLiteral("docs"), docs);
        const QJsonObject plan = m_manifest.value(QStringLiteral("plan")).toObject();
        // "plan" changes its form with the request: without a language it is the manifest's whole
        // object keyed by language, with one it is that language's value alone, or absent if there
        // is none.
        if (lang.isEmpty()) {
            result.insert(QStringLiteral("plan"), plan);
        } else {
            result.insert(QStringLiteral("lang"), lang);
            if (plan.contains(lang))
                result.insert(QStringLiteral("plan"), plan.value(lang));
        }
        return result;
    }

    const Doc* doc = findDoc(docId);
    if (!doc) {
        fail(errorCode, error, 4, QStringLiteral("unknown doc: %1").arg(docId));
        return {};
    }
    // Taken from the manifest, not computed from the content. Pages and language extracts carry
    // this digest of the whole document too, so a client can send it back as ifSha256 whichever
    // part it holds.
    const QString digest = sha256Of(doc->entry);

    const QString ifSha = RpcParams::string(params, QStringLiteral("ifSha256"));
    // The test for an empty value matters: without it, a request lacking ifSha256 would match a
    // document whose manifest entry has no digest. Standing before the section and page branches,
    // the check spares those transfers as well.
    if (!ifSha.isEmpty() && ifSha == digest) {
        QJsonObject result;
        result.insert(QStringLiteral("doc"), docId);
        result.insert(QStringLiteral("notModified"), true);
        result.insert(QStringLiteral("sha256"), ifSha);
        return result;
    }

    const QString sectionId = RpcParams::string(params, QStringLiteral("section"));
    if (!sectionId.isEmpty()) {
        for (const QJsonObject& s : doc->sections) {
            if (s.value(QStringLiteral("id")).toString() != sectionId)
                continue;
            const QByteArray data = clippedSlice(doc->content, intValue(s, QStringLiteral("offset")),
                                                 intValue(s, QStringLiteral("bytes")));
            QJsonObject result;
            result.insert(QStringLiteral("doc"), docId);
            result.insert(QStringLiteral("section"), sectionId);
            if (s.contains(QStringLiteral("title")))
                result.insert(QStringLiteral("title"), s.value(QStringLiteral("title")));
            // The size actually cut out, which is smaller than the manifest's figure if the
            // section reaches past the end of the content.
            result.insert(QStringLiteral("bytes"), qint64(data.size()));
            result.insert(QStringLiteral("data"), QString::fromUtf8(data));
            if (s.contains(QStringLiteral("sha256")))
                result.insert(QStringLiteral("sha256"), s.value(QStringLiteral("sha256")));
            return result;
        }
        fail(errorCode, error, 4,
             QStringLiteral("unknown section: %1 (doc %2)").arg(sectionId, docId));
        return {};
    }

    // Either parameter alone selects paging: a missing offset starts at 0, a missing length asks
    // for the largest page.
    if (params.contains(QStringLiteral("offset")) || params.contains(QStringLiteral("length"))) {
        const qsizetype total = doc->content.size();
        qsizetype offset = RpcParams::integer(params, QStringLiteral("offset"), 0);
        // An offset past the end becomes total, which gives an empty page whose "next" equals
        // "total" instead of an error.
        offset = qBound<qsizetype>(0, offset, total);
        int size = RpcParams::integer(params, QStringLiteral("length"), kMaxPageBytes);
        if (size <= 0 || size > kMaxPageBytes)
            size = kMaxPageBytes;
        qsizetype end = offset + size;
        if (end < total) {
            // End the page before a character that it would cut; a page that is
            // one partial character keeps its size so that "next" moves on.
            qsizetype probe = end;
            const auto continuation = [&](qsizetype i) {
                return (static_cast<unsigned char>(doc->content.at(i)) & 0xC0) == 0x80;
            };
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character
            // fills bytes 2 to 4 and the page is to cover 0 to 3, probe steps from 4 back to 2,
            // and the page ends before the character. The next page then starts with it whole. The
            // lower limit keeps at least one byte in the page.
            while (probe > offset + 1 && continuation(probe))
                --probe;
            if (!continuation(probe))
                end = probe;
        } else {
            end = total;
        }
        const QByteArray data = doc->content.mid(offset, end - offset);
        QJsonObject result;
        result.insert(QStringLiteral("doc"), docId);
        result.insert(QStringLiteral("offset"), qint64(offset));
        result.insert(QStringLiteral("length"), qint64(data.size()));
        result.insert(QStringLiteral("total"), qint64(total));
        // The offset for the following request. It follows the bytes really sent, not the length
        // asked for, since the page may have been shortened; the document is complete once it
        // equals "total".
        result.insert(QStringLiteral("next"), qint64(offset + data.size()));
        result.insert(QStringLiteral("data"), QString::fromUtf8(data));
        result.insert(QStringLiteral("sha256"), digest);
        return result;
    }

    // Only this document is filtered by language here. Without a language it falls through to the
    // table of contents below.
    if (docId == QLatin1String("examples") && !lang.isEmpty()) {
        QJsonArray sections;
        const QByteArray data = langSections(*doc, lang, &sections);
        // Reached when the document has neither sections for this language nor neutral ones, or
        // when their slices are all empty.
        if (data.isEmpty()) {
            fail(errorCode, error, 4, QStringLiteral("no example for lang: %1").arg(lang));
            return {};
        }
        QJsonObject result;
        result.insert(QStringLiteral("doc"), docId);
        result.insert(QStringLiteral("lang"), lang);
        result.insert(QStringLiteral("bytes"), qint64(data.size()));
        result.insert(QStringLiteral("data"), QString::fromUtf8(data));
        result.insert(QStringLiteral("sections"), sections);
        result.insert(QStringLiteral("sha256"), digest);
        return result;
    }

    static const QStringList wholeDocs = {
        QStringLiteral("quick"), QStringLiteral("prompts"), QStringLiteral("reference"),
        QStringLiteral("drawing"), QStringLiteral("process"),
    };
    // A document outside this list, such as "guide", is answered with its table of contents; its
    // text is then fetched by section or by page.
    if (wholeDocs.contains(docId)) {
        QJsonObject result;
        result.insert(QStringLiteral("doc"), docId);
        result.insert(QStringLiteral("bytes"), qint64(doc->content.size()));
        result.insert(QStringLiteral("data"), QString::fromUtf8(doc->content));
        result.insert(QStringLiteral("sha256"), digest);
        return result;
    }
    // The large documents go out as a table of contents unless a part is asked for.
    return toc(*doc);
}

// Writes the manifest, then the bundles, then the separate documents if split is set, and stops at
// the first failure. The returned list names the files completed until then, so a non-empty list
// does not mean success. error is set on failure but not cleared at the start; a caller that
// judges by it must pass an empty string.
QStringList AiGuideProvider::dump(const QString& folder, const QString& language, bool split,
                                  QString* error) const
{
    QStringList written;
    if (!m_loaded) {
        setError(error, QStringLiteral("ai guide unavailable: %1").arg(m_loadError));
        return written;
    }
    QString lang;
    // A blank language asks for all bundles, while an unknown one is an error, so the raw text is
    // tested before the normalized name.
    if (!language.trimmed().isEmpty()) {
        lang = normalizeLang(language);
        if (lang.isEmpty()) {
            setError(error, QStringLiteral("unknown lang: %1").arg(language));
            return written;
        }
    }
    if (!ensureDir(folder)) {
        setError(error, QStringLiteral("cannot create dir: %1").arg(folder));
        return written;
    }
    const QDir dir(folder);
    const QString appVersion = m_manifest.value(QStringLiteral("appVersion")).toString();
    const int rpcVersion = m_manifest.value(QStringLiteral("rpcVersion")).toInt(0);

    // Builds one bundle in memory: a heading, then each available document after a separator and a
    // comment with its id and digest. An empty bundleLang keeps the examples of every language;
    // otherwise only the examples are filtered, and the digest still refers to the unfiltered
    // document.
    const auto bundle = [&](const QString& bundleLang) {
        QByteArray out = QStringLiteral("# TARVEX AI 文档包（app %1 / rpc %2）\n\n")
                             .arg(appVersion, QString::number(rpcVersion))
                             .toUtf8();
        out += QStringLiteral("> 本文件由程序的 --dump-ai-guide 导出生成，与所安装的版本一致。"
                              "请先读 quick；绘图任务读 drawing，工艺任务读 process；"
                              "需要时再查 guide 与 reference。\n\n")
                   .toUtf8();
        for (const QString& id : bundleOrder()) {
            const Doc* doc = findDoc(id);
            if (!doc)
                continue;
            out += "\n\n---\n\n";
            out += QStringLiteral("<!-- doc: %1 sha256: %2 -->\n\n").arg(id, sha256Of(doc->entry)).toUtf8();
            if (id == QLatin1String("examples") && !bundleLang.isEmpty())
                out += langSections(*doc, bundleLang);
            else
                out += doc->content;
        }
        return out;
    };
    const auto write = [&](const QDir& where, const QString& name, const QByteArray& bytes) {
        const QString path = where.filePath(name);
        if (!writeAtomic(path, bytes, error))
            return false;
        // Added only after the commit succeeded, so the list never names a file that was not fully
        // written.
        written.append(path);
        return true;
    };

    // Serialized again from the parsed object, so layout and key order may differ from the
    // manifest that was loaded, while the values stay the same.
    const QByteArray manifestJson = QJsonDocument(m_manifest).toJson(QJsonDocument::Indented);
    if (!write(dir, QStringLiteral("tarvex_ai_guide.manifest.json"), manifestJson))
        return written;
    // Without a language the export holds the manifest, one bundle with everything and one for
    // each canonical language, five files in all. With "py" it holds two: the manifest and the
    // python bundle.
    if (lang.isEmpty()) {
        if (!write(dir, QStringLiteral("tarvex_ai_guide.md"), bundle(QString())))
            return written;
        for (const QString& l : canonicalLangs()) {
            if (!write(dir, QStringLiteral("tarvex_ai_guide.%1.md").arg(l), bundle(l)))
                return written;
        }
    } else if (!write(dir, QStringLiteral("tarvex_ai_guide.%1.md").arg(lang), bundle(lang))) {
        return written;
    }

    if (split) {
        // A split that silently lost files would look like success to a script,
        // so its failures end the export like those of the main files.
        const QString subPath = dir.filePath(QStringLiteral("ai_guide"));
        if (!ensureDir(subPath)) {
            setError(error, QStringLiteral("cannot create dir: %1").arg(subPath));
            return written;
        }
        const QDir sub(subPath);
        // Goes through m_order, not bundleOrder(), so each loaded document is written, including
        // those the bundles leave out. The content is unfiltered even when a language was given.
        for (const QString& id : m_order) {
            if (!write(sub, id + QStringLiteral(".md"), m_docs.value(id).content))
                return written;
        }
    }
    return written;
}
