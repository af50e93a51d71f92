/*
 * Lets the user replace the picture of an image object and switch colour inversion, with a scaled
 * preview. Edits stay in m_pending and the checkbox; the object is only read until applyTo writes
 * them to its target. Picking a file and toggling inversion both end in refreshPreview, which
 * draws the pending picture or, without one, the object's own.
 */
#include "dialogs/objects/imageeditdialog.h"

#include "canvas/prompts.h"
#include "dialogs/objects/editdialoglayout.h"
#include "objects/markimage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

ImageEditDialog::ImageEditDialog(MarkImage* image, QWidget* parent)
    : QDialog(parent)
    , m_image(image)
{
    setWindowTitle(tr("编辑图片"));
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* group = new QGroupBox(tr("预览"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(8, 8, 8, 8);
    m_previewLabel = new QLabel(group);
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setMinimumSize(280, 200);
    m_previewLabel->setStyleSheet(
        QStringLiteral("QLabel{  background:#fafafa;  border:1px solid #c8c8c8;  border-radius:4px;}"));
    m_previewLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    groupLayout->addWidget(m_previewLabel);
    layout->addWidget(group, 1);

    m_infoLabel = new QLabel(this);
    m_infoLabel->setStyleSheet(QStringLiteral("color:#666;"));
    m_infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_infoLabel);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_pickButton = new QPushButton(tr("选择图片..."), this);
    m_invertCheck = new QCheckBox(tr("反色"), this);
    m_invertCheck->setToolTip(tr("对当前图片像素进行反色（可逆，不丢失原图）"));
    row->addWidget(m_pickButton);
    row->addWidget(m_invertCheck);
    row->addStretch();
    layout->addLayout(row);

    addEditDialogButtons(this);

    if (m_image) {
        const QSignalBlocker block(m_invertCheck);
        m_invertCheck->setChecked(m_image->bitmapInvert());
    }
    // Connected after the stored inversion state is loaded, so the first preview is drawn once, by
    // the explicit call below.
    connect(m_pickButton, &QPushButton::clicked, this, &ImageEditDialog::onPickImage);
    connect(m_invertCheck, &QCheckBox::toggled, this, &ImageEditDialog::onInvertedToggled);
    refreshPreview();
}

// Writes to the object passed in, not to m_image. The picture is replaced only if a new one was
// picked, while the inversion flag is written every time.
void ImageEditDialog::applyTo(MarkImage* image) const
{
    if (!image)
        return;
    if (!m_pending.isNull())
        image->setImageKeepWorldSize(m_pending);
    image->setBitmapInvert(m_invertCheck->isChecked());
}

void ImageEditDialog::onPickImage()
{
    Prompts& prompts = Prompts::instance();
    const QString path =
        prompts.openFileName(this, tr("选择图片"), QString(), tr("图片文件 (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return;
    // The same road as a bitmap import: regular files only, under the pixel cap.
    const QImage loaded = MarkImage::readFile(path);
    // Returning before m_pending is assigned keeps an earlier successful pick when a later file
    // fails to load.
    if (loaded.isNull()) {
        prompts.warning(this, tr("加载失败"), tr("无法加载图片：\n%1").arg(path));
        return;
    }
    m_pending = loaded;
    refreshPreview();
}

void ImageEditDialog::onInvertedToggled(bool)
{
    refreshPreview();
}

void ImageEditDialog::refreshPreview()
{
    // QImage shares its pixels until one copy is written to, so inverting below changes only this
    // local copy and unticking the box restores the picture.
    QImage shown = m_pending;
    if (shown.isNull() && m_image)
        shown = m_image->image();
    if (shown.isNull()) {
        m_previewLabel->setPixmap(QPixmap());
        m_previewLabel->setText(tr("（无图片）"));
        m_infoLabel->clear();
        return;
    }
    // Taken before scaling, so the info label reports source pixels rather than preview size.
    const QSize size = shown.size();
    if (m_invertCheck->isChecked()) {
        shown = shown.convertToFormat(QImage::Format_ARGB32);
        // InvertRgb leaves alpha alone, so transparent areas stay transparent.
        shown.invertPixels(QImage::InvertRgb);
    }
    // The floor of 16 keeps the target size positive for a tiny label. With a 280 × 200 label the
    // box is 272 × 192, and an 800 × 400 picture is drawn at 272 × 136.
    const int w = std::max(16, m_previewLabel->width() - 8);
    const int h = std::max(16, m_previewLabel->height() - 8);
    m_previewLabel->setText(QString());
    m_previewLabel->setPixmap(
        QPixmap::fromImage(shown.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    QString info = tr("源图：%1 × %2 px").arg(size.width()).arg(size.height());
    if (!m_pending.isNull())
        info += tr("（新图，确定后应用）");
    m_infoLabel->setText(info);
}
