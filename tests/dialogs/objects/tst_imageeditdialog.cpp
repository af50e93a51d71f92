/*
 * Exercises the image edit dialog against real MarkImage objects, finding its widgets by type or
 * style because the tests reach them from outside. A click on the pick button goes through the
 * scripted prompts, which hand out file names in list order and log each call as a string. A
 * picked image or a ticked invert box stays inside the dialog, visible in its preview, info text
 * or pendingImage(), until applyTo() writes it to the object. Each test therefore checks the
 * dialog's state and the object's state separately. The prompts have to be filled before the click
 * that uses them.
 */
#include "common/fifotesthelpers.h"
#include "common/recordingprompts.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/imageeditdialog.h"
#include "dialogs/objects/objecteditflow.h"
#include "document/markdocument.h"
#include "objects/markimage.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// ARGB32 is also the format pendingImage() is expected to have after a pick. One flat colour lets
// a test judge the picture by a single pixel.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// The info label is recognised by its exact style string, so restyling it in the dialog means
// changing this string too. Returns null when no label matches.
QLabel* infoLabel(const ImageEditDialog& d)
{
    for (QLabel* l : d.findChildren<QLabel*>()) {
        if (l->styleSheet() == QStringLiteral("color:#666;"))
            return l;
    }
    return nullptr;
}

// Matches on the background colour inside the style sheet, not the whole string, so other style
// changes on the preview do not matter here.
QLabel* previewLabel(const ImageEditDialog& d)
{
    for (QLabel* l : d.findChildren<QLabel*>()) {
        if (l->styleSheet().contains(QStringLiteral("#fafafa")))
            return l;
    }
    return nullptr;
}

// Multiplies local bounds by scale and drops the sign, so a mirrored image has the same size as an
// unmirrored one. Bounds and scale may both change as long as this product holds.
QSizeF worldSize(const MarkImage& img)
{
    const QRectF b = img.localBounds();
    return {std::abs(b.width() * img.scale().x()), std::abs(b.height() * img.scale().y())};
}

} // namespace

class TestImageEditDialog : public QObject
{
    Q_OBJECT

private slots:
    void okWithoutPickWritesOnlyTheInvertFlag();
    void pickedImageKeepsTheWorldSize();
    void unreadableFileWarnsAndKeepsThePreview();
    void fifoIsRefusedWithoutBlocking();
    void invertChangesOnlyThePreview();
    void noImageShowsTheHint();
    void listEditIsOneStep();
    void messageBoxesShowPathsAsPlainText();

private:
    // Shared by the tests that write files and removed with the test object. Each test uses its
    // own file names, so none sees the files of another.
    QTemporaryDir m_dir;
};

// Without a pick, applyTo() must leave the bitmap alone. The invert choice is stored as a flag and
// the pixels stay black.
void TestImageEditDialog::okWithoutPickWritesOnlyTheInvertFlag()
{
    MarkImage img;
    img.setImage(solid(40, 20, Qt::black));
    const QImage before = img.image();
    ImageEditDialog d(&img, nullptr);
    d.findChild<QCheckBox*>()->setChecked(true);
    d.applyTo(&img);
    QVERIFY(img.bitmapInvert());
    QCOMPARE(img.image(), before);
}

void TestImageEditDialog::pickedImageKeepsTheWorldSize()
{
    MarkImage img;
    img.setImage(solid(40, 20, Qt::black));
    const QSizeF before = worldSize(img);
    const QString path = m_dir.filePath(QStringLiteral("new.png"));
    QVERIFY(solid(400, 200, Qt::red).save(path));
    const QString second = m_dir.filePath(QStringLiteral("second.png"));
    QVERIFY(solid(100, 300, Qt::blue).save(second));
    RecordingPrompts prompts;
    // Names are consumed from the front: the first click loads the 100 × 300 file, the second the
    // 400 × 200 one that the later checks expect.
    prompts.fileNames = {second, path};
    ImageEditDialog d(&img, nullptr);
    d.findChild<QPushButton*>()->click();
    d.findChild<QPushButton*>()->click(); // the second pick replaces the first
    QCOMPARE(prompts.calls.at(0), QStringLiteral("openFileName|选择图片|图片文件 (*.png *.jpg *.jpeg *.bmp)"));
    QCOMPARE(infoLabel(d)->text(), QStringLiteral("源图：400 × 200 px（新图，确定后应用）"));
    QCOMPARE(d.pendingImage().format(), QImage::Format_ARGB32);
    QCOMPARE(img.image().size(), QSize(40, 20)); // untouched until OK
    d.applyTo(&img);
    QCOMPARE(img.image().size(), QSize(400, 200));
    // The bitmap went from 40 × 20 to 400 × 200 pixels, yet the size in the document must match
    // the one measured before the dialog opened. The small tolerance allows for rounding in the
    // scale.
    const QSizeF after = worldSize(img);
    QVERIFY(std::abs(after.width() - before.width()) < 1e-6);
    QVERIFY(std::abs(after.height() - before.height()) < 1e-6);
}

void TestImageEditDialog::unreadableFileWarnsAndKeepsThePreview()
{
    MarkImage img;
    img.setImage(solid(40, 20, Qt::black));
    // The name contains a tag on purpose: the warning must carry the path unchanged, with no
    // escaping or stripping.
    const QString path = m_dir.filePath(QStringLiteral("<b>broken.png"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    RecordingPrompts prompts;
    prompts.fileNames = {path};
    ImageEditDialog d(&img, nullptr);
    // Taken before the click, so the comparison below shows that a failed load leaves the old
    // picture on display.
    const QPixmap before = previewLabel(d)->pixmap();
    d.findChild<QPushButton*>()->click();
    // Entry 0 is the file picker, so the warning is entry 1. The number after "message" is the
    // QMessageBox icon value.
    QCOMPARE(prompts.calls.at(1),
             QStringLiteral("message%1|加载失败|无法加载图片：\n%2").arg(int(QMessageBox::Warning)).arg(path));
    QVERIFY(d.pendingImage().isNull());
    QCOMPARE(previewLabel(d)->pixmap().toImage(), before.toImage());
    QCOMPARE(infoLabel(d)->text(), QStringLiteral("源图：40 × 20 px"));
}

// Opening a pipe for reading normally waits until a writer appears, which would freeze the dialog.
// The file must be turned down before any open, and the user sees the same warning as for a broken
// image.
void TestImageEditDialog::fifoIsRefusedWithoutBlocking()
{
    MarkImage img;
    img.setImage(solid(40, 20, Qt::black));
    TestFifo fifo(m_dir.filePath(QStringLiteral("pipe.png")));
    QVERIFY(fifo.isValid());
    RecordingPrompts prompts;
    prompts.fileNames = {fifo.path()};
    ImageEditDialog d(&img, nullptr);
    d.findChild<QPushButton*>()->click();
    QVERIFY(!fifo.wasOpened());
    QCOMPARE(prompts.calls.at(1),
             QStringLiteral("message%1|加载失败|无法加载图片：\n%2").arg(int(QMessageBox::Warning)).arg(fifo.path()));
    QVERIFY(d.pendingImage().isNull());
}

void TestImageEditDialog::invertChangesOnlyThePreview()
{
    MarkImage img;
    img.setImage(solid(40, 20, Qt::black));
    ImageEditDialog d(&img, nullptr);
    QCOMPARE(previewLabel(d)->pixmap().toImage().pixelColor(5, 5), QColor(Qt::black));
    d.findChild<QCheckBox*>()->setChecked(true);
    // Black turns white in the preview alone. The two checks that follow confirm that neither the
    // flag nor the stored pixels changed, since applyTo() was not called.
    QCOMPARE(previewLabel(d)->pixmap().toImage().pixelColor(5, 5), QColor(Qt::white));
    QVERIFY(!img.bitmapInvert());
    QCOMPARE(img.image().pixelColor(5, 5), QColor(Qt::black));
}

void TestImageEditDialog::noImageShowsTheHint()
{
    MarkImage img;
    ImageEditDialog d(&img, nullptr);
    QCOMPARE(previewLabel(d)->text(), QStringLiteral("（无图片）"));
    QVERIFY(infoLabel(d)->text().isEmpty());
}

// Runs the whole edit path, from dialog to undo stack, and expects one accepted dialog to add one
// step.
void TestImageEditDialog::listEditIsOneStep()
{
    MarkDocument doc;
    auto img = std::make_unique<MarkImage>();
    img->setImage(solid(40, 20, Qt::black));
    MarkImage* raw = img.get();
    const quint64 id = doc.addObject(std::move(img));
    RecordingPrompts prompts;
    prompts.dialogAnswer = [](QDialog* dialog) {
        dialog->findChild<QCheckBox*>()->setChecked(true);
        return int(QDialog::Accepted);
    };
    QUndoStack* stack = doc.executor()->undoStack();
    // Counted after addObject(), so a step recorded by adding the object would not be mistaken for
    // the edit.
    const int count = stack->count();
    QVERIFY(editObjectWithDialog(nullptr, &doc, id));
    QCOMPARE(stack->count(), count + 1);
    QCOMPARE(stack->undoText(), QStringLiteral("编辑图片"));
    QVERIFY(raw->bitmapInvert());
    stack->undo();
    // Looked up by id again, so the check does not depend on undo keeping the same instance.
    QVERIFY(!static_cast<MarkImage*>(doc.findById(id))->bitmapInvert());
}

// Uses the real prompts, as no recorder is created here. A path such as /tmp/<b>x</b>.png must
// appear literally and not as bold text.
void TestImageEditDialog::messageBoxesShowPathsAsPlainText()
{
    // Starts as AutoText, so the final comparison fails if the timer never found a box.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    // Must be queued before warning() is called: that call blocks in its own event loop, and the
    // timer fires inside it.
    QTimer::singleShot(0, this, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            box = box ? box : qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        format = box->textFormat();
        text = box->text();
        // Ends the box's event loop and lets warning() return to the test.
        box->accept();
    });
    const QString message = QStringLiteral("无法加载图片：\n/tmp/<b>x</b>.png");
    Prompts::instance().warning(nullptr, QStringLiteral("加载失败"), message);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, message);
}

// Supplies the main function with an application object, which widgets need. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestImageEditDialog)
#include "tst_imageeditdialog.moc"
