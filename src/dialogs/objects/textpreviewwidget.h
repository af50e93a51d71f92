#pragma once

#include <QPainterPath>
#include <QWidget>

// Paints a text outline scaled to fit, at most 2.5 pixels per unit, with a
// 10-pixel margin. The text dialog sets both fields and repaints.
class TextPreviewWidget : public QWidget
{
public:
    explicit TextPreviewWidget(QWidget* parent = nullptr);
    ~TextPreviewWidget() override;

    QPainterPath previewPath;
    // Lines for the library fonts, filled outlines for system fonts.
    bool strokeMode = true;

protected:
    void paintEvent(QPaintEvent* event) override;
};
