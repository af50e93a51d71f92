#pragma once

#include "numbering/externalnumbersource.h"
#include "numbering/numberingformat.h"

#include <QStringList>
#include <QtTest>

namespace ExternalSourceTest {

// A request of n objects with the default template.
inline NumberingRequest requestOf(int n)
{
    NumberingRequest r;
    for (int i = 0; i < n; ++i) {
        NumberingItem item;
        item.objectId = quint64(i + 1);
        r.items.append(item);
    }
    return r;
}

// The text one object gets for n by the default template.
inline QString shown(qint64 n)
{
    return Numbering::formatText(NumberingConfig(), n, {});
}

// One round of one object; its text, or "!" and the error.
inline QString nextText(INumberSource& source)
{
    const NumberingResult r = source.nextValue(requestOf(1));
    return r.ok ? r.texts.value(0) : QStringLiteral("!") + r.error;
}

inline QString peekText(INumberSource& source)
{
    QString text;
    return source.peekValue(&text, nullptr, nullptr) ? text : QStringLiteral("!");
}

} // namespace ExternalSourceTest
