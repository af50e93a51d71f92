#pragma once

#include <QDialog>
#include <QImage>

class MarkImage;
class QCheckBox;
class QLabel;
class QPushButton;

// Replaces the bitmap of an image object with a picked file (keeping its size
// on the work area) and sets its inversion, with a preview. The object is
// untouched until applyTo.
class ImageEditDialog : public QDialog
{
    Q_OBJECT
public:
    ImageEditDialog(MarkImage* image, QWidget* parent = nullptr);

    void applyTo(MarkImage* image) const;
    const QImage& pendingImage() const { return m_pending; }

private slots:
    void onPickImage();
    void onInvertedToggled(bool on);
    void refreshPreview();

private:
    MarkImage* m_image = nullptr;
    QImage m_pending;
    QLabel* m_previewLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QPushButton* m_pickButton = nullptr;
    QCheckBox* m_invertCheck = nullptr;
};
