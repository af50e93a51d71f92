/*
 * Builds raw ".nuv" bytes and logs a document's signals, so tests can compare exact file contents
 * and exact signal order. The byte helpers stack: be32 encodes each number, magicAndVersion uses
 * it for the header, and container appends three length-prefixed sections. SignalLog connects in
 * its constructor, so it misses whatever the document emitted earlier.
 */
#pragma once

#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "document/markdocument.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QtEndian>
#include <QtTest>

// Small helpers shared by the tests of the document and its files.
namespace DocumentTest {

inline QByteArray be32(quint32 v)
{
    // The buffer can start uninitialized because all four bytes are overwritten: 258 becomes 00 00
    // 01 02.
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

// The start of a ".nuv" file.
inline QByteArray magicAndVersion(quint32 version)
{
    // The explicit size 8 keeps the two trailing NULs, which a plain C string conversion would
    // drop.
    return QByteArray("TARVEX\0\0", 8) + be32(version);
}

// A whole ".nuv" file from its sections.
inline QByteArray container(const QByteArray& meta, const QByteArray& objects, quint32 version = 1,
                            quint32 paramLength = MarkParams::kRunSize,
                            const QByteArray& params = QByteArray(MarkParams::kRunSize, '\0'))
{
    // The meta and objects lengths come from the data, but paramLength is written as given, so a
    // test can declare a length that differs from params. With empty meta and objects the
    // parameters start at byte 24: 8 magic, 4 version and three 4-byte lengths.
    return magicAndVersion(version) + be32(quint32(meta.size())) + meta
        + be32(quint32(objects.size())) + objects + be32(paramLength) + params;
}

// The 256 layer blocks as the files store them.
inline QByteArray blocksOf(const MarkDocument& doc)
{
    // Reads kRunSize bytes onward from block 0, which relies on the blocks lying contiguously in
    // memory. The result is a deep copy, so later edits to the document don't alter it.
    return QByteArray(reinterpret_cast<const char*>(&doc.params(0)), MarkParams::kRunSize);
}

using TestFiles::readFile;
using TestFiles::writeFile;

// Every document signal as one line, in emission order; optionally the
// executor's selection changes too.
class SignalLog : public QObject
{
public:
    enum Selection { WithoutSelection, WithSelection };

    explicit SignalLog(MarkDocument& doc, Selection selection = WithoutSelection)
    {
        // Each factory returns a slot that keeps only the name pointer, so names must outlive the
        // log; string literals do. An objectAdded for id 7 is logged as "objectAdded(7)".
        auto number = [this](const char* name) {
            return [this, name](quint64 v) { lines << QStringLiteral("%1(%2)").arg(name).arg(v); };
        };
        auto slot = [this](const char* name) {
            return [this, name](int v) { lines << QStringLiteral("%1(%2)").arg(name).arg(v); };
        };
        auto flag = [this](const char* name) {
            return [this, name](bool v) {
                lines << QStringLiteral("%1(%2)").arg(name, v ? "true" : "false");
            };
        };
        auto plain = [this](const char* name) {
            return [this, name] { lines << QString::fromLatin1(name); };
        };
        // Passing this as context ends the connections when the log is destroyed, so the lambdas
        // never write to a dead list.
        connect(&doc, &MarkDocument::objectAdded, this, number("objectAdded"));
        connect(&doc, &MarkDocument::objectRemoved, this, number("objectRemoved"));
        connect(&doc, &MarkDocument::objectChanged, this, number("objectChanged"));
        connect(&doc, &MarkDocument::paramsChanged, this, slot("paramsChanged"));
        connect(&doc, &MarkDocument::paramsReloaded, this, plain("paramsReloaded"));
        connect(&doc, &MarkDocument::documentParamsChanged, this, plain("documentParamsChanged"));
        connect(&doc, &MarkDocument::documentAboutToReset, this, plain("documentAboutToReset"));
        connect(&doc, &MarkDocument::documentReset, this, plain("documentReset"));
        connect(&doc, &MarkDocument::modifiedChanged, this, flag("modifiedChanged"));
        connect(&doc, &MarkDocument::currentLayerChanged, this, slot("currentLayerChanged"));
        connect(&doc, &MarkDocument::editableChanged, this, flag("editableChanged"));
        connect(&doc, &MarkDocument::batchStarted, this, plain("batchStarted"));
        connect(&doc, &MarkDocument::batchFinished, this, plain("batchFinished"));
        connect(&doc, &MarkDocument::taskCountChanged, this, number("taskCountChanged"));
        if (selection == WithSelection) {
            // Logs no ids, only that the selection changed.
            connect(doc.executor(), &CommandExecutor::selectionChanged, this,
                    [this](const QList<quint64>&) { lines << QStringLiteral("selectionChanged"); });
        }
    }
    QStringList lines;
};

} // namespace DocumentTest
