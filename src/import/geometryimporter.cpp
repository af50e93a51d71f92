/*
 * Recognises a drawing file by its suffix, hands it to the matching parser, and turns the
 * resulting geometry into objects of a document. An import passes through three calls in a fixed
 * order, planImport, prepareShapes and commitImport, which hand one Prepared along;
 * importToDocument runs them in a row on the calling thread. PrepareRun reduces the elements to
 * groups, works out one common offset and builds the shapes, touching neither document nor fonts.
 * CommitRun then adds those shapes, followed or preceded by texts, controls and images, and
 * records the new ids so that the source's groups can be rebuilt last.
 */
#include "import/geometryimporter.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "fonts/nuvfont.h"
#include "import/dstparser.h"
#include "import/dxfparser.h"
#include "import/ezd/ezdfilelog.h"
#include "import/ezd/ezdparser.h"
#include "import/gerberparser.h"
#include "import/pltparser.h"
#include "import/svgparser.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktimer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using GeometryImporterDetail::Group;

namespace {

// From this many shape groups on, the shapes go into one batch without undo.
constexpr int kBatchThreshold = 1000;
// Valid layer ids run from 0 to 255; mapped layers are clamped into this range.
constexpr int kLayerCount = 256;

const QString kDefaultUndoText = QStringLiteral("导入图形");

// The caller has already dealt with EZD, DWG and unknown files. Whatever matches no branch is read
// as DST, so a format newly added to detectFormat needs its own branch here.
ReaderResult readVectorFile(const QString& format, const QString& path)
{
    if (format == QLatin1String("PLT"))
        return PltParser::parseFile(path);
    if (format == QLatin1String("DXF"))
        return DxfParser::parseFile(path);
    if (format == QLatin1String("SVG"))
        return SvgParser::parseFile(path);
    if (format == QLatin1String("GBR"))
        return GerberParser::parseFile(path);
    return DstParser::parseFile(path);
}

// One counter for the whole process, never reset: the first name carries 1.
// Shapes are named on whichever thread prepares an import.
QString autoNameForShape(int type)
{
    static std::atomic<int> s_counter{0};
    QString base;
    switch (type) {
    case ImportGeometry::Element::Circle:
        base = QStringLiteral("圆");
        break;
    case ImportGeometry::Element::Rect:
        base = QStringLiteral("矩形");
        break;
    case ImportGeometry::Element::Ellipse:
        base = QStringLiteral("椭圆");
        break;
    case ImportGeometry::Element::Polygon:
        base = QStringLiteral("多边形");
        break;
    default:
        base = QStringLiteral("图形");
        break;
    }
    // The increment is one atomic step, so two threads cannot draw the same number. All kinds
    // share the counter: a first circle becomes 圆1 and a rectangle after it 矩形2.
    return base + QString::number(++s_counter);
}

// Writes the timing line on every way out of an import.
class ImportTimingLog
{
public:
    // Both references are read in the destructor, not here, so the geometry and the result must
    // outlive this object, and the result may still be filled in after construction.
    ImportTimingLog(const ImportGeometry& geometry, const GeometryImporter::Result& result,
                    const QElapsedTimer* startedAt = nullptr)
        : m_geometry(geometry)
        , m_result(result)
    {
        // A copied timer keeps its original start, so the logged time then covers planning and
        // preparation too, with any wait between the steps.
        if (startedAt && startedAt->isValid())
            m_timer = *startedAt;
        else
            m_timer.start();
    }
    ~ImportTimingLog()
    {
        // After a batch, created and objects come from different sources: the first counts the
        // shapes handed over, the second the ids that came back.
        ezdFileLog(QStringLiteral("[TIME] import format=\"%1\" ms=%2 created=%3 objects=%4 elems=%5 texts=%6 "
                                  "groups=%7 error=\"%8\"")
                       .arg(m_geometry.format)
                       .arg(m_timer.elapsed())
                       .arg(m_result.objectCount)
                       .arg(m_result.objectIds.size())
                       .arg(m_geometry.elements.size())
                       .arg(m_geometry.texts.size())
                       .arg(m_geometry.groups.size())
                       .arg(m_result.error));
    }
    // A copy would write the line a second time when it is destroyed.
    ImportTimingLog(const ImportTimingLog&) = delete;
    ImportTimingLog& operator=(const ImportTimingLog&) = delete;

private:
    const ImportGeometry& m_geometry;
    const GeometryImporter::Result& m_result;
    QElapsedTimer m_timer;
};

// Every path point of every non-group object of the document, for comparing
// imports outside the program.
void writePointsDump(const MarkDocument& document, const QString& path)
{
    // The data goes to a temporary file that replaces the target on commit, so a dump that breaks
    // off leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    // In the stream's default notation this means twelve significant digits, not twelve decimals.
    out.setRealNumberPrecision(12);
    for (const auto& object : document.objects()) {
        if (!object || object->type() == MarkObjectType::Group)
            continue;
        // From here on the name stands for the outline and hides the file name, which is no longer
        // needed.
        const QPainterPath& path = object->worldPath();
        const int n = path.elementCount();
        out << "E " << object->id() << ' ' << n << '\n';
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            out << "P " << i << ' ' << int(e.type) << ' ' << e.x << ' ' << e.y << '\n';
        }
    }
    // The stream buffers its text; without the flush the commit could come before the last lines
    // reach the file.
    out.flush();
    file.commit();
}

// The first half of an import: everything that needs no document and no
// font, so that it may run on a worker thread. The shapes are made here and
// held until the second half adds them.
class PrepareRun
{
public:
    // The prepared import is held by reference and must outlive the run. The three atomics belong
    // to the caller and may each be null.
    PrepareRun(GeometryImporter::Prepared& prepared, const std::atomic<bool>* cancel,
               std::atomic<int>* done, std::atomic<int>* total)
        : m_p(prepared)
        , m_options(prepared.options)
        , m_cancel(cancel)
        , m_done(done)
        , m_total(total)
    {
    }

    // False when cancelled.
    bool run()
    {
        // The clean-up works on a copy, because the second half still reads the texts, controls
        // and images from the stored geometry.
        ImportGeometry work = m_p.geometry;
        work.texts.clear(); // texts travel through their plans
        GeometryImporterDetail::cleanUpElements(work, m_p.geometry, m_p.plans, m_options, m_p.warnings);
        // One object per element: each element's group is made as its shape
        // is, so that a large file never holds every group at once.
        const bool perElement = m_options.mode == ImportOptions::PerElement;
        const QList<Group> groups =
            perElement ? QList<Group>() : GeometryImporterDetail::buildGroups(work, m_options.mode);
        qsizetype groupCount = groups.size();
        if (perElement) {
            // No group list exists in this mode, so the elements with an outline are counted
            // instead; these are the ones addShape turns into shapes.
            groupCount = std::count_if(work.elements.cbegin(), work.elements.cend(),
                                       [](const ImportGeometry::Element& e) { return !e.localPath.isEmpty(); });
        }
        const bool anyPlaced = std::any_of(m_p.plans.cbegin(), m_p.plans.cend(),
                                           [](const GeometryImporterDetail::TextPlan& p) { return p.hasBounds; });
        // A drawing made up of placed texts, controls or images alone is still worth importing.
        // The result is true even when nothing is left, since false means cancelled; the flag lets
        // the second half report the error.
        if (groupCount == 0 && !anyPlaced && m_p.geometry.controls.isEmpty() && m_p.geometry.images.isEmpty()) {
            m_p.nothingToPlace = true;
            return true;
        }
        // Must be known before the first shape is made, as each position includes it. The second
        // half applies the same offset to texts, controls and images, which keeps the drawing
        // together.
        m_p.offset = perElement ? placementOffset(work.elements) : placementOffset(groups);
        m_p.batch = groupCount >= kBatchThreshold;
        m_p.shapes.reserve(size_t(groupCount));
        if (m_total)
            m_total->store(int(groupCount));
        constexpr int kCancelEvery = 256;
        const qsizetype n = perElement ? work.elements.size() : groups.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Polling at 0, 256, 512 and so on keeps a cancel prompt without an atomic access for
            // each shape. The first poll comes before any shape is made.
            if (i % kCancelEvery == 0) {
                if (m_cancel && m_cancel->load())
                    return false;
                if (m_done)
                    m_done->store(int(i));
            }
            if (perElement)
                addShape(GeometryImporterDetail::groupOfElement(work.elements.at(i)));
            else
                addShape(groups.at(i));
        }
        if (m_done)
            m_done->store(int(groupCount));
        // Catches a cancel that came in after the last poll. A cancelled run leaves the shapes
        // made so far in the prepared import, so its contents are then incomplete.
        return !(m_cancel && m_cancel->load());
    }

private:
    // Moves the union of the shapes' scene bounds onto the target centre.
    QPointF placementOffset(const QList<Group>& groups) const
    {
        // Merged groups hold their path in scene coordinates, so the bounds can be joined as they
        // are. Groups made from single elements would not fit here, because their path is relative
        // to the centre.
        Union u;
        for (const Group& g : groups) {
            if (!g.path.isEmpty())
                u.add(g.path.boundingRect());
        }
        return u.offset(m_options);
    }
    // The same for one object per element, whose groups are the elements.
    QPointF placementOffset(const QList<ImportGeometry::Element>& elements) const
    {
        Union u;
        for (const ImportGeometry::Element& e : elements) {
            // An element's path is relative to its centre, so the centre is added to get scene
            // bounds.
            if (!e.localPath.isEmpty())
                u.add(e.localPath.boundingRect().translated(e.center));
        }
        return u.offset(m_options);
    }

    // Collects bounds and derives the placement offset from them, so that both overloads above
    // follow the same rules.
    struct Union
    {
        QRectF united;
        bool any = false;
        void add(const QRectF& r)
        {
            // A box without any extent, such as a single point, is left out. A horizontal line has
            // a height of 0 but a width, and still counts.
            if (r.width() == 0 && r.height() == 0)
                return;
            united = any ? united.united(r) : r;
            any = true;
        }
        QPointF offset(const ImportOptions& options) const
        {
            // The drawing stays where the file has it if the caller asks for that, if there are no
            // bounds, or if the union has no area, as with one horizontal line.
            if (!any || !(united.width() > 0 && united.height() > 0) || options.preservePosition)
                return QPointF(0, 0);
            // For example, bounds from (10, 20) with size 40 by 60 have their centre at (30, 50);
            // a target of (0, 0) then gives an offset of (-30, -50).
            return QPointF(options.targetCenterX, options.targetCenterY) - united.center();
        }
    };

    void addShape(const Group& g)
    {
        if (g.path.isEmpty())
            return;
        using Element = ImportGeometry::Element;
        auto shape = std::make_unique<MarkShape>();
        // Placed first, so that an outline not centred on its origin is
        // compensated rather than shifted.
        shape->setPosition(g.center + m_p.offset);
        bool parametric = false; // built again from its parameters, not from the path
        if (m_options.mode != ImportOptions::PerElement) {
            // The scene path is moved back to the origin because the position already holds the
            // centre. A path from x 100 to 140 has its centre at 120 and is stored as -20 to 20.
            shape->setPath(g.path.translated(-g.center));
        } else if (g.type == Element::Rect && g.rectW > 0 && g.rectH > 0) {
            // Centred on the origin, since the position is the centre: a rectangle of 30 by 10
            // starts at (-15, -5). One without a positive width and height fails the test and
            // falls through to its path.
            shape->setRect(QRectF(-g.rectW / 2, -g.rectH / 2, g.rectW, g.rectH));
            if (g.cornerTL > 0 || g.cornerTR > 0 || g.cornerBR > 0 || g.cornerBL > 0)
                shape->setCornerRadii(g.cornerTL, g.cornerTR, g.cornerBR, g.cornerBL);
            parametric = true;
        } else if (g.type == Element::Ellipse && g.ellipseRx > 0 && g.ellipseRy > 0) {
            // Radii become a box: 8 and 3 give a corner at (-8, -3) and a size of 16 by 6.
            shape->setEllipse(QRectF(-g.ellipseRx, -g.ellipseRy, 2 * g.ellipseRx, 2 * g.ellipseRy));
            parametric = true;
        } else if (g.type == Element::Polygon && g.polygonW > 0 && g.polygonH > 0) {
            shape->setPolygon(g.polygonSides, g.polygonW, g.polygonH, g.polygonStartAngleRad);
            if (g.polygonStar) {
                shape->setPolygonStar(true);
                shape->setPolygonInnerRatio(g.polygonInnerRatio);
            }
            parametric = true;
        } else if (m_options.circleAsEllipse && g.isCircle) {
            // The size is measured from the file's own path, so the shape does not count as
            // parametric, and neither rotation nor mirror is applied to it below.
            const QSizeF size = g.circleBounds.size();
            shape->setEllipse(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
            ++m_p.circleCount;
        } else {
            // Elements without usable parameters keep the outline from the file, already relative
            // to the centre set above.
            shape->setPath(g.path);
        }
        // Only shapes rebuilt from parameters are turned here; an angle of up to 1e-12 degrees
        // counts as none.
        if (parametric && std::abs(g.rotationDeg) > 1e-12)
            shape->setRotation(g.rotationDeg);

        // One object for the whole drawing joins elements of several layers, so it has no layer
        // index of its own and stays on the default layer.
        const bool mapping = m_options.mode == ImportOptions::PerLayer || m_options.mode == ImportOptions::PerElement;
        quint64 layer = m_options.defaultLayerId;
        if (m_options.mapLayerToLayer && mapping) {
            ++m_p.layerMappedCount;
            // The sum is taken in 64 bits, so it cannot overflow before the clamp. With a start
            // layer of 10, index 3 becomes layer 13, while index 250 would give 260 and ends up on
            // 255.
            layer = quint64(std::clamp<qint64>(qint64(g.layerIndex) + m_options.startLayer, 0, kLayerCount - 1));
        }
        // A path taken from the file already holds the source's mirror;
        // only a shape built from its parameters needs it again.
        if (parametric && !g.mirror.isIdentity())
            shape->setExtraTransform(g.mirror);
        shape->setLayerId(layer);
        shape->setName(g.name.isEmpty() ? autoNameForShape(g.type) : g.name);
        GeometryImporterDetail::applyFillRule(*shape, g.fills);
        // The shape and its source id are appended together, so that the same index finds both;
        // the second half relies on this pairing.
        m_p.shapes.push_back(std::move(shape));
        m_p.shapeSrcIds.append(g.srcId);
    }

    GeometryImporter::Prepared& m_p;
    const ImportOptions& m_options;
    const std::atomic<bool>* m_cancel;
    std::atomic<int>* m_done;
    std::atomic<int>* m_total;
};

// The second half, on the GUI thread: texts, barcodes, steps and images are
// made, and everything goes into the document.
class CommitRun
{
public:
    // The document is used right in the initialisers, so it must not be null; commitImport has
    // refused that case beforehand.
    CommitRun(MarkDocument* document, GeometryImporter::Prepared& prepared, GeometryImporter::Result& result)
        : m_document(document)
        , m_executor(document->executor())
        , m_p(prepared)
        , m_geometry(prepared.geometry)
        , m_options(prepared.options)
        , m_result(result)
        , m_undoText(prepared.options.undoText.isEmpty() ? kDefaultUndoText : prepared.options.undoText)
    {
        // One slot per source image and control, filled with 0 for "not created", so that an index
        // keeps its meaning even when an object is skipped.
        m_created.imageIds = QList<quint64>(m_geometry.images.size(), 0);
        m_created.controlIds = QList<quint64>(m_geometry.controls.size(), 0);
    }

    // False (with the error set) when nothing can be placed.
    bool run()
    {
        // Passed on before the check below, so that the warnings reach the caller even when
        // nothing can be placed.
        for (const QString& note : std::as_const(m_p.warnings))
            addWarning(note);
        if (m_p.nothingToPlace) {
            m_result.error = QStringLiteral("无可导入的图元");
            return false;
        }
        m_result.circleCount += m_p.circleCount;
        m_result.layerMappedCount += m_p.layerMappedCount;
        if (m_p.batch) {
            // Batched shapes are counted here in one go but added further down, after the texts,
            // controls and images, and no macro is opened for them.
            m_result.objectCount += int(m_p.shapes.size());
        } else {
            // Everything added up to endMacro becomes one undo step. There must be no return in
            // between, or the macro would stay open.
            m_executor->beginMacro(m_undoText);
            for (size_t i = 0; i < m_p.shapes.size(); ++i)
                addRule(std::move(m_p.shapes[i]), m_p.shapeSrcIds.at(qsizetype(i)));
            // The objects have been moved out and only null pointers remain.
            m_p.shapes.clear();
        }
        for (const GeometryImporterDetail::TextPlan& plan : std::as_const(m_p.plans))
            addPlanned(plan);
        for (int i = 0; i < m_geometry.controls.size(); ++i)
            m_created.controlIds[i] = addControl(m_geometry.controls.at(i));
        for (int i = 0; i < m_geometry.images.size(); ++i)
            m_created.imageIds[i] = addImage(m_geometry.images.at(i));

        if (m_p.batch)
            addBatch();
        else
            m_executor->endMacro();

        // Comes last because it looks up the ids collected in m_created, including those which a
        // batch delivers only just before.
        GeometryImporterDetail::rebuildSourceGroups(m_document, m_geometry, m_options, m_created);
        // Written only when the environment variable is set; its value is the path of the dump.
        if (qEnvironmentVariableIsSet("EZD_POINTS_DUMP"))
            writePointsDump(*m_document, qEnvironmentVariable("EZD_POINTS_DUMP"));
        return true;
    }

private:
    // Each call counts one mapped object, so call it once per object. The clamping follows the
    // same rule as for shapes.
    quint64 layerFor(int layerIndex)
    {
        if (!m_options.mapLayerToLayer)
            return m_options.defaultLayerId;
        ++m_result.layerMappedCount;
        return quint64(std::clamp<qint64>(qint64(layerIndex) + m_options.startLayer, 0, kLayerCount - 1));
    }

    // Takes over the object and returns its id, or 0 if the executor did not add it, in which case
    // nothing is counted. A source id of 0 means there is none to remember.
    quint64 addRule(std::unique_ptr<MarkObject> object, int srcId)
    {
        const quint64 id = m_executor->addObject(std::move(object), m_undoText);
        if (id == 0)
            return 0;
        ++m_result.objectCount;
        m_result.objectIds.append(id);
        if (srcId != 0)
            m_created.bySrcId.insert(srcId, id);
        return id;
    }

    void addWarning(const QString& line)
    {
        if (line.isEmpty())
            return;
        // The line break goes in front of every line but the first, so the text never ends with an
        // empty line.
        if (!m_result.warning.isEmpty())
            m_result.warning += QLatin1Char('\n');
        m_result.warning += line;
    }

    void addPlanned(const GeometryImporterDetail::TextPlan& plan)
    {
        QStringList notes;
        // The maker may return no object and still leave notes, so the notes are passed on before
        // the pointer is tested.
        std::unique_ptr<MarkObject> object =
            GeometryImporterDetail::makePlannedObject(plan, m_geometry, m_options, m_p.offset, notes);
        for (const QString& note : std::as_const(notes))
            addWarning(note);
        if (!object)
            return;
        object->setLayerId(layerFor(plan.element.layerIndex));
        addRule(std::move(object), plan.element.srcId);
    }

    // Any kind other than a delay or a wait for input becomes an output. Controls are found again
    // through their index in controlIds, hence the source id of 0.
    quint64 addControl(const ImportGeometry::ControlObject& c)
    {
        std::unique_ptr<MarkObject> object;
        if (c.kind == ImportGeometry::ControlObject::Delay) {
            object = std::make_unique<MarkTimer>(c.delayMs);
        } else if (c.kind == ImportGeometry::ControlObject::WaitInput) {
            auto io = std::make_unique<MarkIO>(MarkIO::WaitInput);
            io->setPort(c.port);
            object = std::move(io);
        } else {
            auto io = std::make_unique<MarkIO>(MarkIO::Output);
            io->setPort(c.port);
            io->setValue(c.level);
            object = std::move(io);
        }
        object->setPosition(c.center + m_p.offset);
        object->setLayerId(layerFor(c.layerIndex));
        if (!c.name.isEmpty())
            object->setName(c.name);
        return addRule(std::move(object), 0);
    }

    quint64 addImage(const ImportGeometry::ImageElement& e)
    {
        // The 0 stays in this image's slot, so the images after it keep their own index.
        if (e.image.isNull())
            return 0;
        auto image = std::make_unique<MarkImage>();
        image->setImage(e.image);
        const int w = e.image.width();
        const int h = e.image.height();
        // The scale is millimetres per pixel: 50 mm across 200 pixels gives 0.25. An unknown width
        // yields 0 and is replaced by 1 below; an unknown height then takes the horizontal scale,
        // which keeps the pixels square.
        double sx = e.widthMM > 0 && w > 0 ? e.widthMM / w : 0.0;
        double sy = e.heightMM > 0 && h > 0 ? e.heightMM / h : 0.0;
        if (!(sx > 0))
            sx = 1.0;
        if (!(sy > 0))
            sy = sx;
        image->setScale(QPointF(sx, sy));
        image->setPosition(e.center + m_p.offset);
        image->setLayerId(layerFor(e.layerIndex));
        if (!e.name.isEmpty())
            image->setName(e.name);
        return addRule(std::move(image), 0);
    }

    void addBatch()
    {
        // The shapes and the index are moved into the executor; clearing them afterwards brings
        // the moved-from containers into a known, empty state.
        const QList<quint64> ids
            = m_executor->importNumberedBatch(m_p.ticket, std::move(m_p.shapes), std::move(m_p.numberedIndex));
        m_p.shapes.clear();
        m_p.numberedIndex.clear();
        m_result.objectIds += ids;
        // The ids are matched to the source ids by position. The second bound guards against lists
        // of different lengths, and an id of 0 on either side is not recorded.
        for (int i = 0; i < ids.size() && i < m_p.shapeSrcIds.size(); ++i) {
            if (ids.at(i) != 0 && m_p.shapeSrcIds.at(i) != 0)
                m_created.bySrcId.insert(m_p.shapeSrcIds.at(i), ids.at(i));
        }
    }

    MarkDocument* m_document;
    CommandExecutor* m_executor;
    GeometryImporter::Prepared& m_p;
    const ImportGeometry& m_geometry;
    const ImportOptions& m_options;
    GeometryImporter::Result& m_result;
    // A copy, used both for the macro and for each object added.
    const QString m_undoText;
    GeometryImporterDetail::CreatedObjects m_created;
};

// The refusals before anything is added; the error is set on a refusal.
bool refused(GeometryImporter::Result& result, MarkDocument* document, const ImportGeometry& geometry)
{
    // The order matters: the pointer is tested before it is used to ask for the executor or the
    // lock.
    if (!document) {
        result.error = QStringLiteral("MarkDocument 为空");
        return true;
    }
    if (!document->executor()) {
        result.error = QStringLiteral("CommandExecutor 未初始化");
        return true;
    }
    if (!document->isEditable()) {
        result.error = QStringLiteral("文档已锁定，无法导入");
        return true;
    }
    if (!hasImportableContent(geometry)) {
        result.error = QStringLiteral("无可导入的图元");
        return true;
    }
    return false;
}

// Copies everything but the path and the circle data, which groupOfElement sets. A new shape
// parameter has to be added here too, or addShape would see the default value of the group.
void copyParametricFields(Group& g, const ImportGeometry::Element& e)
{
    g.srcId = e.srcId;
    g.mirror = e.mirror;
    g.layerIndex = e.layerIndex;
    g.layerName = e.layerName;
    g.center = e.center;
    g.fills = e.fills;
    g.name = e.name;
    g.type = e.type;
    g.rotationDeg = e.rotationDeg;
    g.rectW = e.rectW;
    g.rectH = e.rectH;
    g.cornerTL = e.cornerTL;
    g.cornerTR = e.cornerTR;
    g.cornerBR = e.cornerBR;
    g.cornerBL = e.cornerBL;
    g.ellipseRx = e.ellipseRx;
    g.ellipseRy = e.ellipseRy;
    g.polygonSides = e.polygonSides;
    g.polygonW = e.polygonW;
    g.polygonH = e.polygonH;
    g.polygonStartAngleRad = e.polygonStartAngleRad;
    g.polygonStar = e.polygonStar;
    g.polygonInnerRatio = e.polygonInnerRatio;
}

} // namespace

namespace GeometryImporterDetail {

// A family the platform silently replaces with another font is not available.
bool fontFamilyAvailable(const QString& family)
{
    const QString name = family.trimmed();
    // Font queries need a GUI application. The cast gives null when there is no application or
    // only a console one, and the family then counts as not available.
    if (name.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QFont font(name);
    // QFontInfo names the font really chosen, not the one asked for, so a substitute shows up as a
    // different family. Case is ignored: "arial" matches "Arial".
    return QFontInfo(font).family().compare(name, Qt::CaseInsensitive) == 0;
}

// The library stroke or SHX font file of the family; empty when none or
// several files match.
QString nuvFontPathForFamily(const QString& family)
{
    const QString name = family.trimmed();
    if (name.isEmpty() || !NuvFontCache::isNuvFamily(name))
        return QString();
    return NuvFontCache::filePathForFamily(name);
}

// The first two modes return paths in scene coordinates, the third paths relative to the centre;
// addShape depends on this difference. Empty outlines yield no group.
QList<Group> buildGroups(const ImportGeometry& geometry, ImportOptions::Mode mode)
{
    QList<Group> out;
    switch (mode) {
    case ImportOptions::OneObject: {
        if (geometry.combinedPath.isEmpty())
            break;
        // Name, type and fills keep their defaults, so the object gets an automatic name and no
        // fill.
        Group g;
        g.path = geometry.combinedPath;
        g.center = geometry.combinedPath.boundingRect().center();
        out.append(g);
        break;
    }
    case ImportOptions::PerLayer: {
        struct Layer
        {
            QPainterPath path;
            QString name;
        };
        std::map<int, Layer> layers; // ascending layer index
        for (const ImportGeometry::Element& e : geometry.elements) {
            if (e.localPath.isEmpty())
                continue;
            // Only the first element of a layer sets its name; a different name on a later element
            // with the same index is ignored.
            auto [it, fresh] = layers.try_emplace(e.layerIndex);
            if (fresh)
                it->second.name = e.layerName;
            // Elements of one layer have different centres, so each path is moved into the scene
            // before they are joined.
            it->second.path.addPath(e.localPath.translated(e.center));
        }
        for (const auto& [index, layer] : layers) {
            Group g;
            g.layerIndex = index;
            g.layerName = layer.name;
            g.path = layer.path;
            g.center = layer.path.boundingRect().center();
            out.append(g);
        }
        break;
    }
    case ImportOptions::PerElement:
        for (const ImportGeometry::Element& e : geometry.elements) {
            if (!e.localPath.isEmpty())
                out.append(groupOfElement(e));
        }
        break;
    }
    return out;
}

Group groupOfElement(const ImportGeometry::Element& e)
{
    Group g;
    copyParametricFields(g, e);
    g.path = e.localPath;
    if (e.type == ImportGeometry::Element::Circle) {
        // Set for this type alone; addShape reads it when circles are to become ellipses.
        g.isCircle = true;
        g.circleBounds = e.localPath.boundingRect();
    }
    return g;
}

void applyFillRule(MarkObject& object, const QList<FillParams>& fills)
{
    // Fills beyond the number of slots an object offers are dropped.
    const int n = std::min<int>(int(fills.size()), MarkObject::kFillGroupCount);
    for (int i = 0; i < n; ++i) {
        const FillParams& f = fills.at(i);
        // A skipped fill leaves its slot untouched and does not move the later ones up. The
        // negated comparison also rejects a spacing that is not a number.
        if (f.type == FillParams::None || !(f.spacing > 1e-6))
            continue;
        object.setFillParams(i, f);
        // The outline setting belongs to the whole object, so the last fill in use decides: true
        // followed by false ends with 0. Without any usable fill it stays as it was.
        object.setOutlineRepeatCount(f.drawOutline ? 1 : 0);
    }
}

} // namespace GeometryImporterDetail

// Goes by the name alone and never opens the file. The text after the last dot counts, in lower
// case, so "board.v2.GTL" is looked up as "gtl"; an empty result means unknown.
QString GeometryImporter::detectFormat(const QString& filePath)
{
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    static const QHash<QString, QString> kFormats{
        {QStringLiteral("plt"), QStringLiteral("PLT")},    {QStringLiteral("hgl"), QStringLiteral("PLT")},
        {QStringLiteral("hpgl"), QStringLiteral("PLT")},   {QStringLiteral("dxf"), QStringLiteral("DXF")},
        {QStringLiteral("dwg"), QStringLiteral("DWG")},    {QStringLiteral("svg"), QStringLiteral("SVG")},
        {QStringLiteral("dst"), QStringLiteral("DST")},    {QStringLiteral("ezd"), QStringLiteral("EZD")},
    };
    const QString format = kFormats.value(suffix);
    if (!format.isEmpty())
        return format;
    static const QList<QRegularExpression> kGerber = [] {
        QList<QRegularExpression> out;
        // The conversion anchors each pattern to the whole suffix, and a star stands for any
        // further characters. So "g[0-9]*" accepts "g1" and "g12" but not "gx", and "gbr" does not
        // accept "gbrx".
        for (const QString& pattern : gerberSuffixPatterns())
            out.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)));
        return out;
    }();
    for (const QRegularExpression& re : kGerber) {
        if (re.match(suffix).hasMatch())
            return QStringLiteral("GBR");
    }
    return QString();
}

// Patterns must be in lower case, because detectFormat lowers the suffix and then matches with
// regard to case.
QStringList GeometryImporter::gerberSuffixPatterns()
{
    return {
        // Generic names and the photoplotter's older ones.
        QStringLiteral("gbr"), QStringLiteral("gerber"), QStringLiteral("grb"), QStringLiteral("gbx"),
        QStringLiteral("ger"), QStringLiteral("pho"), QStringLiteral("art"), QStringLiteral("gdo"),
        // Layer by layer: copper, silkscreen, mask, paste, keep-out, pad masters.
        QStringLiteral("gtl"), QStringLiteral("gbl"), QStringLiteral("gto"), QStringLiteral("gbo"),
        QStringLiteral("gts"), QStringLiteral("gbs"), QStringLiteral("gtp"), QStringLiteral("gbp"),
        QStringLiteral("gko"), QStringLiteral("gpt"), QStringLiteral("gpb"), QStringLiteral("gg[0-9]*"),
        QStringLiteral("gd[0-9]*"),
        // Numbered inner, plane and mechanical layers; the mill and outline
        // layer.
        QStringLiteral("g[0-9]*"), QStringLiteral("gp[0-9]*"), QStringLiteral("gm[0-9]*"), QStringLiteral("gml"),
        QStringLiteral("mil"),
        // Top and bottom copper, silkscreen, mask, paste and assembly.
        QStringLiteral("top"), QStringLiteral("bot"), QStringLiteral("sst"), QStringLiteral("ssb"),
        QStringLiteral("smt"), QStringLiteral("smb"), QStringLiteral("spt"), QStringLiteral("spb"),
        QStringLiteral("ast"), QStringLiteral("asb"),
        // Component and solder side layers.
        QStringLiteral("cmp"), QStringLiteral("sol"), QStringLiteral("stc"), QStringLiteral("sts"),
        QStringLiteral("plc"), QStringLiteral("pls"), QStringLiteral("crc"), QStringLiteral("crs"),
    };
}

GeometryImporter::ParseResult GeometryImporter::parseFile(const QString& filePath)
{
    ParseResult r;
    const QString format = detectFormat(filePath);
    if (format.isEmpty()) {
        r.error = QStringLiteral("无法识别的文件格式：%1").arg(QFileInfo(filePath).fileName());
        return r;
    }
    r.format = format;
    if (format == QLatin1String("EZD")) {
        const EzdParser::Result ezd = EzdParser::parseFile(filePath);
        if (!ezd.ok) {
            r.error = ezd.error;
            return r;
        }
        r.geometry = ezd.geometry;
        // Set only for EZD files; the other formats leave the default.
        r.endTcUs = ezd.maxEndTcUs;
    } else if (format == QLatin1String("DWG")) {
        // The suffix is known although no parser exists for it, so the message can name the format
        // instead of calling it unrecognised.
        r.error = QStringLiteral("暂不支持该格式：%1").arg(format);
        return r;
    } else {
        const ReaderResult read = readVectorFile(format, filePath);
        if (!read.ok) {
            r.error = read.error;
            return r;
        }
        r.geometry = read.geometry;
    }
    // A file that was read without error but holds nothing to import still counts as a failure,
    // with its own message.
    r.ok = hasImportableContent(r.geometry);
    if (!r.ok)
        r.error = QStringLiteral("文件中不含可导入的图形");
    return r;
}

bool GeometryImporter::isFontAvailable(const QString& family)
{
    const QString name = family.trimmed();
    if (name.isEmpty())
        return false;
    // Two sources count: the fonts of the system, and the font files of the library, which need
    // not be installed.
    return GeometryImporterDetail::fontFamilyAvailable(name)
        || !GeometryImporterDetail::nuvFontPathForFamily(name).isEmpty();
}

// Defined here, where the shape types are complete, as destroying a unique_ptr requires. Prepared
// can be moved but not copied, since it owns its shapes.
GeometryImporter::Prepared::Prepared() = default;
GeometryImporter::Prepared::~Prepared() = default;
GeometryImporter::Prepared::Prepared(Prepared&&) noexcept = default;
GeometryImporter::Prepared& GeometryImporter::Prepared::operator=(Prepared&&) noexcept = default;

GeometryImporter::Prepared GeometryImporter::planImport(const ImportGeometry& geometry, const ImportOptions& options)
{
    Prepared p;
    // Started before anything else, so that the timing line includes the planning.
    p.clock.start();
    p.geometry = geometry;
    p.options = options;
    // Returned without plans or an error; prepareShapes then has nothing to do, and commitImport
    // reports the refusal.
    if (!hasImportableContent(geometry))
        return p;
    p.warnings = geometry.warnings;
    p.plans = GeometryImporterDetail::planTexts(geometry, options);
    // Fonts that are missing become an ordinary warning, passed on with those from the file.
    const QString notice = GeometryImporterDetail::missingFontNotice(p.plans);
    if (!notice.isEmpty())
        p.warnings.append(notice);
    return p;
}

bool GeometryImporter::prepareShapes(Prepared& prepared, const std::atomic<bool>* cancel, std::atomic<int>* done,
                                     std::atomic<int>* total)
{
    // True, because false is reserved for a cancelled run.
    if (!hasImportableContent(prepared.geometry))
        return true;
    return PrepareRun(prepared, cancel, done, total).run();
}

GeometryImporter::Result GeometryImporter::commitImport(MarkDocument* document, Prepared& prepared)
{
    Result result;
    {
        // The inner block ends the timing object's life before the return, so it logs the finished
        // result while that still exists in this function.
        const ImportTimingLog timing(prepared.geometry, result, &prepared.clock);
        if (!refused(result, document, prepared.geometry))
            result.ok = CommitRun(document, prepared, result).run();
    }
    // A refused import still holds its shapes; they are freed here rather than kept until the
    // caller drops the prepared import.
    prepared.shapes.clear();
    return result;
}

GeometryImporter::Result GeometryImporter::importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                                            const ImportOptions& options)
{
    // Refused before any text is planned; the line is written before the
    // result is handed back.
    Result refusal;
    // commitImport checks again, but only after the planning and shape building that this early
    // test saves.
    if (refused(refusal, document, geometry)) {
        { const ImportTimingLog timing(geometry, refusal); }
        return refusal;
    }
    Prepared prepared = planImport(geometry, options);
    // Without a cancel flag the call cannot return false, so its result needs no check.
    prepareShapes(prepared, nullptr, nullptr, nullptr);
    return commitImport(document, prepared);
}
