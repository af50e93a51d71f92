#pragma once

#include "document/markobject.h"

#include <QString>

// A machine step in the mark order: set an output port of the card (level and
// PWM) or wait for an input port. It marks nothing; the canvas shows a glyph.
class MarkIO : public MarkObject
{
public:
    enum Kind : qint32 {
        Output = 0,
        WaitInput = 1,
    };

    static constexpr int kPortMax = 255;
    // Kind tags in records and snapshots.
    static const QString kTagOut;
    static const QString kTagWait;

    explicit MarkIO(Kind kind);
    ~MarkIO() override;

    Kind kind() const { return m_kind; }
    int port() const { return m_port; }
    bool value() const { return m_value; }
    quint16 pwm() const { return m_pwm; }

    // Each reports a real change to the document.
    void setKind(Kind kind);
    void setPort(int port);
    void setValue(bool value);
    void setPwm(quint16 pwm);

    const QPainterPath& localPath() const override;
    const QPainterPath& localMarkPath() const override;
    std::unique_ptr<MarkObject> clone() const override;

protected:
    void serializeExtra(QJsonObject& json) const override;
    void deserializeExtra(const QJsonObject& json) override;
    QVariantMap captureExtra() const override;
    void restoreExtra(const QVariantMap& map) override;
    QRectF computeLocalBounds() const override;

private:
    void changed();

    Kind m_kind;
    qint32 m_port = 0;
    bool m_value = true;
    quint16 m_pwm = 0;
    mutable QPainterPath m_glyph;
    mutable bool m_glyphValid = false;
};
