#include "dialogs/objects/shapeeditdialog.h"

#include "dialogs/objects/editdialoglayout.h"
#include "document/comparerules.h"
#include "objects/markshape.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr Qt::Alignment kLabels = Qt::AlignRight;

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kMinFactor = 1e-6;
constexpr double kSharpCorner = 1e-9;
constexpr double kMinLineLength = 1e-6;

QDoubleSpinBox* makeLengthSpin(QWidget* parent, double minimum, double step, double value)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(minimum, 1000000);
    spin->setDecimals(3);
    spin->setSingleStep(step);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setValue(value);
    spin->setKeyboardTracking(false);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

QDoubleSpinBox* makePositionSpin(QWidget* parent, double value)
{
    return makeLengthSpin(parent, -1000000, 1, value);
}

// Size factors of the shape's own scale. A mirror shows a positive size and
// keeps its sign in the scale, so only the magnitudes enter the sizes.
struct Factors
{
    double fx = 1.0;
    double fy = 1.0;
    double mean = 1.0;
};

Factors factorsOf(const MarkShape& shape)
{
    Factors f;
    const QPointF s = shape.scale();
    f.fx = std::abs(s.x()) < kMinFactor ? 1.0 : std::abs(s.x());
    f.fy = std::abs(s.y()) < kMinFactor ? 1.0 : std::abs(s.y());
    const double m = (f.fx + f.fy) / 2.0;
    f.mean = m > kMinFactor ? m : 1.0;
    return f;
}

} // namespace

ShapeEditDialog::ShapeEditDialog(MarkShape* shape, QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    if (!shape)
        return;
    switch (shape->kind()) {
    case MarkShape::Rect:
        buildRectPage(shape);
        setWindowTitle(tr("编辑矩形"));
        break;
    case MarkShape::Ellipse:
        buildCirclePage(shape);
        setWindowTitle(tr("编辑圆"));
        break;
    case MarkShape::Line:
        buildLinePage(shape);
        setWindowTitle(tr("编辑直线"));
        break;
    case MarkShape::Polygon:
        buildPolygonPage(shape);
        setWindowTitle(tr("编辑多边形"));
        break;
    default:
        return;
    }
    captureShown();
    addEditDialogButtons(this);
    setMinimumWidth(340);
}

QDoubleSpinBox* ShapeEditDialog::remember(QDoubleSpinBox* box, double stored)
{
    m_stored.insert(box, Stored{box->value(), stored});
    return box;
}

void ShapeEditDialog::captureShown()
{
    for (auto it = m_stored.begin(); it != m_stored.end(); ++it)
        it->shown = it.key()->value();
}

bool ShapeEditDialog::touched(const QDoubleSpinBox* box) const
{
    const auto it = m_stored.constFind(box);
    return it == m_stored.constEnd() || box->value() != it->shown;
}

double ShapeEditDialog::valueOf(const QDoubleSpinBox* box, double factor) const
{
    return touched(box) ? box->value() / factor : m_stored.value(box).stored;
}

// ---- pages ----------------------------------------------------------------------------

void ShapeEditDialog::buildRectPage(MarkShape* shape)
{
    m_page = Page::Rect;
    const Factors f = factorsOf(*shape);
    const QRectF bounds = shape->localBounds();
    auto* layout = new QVBoxLayout(this);

    auto* sizeGroup = new QGroupBox(tr("尺寸"), this);
    auto* sizeForm = makeEditDialogForm(sizeGroup, kLabels);
    m_rectW = remember(makeLengthSpin(sizeGroup, 0.01, 1, bounds.width() * f.fx), bounds.width());
    m_rectH = remember(makeLengthSpin(sizeGroup, 0.01, 1, bounds.height() * f.fy), bounds.height());
    sizeForm->addRow(tr("宽度："), m_rectW);
    sizeForm->addRow(tr("高度："), m_rectH);
    layout->addWidget(sizeGroup);

    auto* cornerGroup = new QGroupBox(tr("圆角半径"), this);
    auto* cornerLayout = new QVBoxLayout(cornerGroup);
    cornerLayout->setContentsMargins(10, 10, 10, 10);
    cornerLayout->setSpacing(6);
    auto* uniformRow = new QHBoxLayout;
    uniformRow->setContentsMargins(0, 0, 0, 0);
    uniformRow->setSpacing(8);
    m_uniformCorner = new QCheckBox(tr("统一设置"), cornerGroup);
    m_uniformRadius = makeLengthSpin(cornerGroup, 0, 0.5, shape->cornerTL() * f.mean);
    m_uniformRadius->setEnabled(false);
    uniformRow->addWidget(m_uniformCorner, 0);
    uniformRow->addWidget(m_uniformRadius, 1);
    cornerLayout->addLayout(uniformRow);
    auto* cornerForm = new QFormLayout;
    cornerForm->setLabelAlignment(Qt::AlignRight);
    cornerForm->setContentsMargins(0, 0, 0, 0);
    cornerForm->setSpacing(6);
    m_cornerTL = remember(makeLengthSpin(cornerGroup, 0, 0.5, shape->cornerTL() * f.mean), shape->cornerTL());
    m_cornerTR = remember(makeLengthSpin(cornerGroup, 0, 0.5, shape->cornerTR() * f.mean), shape->cornerTR());
    m_cornerBR = remember(makeLengthSpin(cornerGroup, 0, 0.5, shape->cornerBR() * f.mean), shape->cornerBR());
    m_cornerBL = remember(makeLengthSpin(cornerGroup, 0, 0.5, shape->cornerBL() * f.mean), shape->cornerBL());
    cornerForm->addRow(tr("左上："), m_cornerTL);
    cornerForm->addRow(tr("右上："), m_cornerTR);
    cornerForm->addRow(tr("右下："), m_cornerBR);
    cornerForm->addRow(tr("左下："), m_cornerBL);
    cornerLayout->addLayout(cornerForm);
    layout->addWidget(cornerGroup);

    const double tl = m_cornerTL->value();
    using CompareRules::shiftedEqual;
    const bool uniform = shiftedEqual(m_cornerTR->value(), tl) && shiftedEqual(m_cornerBR->value(), tl)
        && shiftedEqual(m_cornerBL->value(), tl);
    {
        const QSignalBlocker block(m_uniformCorner);
        m_uniformCorner->setChecked(uniform);
    }
    m_uniformRadius->setEnabled(uniform);
    for (QDoubleSpinBox* box : {m_cornerTL, m_cornerTR, m_cornerBR, m_cornerBL})
        box->setEnabled(!uniform);
    if (uniform)
        m_uniformRadius->setValue(tl);

    connect(m_uniformCorner, &QCheckBox::toggled, this, &ShapeEditDialog::onUniformCornerToggled);
    connect(m_uniformRadius, &QDoubleSpinBox::valueChanged, this, &ShapeEditDialog::onUniformCornerValueChanged);
    connect(m_rectW, &QDoubleSpinBox::valueChanged, this, &ShapeEditDialog::refreshCornerLimits);
    connect(m_rectH, &QDoubleSpinBox::valueChanged, this, &ShapeEditDialog::refreshCornerLimits);
    refreshCornerLimits();
}

void ShapeEditDialog::buildCirclePage(MarkShape* shape)
{
    m_page = Page::Circle;
    const Factors f = factorsOf(*shape);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("圆形参数"), this);
    auto* form = makeEditDialogForm(group, kLabels);
    const QPointF pos = shape->position();
    m_circleCx = remember(makePositionSpin(group, pos.x()), pos.x());
    m_circleCy = remember(makePositionSpin(group, pos.y()), pos.y());
    m_circleR = remember(makeLengthSpin(group, 0.01, 1, shape->ellipseRx() * f.mean), shape->ellipseRx());
    form->addRow(tr("圆心 X："), m_circleCx);
    form->addRow(tr("圆心 Y："), m_circleCy);
    form->addRow(tr("半径："), m_circleR);
    layout->addWidget(group);
}

void ShapeEditDialog::buildLinePage(MarkShape* shape)
{
    m_page = Page::Line;
    auto* layout = new QVBoxLayout(this);
    const QTransform world = shape->worldTransform();
    const QPointF p1 = world.map(shape->lineP1());
    const QPointF p2 = world.map(shape->lineP2());
    const auto addGroup = [&](const QString& title, const QPointF& p, QDoubleSpinBox** x, QDoubleSpinBox** y) {
        auto* group = new QGroupBox(title, this);
        auto* form = makeEditDialogForm(group, kLabels);
        *x = remember(makePositionSpin(group, p.x()), p.x());
        *y = remember(makePositionSpin(group, p.y()), p.y());
        form->addRow(tr("X："), *x);
        form->addRow(tr("Y："), *y);
        layout->addWidget(group);
    };
    addGroup(tr("起点"), p1, &m_lineX1, &m_lineY1);
    addGroup(tr("终点"), p2, &m_lineX2, &m_lineY2);
}

void ShapeEditDialog::buildPolygonPage(MarkShape* shape)
{
    m_page = Page::Polygon;
    const Factors f = factorsOf(*shape);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("形状参数"), this);
    auto* form = makeEditDialogForm(group, kLabels);

    m_polySides = new QSpinBox(group);
    m_polySides->setRange(3, 1024);
    m_polySides->setSingleStep(1);
    m_polySides->setValue(shape->polySides());
    m_polySides->setAlignment(Qt::AlignRight);
    m_polyW = remember(makeLengthSpin(group, 0.01, 1, shape->polyW() * f.fx), shape->polyW());
    m_polyH = remember(makeLengthSpin(group, 0.01, 1, shape->polyH() * f.fy), shape->polyH());
    m_polyStartAngle = new QDoubleSpinBox(group);
    m_polyStartAngle->setKeyboardTracking(false);
    m_polyStartAngle->setAlignment(Qt::AlignRight);
    m_polyStartAngle->setRange(-360, 360);
    m_polyStartAngle->setDecimals(1);
    m_polyStartAngle->setSingleStep(15);
    m_polyStartAngle->setSuffix(QStringLiteral(" °"));
    m_polyStartAngle->setValue(shape->polyStartAngle() * kDegPerRad);
    remember(m_polyStartAngle, shape->polyStartAngle());
    m_polyRegular = new QCheckBox(tr("正多边形（宽高相等）"), group);
    m_polyRegular->setChecked(CompareRules::shiftedEqual(m_polyW->value(), m_polyH->value()));
    m_polyStar = new QCheckBox(tr("星形 (Star)"), group);
    m_polyStar->setChecked(shape->polyStar());
    m_polyInner = new QDoubleSpinBox(group);
    m_polyInner->setKeyboardTracking(false);
    m_polyInner->setRange(0.1, 0.9);
    m_polyInner->setDecimals(3);
    m_polyInner->setSingleStep(0.01);
    m_polyInner->setValue(shape->polyInner());
    m_polyInner->setEnabled(shape->polyStar());
    remember(m_polyInner, shape->polyInner());
    form->addRow(tr("边数："), m_polySides);
    form->addRow(tr("宽度："), m_polyW);
    form->addRow(tr("高度："), m_polyH);
    form->addRow(tr("起始角："), m_polyStartAngle);
    form->addRow(QString(), m_polyRegular);
    form->addRow(QString(), m_polyStar);
    form->addRow(tr("内凹比："), m_polyInner);
    layout->addWidget(group);

    auto* posGroup = new QGroupBox(tr("位置"), this);
    auto* posForm = makeEditDialogForm(posGroup, kLabels);
    const QPointF pos = shape->position();
    m_polyCx = remember(makePositionSpin(posGroup, pos.x()), pos.x());
    m_polyCy = remember(makePositionSpin(posGroup, pos.y()), pos.y());
    posForm->addRow(tr("中心 X："), m_polyCx);
    posForm->addRow(tr("中心 Y："), m_polyCy);
    layout->addWidget(posGroup);

    connect(m_polyStar, &QCheckBox::toggled, m_polyInner, &QWidget::setEnabled);
    connect(m_polyRegular, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            return;
        const QSignalBlocker block(m_polyH);
        m_polyH->setValue(m_polyW->value());
    });
    connect(m_polyW, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_polyRegular->isChecked())
            return;
        const QSignalBlocker block(m_polyH);
        m_polyH->setValue(v);
    });
    connect(m_polyH, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_polyRegular->isChecked())
            return;
        const QSignalBlocker block(m_polyW);
        m_polyW->setValue(v);
    });
}

// ---- corner slots -----------------------------------------------------------------------

void ShapeEditDialog::onUniformCornerToggled(bool on)
{
    m_uniformRadius->setEnabled(on);
    for (QDoubleSpinBox* box : {m_cornerTL, m_cornerTR, m_cornerBR, m_cornerBL}) {
        box->setEnabled(!on);
        if (on) {
            const QSignalBlocker block(box);
            box->setValue(m_uniformRadius->value());
        }
    }
    if (!on) {
        const QSignalBlocker block(m_uniformRadius);
        m_uniformRadius->setValue(m_cornerTL->value());
    }
}

void ShapeEditDialog::onUniformCornerValueChanged(double value)
{
    if (!m_uniformCorner || !m_uniformCorner->isChecked())
        return;
    for (QDoubleSpinBox* box : {m_cornerTL, m_cornerTR, m_cornerBR, m_cornerBL}) {
        const QSignalBlocker block(box);
        box->setValue(value);
    }
}

void ShapeEditDialog::refreshCornerLimits()
{
    if (!m_rectW || !m_rectH)
        return;
    const double limit = std::max(0.0, std::min(m_rectW->value(), m_rectH->value()) * 0.5);
    for (QDoubleSpinBox* box : {m_uniformRadius, m_cornerTL, m_cornerTR, m_cornerBR, m_cornerBL})
        box->setMaximum(limit);
}

// ---- write back ---------------------------------------------------------------------------

void ShapeEditDialog::applyTo(MarkShape* shape) const
{
    if (!shape)
        return;
    const Factors f = factorsOf(*shape);
    switch (m_page) {
    case Page::Rect: {
        if (shape->kind() != MarkShape::Rect || !m_rectW)
            return;
        const double w = valueOf(m_rectW, f.fx);
        const double h = valueOf(m_rectH, f.fy);
        const double tl = valueOf(m_cornerTL, f.mean);
        const double tr = valueOf(m_cornerTR, f.mean);
        const double br = valueOf(m_cornerBR, f.mean);
        const double bl = valueOf(m_cornerBL, f.mean);
        shape->setRect(QRectF(-w / 2, -h / 2, w, h));
        if (tl > kSharpCorner || tr > kSharpCorner || br > kSharpCorner || bl > kSharpCorner)
            shape->setCornerRadii(tl, tr, br, bl);
        return;
    }
    case Page::Circle: {
        if (shape->kind() != MarkShape::Ellipse || !m_circleR)
            return;
        const double r = valueOf(m_circleR, f.mean);
        shape->setEllipseRadius(r, r);
        shape->setPosition(QPointF(valueOf(m_circleCx, 1.0), valueOf(m_circleCy, 1.0)));
        return;
    }
    case Page::Line: {
        if (shape->kind() != MarkShape::Line || !m_lineX1)
            return;
        // Untouched end points stay exactly where they are.
        if (!touched(m_lineX1) && !touched(m_lineY1) && !touched(m_lineX2) && !touched(m_lineY2))
            return;
        bool invertible = false;
        const QTransform inverse = shape->worldTransform().inverted(&invertible);
        if (!invertible)
            return;
        const QPointF p1(valueOf(m_lineX1, 1.0), valueOf(m_lineY1, 1.0));
        const QPointF p2(valueOf(m_lineX2, 1.0), valueOf(m_lineY2, 1.0));
        if (QLineF(p1, p2).length() < kMinLineLength)
            return;
        shape->setLineEndpoints(inverse.map(p1), inverse.map(p2));
        return;
    }
    case Page::Polygon: {
        if (shape->kind() != MarkShape::Polygon || !m_polySides || !m_polyW || !m_polyH)
            return;
        const double angle = touched(m_polyStartAngle) ? m_polyStartAngle->value() * kRadPerDeg
                                                       : m_stored.value(m_polyStartAngle).stored;
        shape->setPolygon(m_polySides->value(), valueOf(m_polyW, f.fx), valueOf(m_polyH, f.fy), angle);
        shape->setPolygonStar(m_polyStar->isChecked());
        shape->setPolygonInnerRatio(valueOf(m_polyInner, 1.0));
        if (m_polyCx && m_polyCy)
            shape->setPosition(QPointF(valueOf(m_polyCx, 1.0), valueOf(m_polyCy, 1.0)));
        return;
    }
    case Page::None:
        return;
    }
}
