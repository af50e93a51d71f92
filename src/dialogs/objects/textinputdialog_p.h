#pragma once

#include <QDoubleSpinBox>
#include <QString>

namespace TextInputDialogDetail {

// A real-number box of the text dialog and its parameters dialog.
inline QDoubleSpinBox* realSpin(QWidget* parent, const char* name, double min, double max, double step,
                                int decimals, double value, const QString& suffix = QString())
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setValue(value);
    // A value counts once typing is finished or the box is stepped.
    spin->setKeyboardTracking(false);
    return spin;
}

} // namespace TextInputDialogDetail
