#pragma once

// Documents whose build gives nothing to mark, one per row name, for the
// tests of every start road; and documents of steps only, which do mark.
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markparams.h"
#include "objects/markio.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace NothingToMark {

// The slot the "layer off" rows switch off (repeat count 0).
inline constexpr int kOffLayer = 3;

inline void switchLayerOff(MarkDocument& doc, int slot)
{
    MarkParams block = doc.params(slot);
    block.marker = MarkParams::kMarkerSet;
    block.laser.repeatCount = 0;
    doc.setParams(slot, block);
}

inline std::unique_ptr<TestObject> square(quint64 layer = 0)
{
    auto object = std::make_unique<TestObject>();
    object->setPath(TestObject::rect(-5, -5, 10, 10));
    object->setLayerId(layer);
    return object;
}

inline std::unique_ptr<MarkText> emptyText()
{
    auto text = std::make_unique<MarkText>();
    text->setText(QString());
    return text;
}

// The kinds a real job refuses: nothing of them is built.
inline QStringList kinds()
{
    return {QStringLiteral("outline without a path"), QStringLiteral("empty text"), QStringLiteral("layer off"),
            QStringLiteral("hidden object"), QStringLiteral("group of empty texts")};
}

// Fills the document with one document of `kind`: a kind of kinds(), or
// "output step" (an output port switched on) and "delay step", which mark.
inline void fill(MarkDocument& doc, const QString& kind)
{
    if (kind == QLatin1String("outline without a path")) {
        doc.addObject(std::make_unique<TestObject>());
    } else if (kind == QLatin1String("empty text")) {
        doc.addObject(emptyText());
    } else if (kind == QLatin1String("layer off")) {
        switchLayerOff(doc, kOffLayer);
        doc.addObject(square(kOffLayer));
    } else if (kind == QLatin1String("hidden object")) {
        auto hidden = square();
        hidden->setVisible(false);
        doc.addObject(std::move(hidden));
    } else if (kind == QLatin1String("group of empty texts")) {
        auto group = std::make_unique<MarkGroup>();
        MarkGroup* raw = group.get();
        const quint64 groupId = doc.addObject(std::move(group));
        for (int i = 0; i < 2; ++i) {
            const quint64 child = doc.addObject(emptyText());
            doc.findById(child)->setParentGroupId(groupId);
            raw->addChild(child);
        }
    } else if (kind == QLatin1String("output step")) {
        auto step = std::make_unique<MarkIO>(MarkIO::Output);
        step->setPort(3);
        step->setValue(true);
        doc.addObject(std::move(step));
    } else if (kind == QLatin1String("delay step")) {
        doc.addObject(std::make_unique<MarkTimer>(5));
    }
}

} // namespace NothingToMark
