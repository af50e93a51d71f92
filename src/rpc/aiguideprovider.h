#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The embedded programming guide for RPC clients: a JSON manifest and a set of
// UTF-8 markdown documents compiled in under ":/ai_guide/". Loaded once, kept
// unchanged, served to the RPC method "aiRpcProgGuide" (query) and to the
// command-line export (dump).
class AiGuideProvider
{
public:
    // One loaded document. Copies share their data.
    struct Doc
    {
        QJsonObject entry;          // the manifest's "docs" entry, unchanged
        QByteArray content;         // the resource's bytes as read
        QList<QJsonObject> sections; // the entry's "sections", in order
    };

    // The process-wide store over the compiled-in resources, loaded on first use.
    static const AiGuideProvider& instance();

    // A store over another root ("manifest.json" under "ai_guide/", documents at
    // their "file" below the root). The application uses ":/"; tests point it at
    // fixture folders. Messages always name the compiled-in resource paths.
    explicit AiGuideProvider(const QString& root);

    bool isLoaded() const { return m_loaded; }
    QString loadError() const { return m_loadError; }
    QJsonObject manifest() const { return m_manifest; }

    const Doc* findDoc(const QString& id) const;
    static QString normalizeLang(const QString& lang);
    static QString resourcePath(const QString& file);
    QJsonObject toc(const Doc& doc) const;
    QJsonObject compactDoc(const Doc& doc) const;
    QByteArray langSections(const Doc& doc, const QString& lang, QJsonArray* out = nullptr) const;

    // The "aiRpcProgGuide" method: errorCode 0 and error empty on success,
    // else 4 or 9 with the message and an empty result.
    QJsonObject query(const QJsonObject& params, int* errorCode, QString* error) const;

    // Writes the manifest, the bundles and (with split) one file per document
    // into folder; returns every path written, in order. A non-empty error
    // means the export failed, even when some files were written.
    QStringList dump(const QString& folder, const QString& language, bool split,
                     QString* error) const;

    // Page size limit of query's page reply, in bytes.
    static constexpr int kMaxPageBytes = 32768;

private:
    bool load();

    QHash<QString, Doc> m_docs;
    QJsonObject m_manifest;
    bool m_loaded = false;
    QString m_loadError;

    QString m_root;
    QStringList m_order; // document ids in manifest order, each once
};
