/*
 * Shows one form page per array type and turns the entries into a call on the executor. Both pages
 * exist from the start and the getters read the boxes directly, so values on the hidden page are
 * kept. The circle's centre can come from the selection at opening, from the selection on a button
 * press, from a canvas pick or from typing, and these share the same two boxes. OK first runs the
 * accept handler, which may call buildArray and can keep the dialog open by returning false.
 */
#include "dialogs/objects/arraydialog.h"

#include "canvas/markscene.h"
#include "commands/commandexecutor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr double kCoordLimit = 1000000.0;

QDoubleSpinBox* makeSpin(QWidget* parent, double min, double max, int decimals, const QString& suffix,
                         double value)
{
    auto* spin = new QDoubleSpinBox(parent);
    // Range and decimals come before the value: setValue clamps and rounds to what is set at that
    // time, and Qt's default top of 99.99 would cut the 360° angle.
    spin->setRange(min, max);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setValue(value);
    return spin;
}

QSpinBox* makeIntSpin(QWidget* parent, int min, int max, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

} // namespace

ArrayDialog::ArrayDialog(MarkScene* scene, QWidget* parent)
    : QDialog(parent)
    , m_scene(scene)
{
    setWindowTitle(tr("阵列"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(tr("类型："), this));
    m_typeCombo = new QComboBox(this);
    // The item data is what type() returns and buildArray tests, while the row index picks the
    // page, so items and pages must be added in the same order.
    m_typeCombo->addItem(tr("矩形阵列"), 0);
    m_typeCombo->addItem(tr("环形阵列"), 1);
    typeRow->addWidget(m_typeCombo, 1);
    layout->addLayout(typeRow);

    m_pages = new QStackedWidget(this);
    auto* rectPage = new QWidget(m_pages);
    auto* rectForm = new QFormLayout(rectPage);
    m_colsSpin = makeIntSpin(rectPage, 1, 100, 3);
    m_rowsSpin = makeIntSpin(rectPage, 1, 100, 3);
    m_dxSpin = makeSpin(rectPage, -kCoordLimit, kCoordLimit, 3, QStringLiteral(" mm"), 20);
    m_dySpin = makeSpin(rectPage, -kCoordLimit, kCoordLimit, 3, QStringLiteral(" mm"), 20);
    rectForm->addRow(tr("列数："), m_colsSpin);
    rectForm->addRow(tr("行数："), m_rowsSpin);
    rectForm->addRow(tr("列间距："), m_dxSpin);
    rectForm->addRow(tr("行间距："), m_dySpin);
    rectForm->addRow(QString(), new QLabel(tr("（间距为中心间距，方向与世界轴对齐）"), rectPage));
    m_pages->addWidget(rectPage);

    auto* circPage = new QWidget(m_pages);
    auto* circForm = new QFormLayout(circPage);
    circForm->setLabelAlignment(Qt::AlignRight);
    // The source counts as one part, so 2 is the smallest count that yields a copy.
    m_countSpin = makeIntSpin(circPage, 2, 1000, 8);
    m_countSpin->setToolTip(tr("环形阵列总份数（含源对象本身）"));
    auto* centreRow = new QHBoxLayout;
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->setSpacing(4);
    m_centerXSpin = makeSpin(circPage, -kCoordLimit, kCoordLimit, 3, QStringLiteral(" mm"), 0);
    m_centerYSpin = makeSpin(circPage, -kCoordLimit, kCoordLimit, 3, QStringLiteral(" mm"), 0);
    centreRow->addWidget(new QLabel(QStringLiteral("X"), circPage));
    centreRow->addWidget(m_centerXSpin, 1);
    centreRow->addWidget(new QLabel(QStringLiteral("Y"), circPage));
    centreRow->addWidget(m_centerYSpin, 1);
    auto* pickRow = new QHBoxLayout;
    pickRow->setContentsMargins(0, 0, 0, 0);
    pickRow->setSpacing(4);
    m_pickButton = new QPushButton(tr("📌 在场景中拾取中心"), circPage);
    m_pickButton->setToolTip(tr("点击后到主窗口场景上单击一下，该点作为阵列中心\n右键：取消拾取"));
    auto* grabButton = new QPushButton(tr("取选中中心"), circPage);
    grabButton->setToolTip(tr("把中心设为当前选中对象的外框中心"));
    pickRow->addWidget(m_pickButton, 1);
    pickRow->addWidget(grabButton);
    // By the rule in the tooltip, 8 parts over 360° stand 45° apart, while 4 parts over 90° stand
    // 30° apart because both ends are filled.
    m_totalAngleSpin = makeSpin(circPage, -3600, 3600, 2, QStringLiteral(" °"), 360);
    m_totalAngleSpin->setToolTip(tr("阵列覆盖的总角度\n360° = 均分整圈（首尾不重复）\n其它 = 首尾落在两端"));
    m_rotateCheck = new QCheckBox(tr("副本跟随旋转"), circPage);
    m_rotateCheck->setChecked(true);
    m_rotateCheck->setToolTip(
        tr("勾选：副本自身朝向随圆周位置一起转\n不勾：副本只挪位置，朝向不变（如文字沿圆排但保持直立）"));
    circForm->addRow(tr("份数："), m_countSpin);
    circForm->addRow(tr("中心："), centreRow);
    circForm->addRow(QString(), pickRow);
    circForm->addRow(tr("总角度："), m_totalAngleSpin);
    circForm->addRow(QString(), m_rotateCheck);
    circForm->addRow(QString(), new QLabel(tr("（360° = 均分整圈；其它值首尾都算）"), circPage));
    m_pages->addWidget(circPage);
    layout->addWidget(m_pages);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ArrayDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QPointF centre;
    // Without a usable selection the centre stays at 0, 0.
    if (selectionCenter(&centre)) {
        m_centerXSpin->setValue(centre.x());
        m_centerYSpin->setValue(centre.y());
    }

    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, &ArrayDialog::onTypeChanged);
    connect(m_pickButton, &QPushButton::clicked, this, &ArrayDialog::pickCenterRequested);
    connect(grabButton, &QPushButton::clicked, this, &ArrayDialog::onGrabCenter);
    m_pages->setCurrentIndex(0);
}

int ArrayDialog::type() const { return m_typeCombo->currentData().toInt(); }
int ArrayDialog::cols() const { return m_colsSpin->value(); }
int ArrayDialog::rows() const { return m_rowsSpin->value(); }
double ArrayDialog::dx() const { return m_dxSpin->value(); }
double ArrayDialog::dy() const { return m_dySpin->value(); }
int ArrayDialog::count() const { return m_countSpin->value(); }
QPointF ArrayDialog::center() const { return {m_centerXSpin->value(), m_centerYSpin->value()}; }
double ArrayDialog::totalAngle() const { return m_totalAngleSpin->value(); }
bool ArrayDialog::rotateItems() const { return m_rotateCheck->isChecked(); }

// Sends the entries to the executor call that matches the type. A null executor or an empty id
// list gives an empty result too, so a handler can treat these like a refusal.
QList<quint64> ArrayDialog::buildArray(CommandExecutor* executor, const QList<quint64>& ids) const
{
    if (!executor || ids.isEmpty())
        return {};
    if (type() == 0)
        return executor->arrayRectangular(ids, cols(), rows(), dx(), dy());
    return executor->arrayRadial(ids, count(), center(), totalAngle(), rotateItems());
}

void ArrayDialog::accept()
{
    // With no handler set, OK closes the dialog at once.
    if (m_acceptHandler && !m_acceptHandler(this))
        return;
    QDialog::accept();
}

void ArrayDialog::onPointPicked(const QPointF& pt)
{
    m_centerXSpin->setValue(pt.x());
    m_centerYSpin->setValue(pt.y());
    // The pick was a click in the main window, which now has the focus, so the dialog is brought
    // back to the front.
    raise();
    activateWindow();
}

// The centre boxes keep their values; the dialog just returns to the front.
void ArrayDialog::onPickCancelled()
{
    raise();
    activateWindow();
}

void ArrayDialog::onTypeChanged(int index)
{
    m_pages->setCurrentIndex(index);
}

// Works from the union of the selected bounds: left 10, top 0, width 30 and height 20 give (25,
// 10). On false, *centre is left untouched.
bool ArrayDialog::selectionCenter(QPointF* centre) const
{
    if (!m_scene)
        return false;
    const QRectF r = m_scene->computeSelectionUnionBounds();
    // Written as a negated test so that NaN sizes fail too. Bounds with zero width or zero height
    // are turned down as well.
    if (!(r.width() > 0 && r.height() > 0))
        return false;
    *centre = QPointF(r.left() + r.width() * 0.5, r.top() + r.height() * 0.5);
    return true;
}

void ArrayDialog::onGrabCenter()
{
    QPointF centre;
    // Nothing usable selected: the typed centre stays.
    if (!selectionCenter(&centre))
        return;
    m_centerXSpin->setValue(centre.x());
    m_centerYSpin->setValue(centre.y());
}
