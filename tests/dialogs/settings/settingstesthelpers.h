#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace SettingsTest {

// The dialog's child of that object name; a missing one ends the test run,
// since every later step would only crash on it.
template<typename T>
T* child(QObject* parent, const QString& name)
{
    T* w = parent->findChild<T*>(name);
    if (!w)
        qFatal("missing child %s", qPrintable(name));
    return w;
}

} // namespace SettingsTest
