#pragma once

#include "common/recordingprompts.h"
#include "numbering/builtinnumberingsources.h"
#include "numberingtesthelpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <QtTest>

namespace NumberingDialogTest {

// Once per test program: the test folders, the test and built-in source types.
inline void prepareTestCase()
{
    NumberingTest::prepareTestCase();
    BuiltinNumberingSources::registerAll();
}

template<class T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// The first button of that text under the widget, or null.
inline QAbstractButton* buttonNamed(QWidget* parent, const QString& text)
{
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Answers nested message boxes with the button of that text (an empty text
// closes them without one); other dialogs are left alone with result 0.
inline std::function<int(QDialog*)> clickInBox(const QString& text, QStringList* boxTexts = nullptr)
{
    return [text, boxTexts](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return 0;
        if (boxTexts)
            boxTexts->append(box->text());
        if (QAbstractButton* b = text.isEmpty() ? nullptr : buttonNamed(box, text))
            b->click();
        return box->result();
    };
}

// Offscreen picture of a widget, for a look at the layout; kept in the
// test's data folder.
inline void savePicture(QWidget* widget, const QString& name)
{
    widget->show();
    QVERIFY(widget->grab().toImage().save(QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath(name)));
}

} // namespace NumberingDialogTest
