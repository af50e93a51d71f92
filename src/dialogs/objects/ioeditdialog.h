#pragma once

#include <QCoreApplication>
#include <QDialog>

class MarkIO;
class MarkTimer;
class QComboBox;
class QLabel;
class QSpinBox;

// Edits an I/O step: the output to set, or the input level to wait for. It
// reads the step once; applyTo writes it back clamped by the kind it was
// built for.
class IoEditDialog : public QDialog
{
    // Texts in their own context, without a meta-object of their own.
    Q_DECLARE_TR_FUNCTIONS(IoEditDialog)

public:
    IoEditDialog(MarkIO* io, QWidget* parent = nullptr);

    bool isValid() const { return m_valid; }
    void applyTo(MarkIO* io) const;

private:
    void setupUi(MarkIO* io);
    void adjustPortRange();
    int portLimit() const;

    bool m_valid = false;
    int m_kind = 0;
    QLabel* m_kindLabel = nullptr;
    QSpinBox* m_portSpin = nullptr;
    QComboBox* m_levelCombo = nullptr;
    QSpinBox* m_pwmSpin = nullptr;
};

// Edits the delay of a delay step, with the delay in words beside it.
class TimerEditDialog : public QDialog
{
    // Texts in their own context, without a meta-object of their own.
    Q_DECLARE_TR_FUNCTIONS(TimerEditDialog)

public:
    static constexpr int kMaxDelayMs = 3600000;

    TimerEditDialog(MarkTimer* timer, QWidget* parent = nullptr);

    bool isValid() const { return m_valid; }
    void applyTo(MarkTimer* timer) const;

private:
    void setupUi(MarkTimer* timer);
    void updateHint();

    bool m_valid = false;
    QLabel* m_kindLabel = nullptr;
    QSpinBox* m_delaySpin = nullptr;
    QLabel* m_hintLabel = nullptr;
    QLabel* m_noteLabel = nullptr;
};
