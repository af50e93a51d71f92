#pragma once

#include "document/markobject.h"

#include <QString>

// A wait of some milliseconds in the mark order. It marks nothing; the canvas
// shows a clock glyph.
class MarkTimer : public MarkObject
{
public:
    // Records hold the delay as a signed 32-bit integer; longer delays are
    // clamped when set so that a saved delay never reads back as 0.
    static constexpr quint32 kDelayMaxMs = 2147483647u;
    static const QString kTagDelay;

    explicit MarkTimer(quint32 delayMs);
    ~MarkTimer() override;

    quint32 delayMs() const { return m_delayMs; }
    void setDelayMs(quint32 delayMs);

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
    quint32 m_delayMs;
    mutable QPainterPath m_glyph;
    mutable bool m_glyphValid = false;
};
