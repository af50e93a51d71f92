#include "document/markdocument.h"

#include "document/comparerules.h"
#include "document/markobject.h"

#include <QDebug>
#include <cmath>
#include <cstring>

namespace {

const QRgb kDefaultColors[16] = {
    0xFF000000, 0xFFE61E1E, 0xFF1EB41E, 0xFF1E50E6, 0xFFE6C81E, 0xFFDC1EDC, 0xFF1EC8C8, 0xFF969696,
    0xFFFF8000, 0xFF8000FF, 0xFF008040, 0xFF804000, 0xFFFF80C0, 0xFF4080C0, 0xFFC0C040, 0xFF40C0C0,
};

bool validSlot(int slot)
{
    return slot >= 0 && slot < MarkParams::kSlotCount;
}

} // namespace

MarkDocument::MarkDocument(QObject* parent)
    : QObject(parent)
    , m_params(new MarkParams[MarkParams::kSlotCount])
{
    initParams();
}

MarkDocument::~MarkDocument() = default;

void MarkDocument::initParams()
{
    for (int i = 0; i < MarkParams::kSlotCount; ++i)
        m_params[i] = MarkParams();
    initDefaultColors();
}

// ---- objects -----------------------------------------------------------------

quint64 MarkDocument::addObject(std::unique_ptr<MarkObject> object)
{
    if (!object)
        return 0;
    quint64 id = object->id();
    if (id == 0) {
        id = ++m_idCounter;
        object->setId(id);
    } else {
        if (m_index.contains(id))
            return 0;
        m_idCounter = std::max(m_idCounter, id);
    }
    object->setDocument(this);
    m_index.insert(id, object.get());
    m_objects.push_back(std::move(object));
    markModified();
    emit objectAdded(id);
    return id;
}

MarkObject* MarkDocument::findById(quint64 id) const
{
    return m_index.value(id, nullptr);
}

void MarkDocument::notifyObjectChanged(quint64 id)
{
    markModified();
    emit objectChanged(id);
}

void MarkDocument::scheduleGeometryRebuild(quint64 id, bool immediate)
{
    Q_UNUSED(immediate);
    m_pendingRebuilds.insert(id);
}

// ---- layer parameter blocks ----------------------------------------------------

const MarkParams& MarkDocument::params(int slot) const
{
    return m_params[validSlot(slot) ? slot : 0];
}

void MarkDocument::setParams(int slot, const MarkParams& block)
{
    if (!validSlot(slot))
        return;
    std::memcpy(static_cast<void*>(&m_params[slot]), &block, sizeof(MarkParams));
    markModified();
    emit paramsChanged(slot);
}

void MarkDocument::clearParams(int slot)
{
    if (!validSlot(slot))
        return;
    m_params[slot] = MarkParams(); // all zero, opaque black: not the default colour
    markModified();
    emit paramsChanged(slot);
}

void MarkDocument::notifyParamsChanged(int slot)
{
    markModified();
    emit paramsChanged(slot);
}

void MarkDocument::loadParamsFromBytes(const QByteArray& bytes)
{
    if (bytes.size() != MarkParams::kRunSize) {
        qWarning() << "[MarkDocument] loadParamsFromBytes: 长度不符" << bytes.size() << "!="
                   << MarkParams::kRunSize;
        return;
    }
    std::memcpy(static_cast<void*>(m_params.get()), bytes.constData(), MarkParams::kRunSize);
    markModified();
    emit paramsReloaded();
}

QColor MarkDocument::defaultLayerColor(int slot)
{
    if (slot >= 0 && slot < 16)
        return QColor::fromRgba(kDefaultColors[slot]);
    return QColor::fromRgba(MarkParams::kBlack);
}

void MarkDocument::initDefaultColors()
{
    for (int i = 0; i < 16; ++i)
        m_params[i].color = kDefaultColors[i];
}

void MarkDocument::setDocumentParams(const DocumentMarkParams& params)
{
    double v = params.endTcUs;
    if (v > DocumentMarkParams::kMaxEndTcUs)
        v = DocumentMarkParams::kMaxEndTcUs;
    if (!(v > 0.0))
        v = 0.0; // negative, zero or NaN
    if (CompareRules::shiftedEqual(m_documentParams.endTcUs, v))
        return;
    m_documentParams.endTcUs = v;
    markModified();
    emit documentParamsChanged();
}

// ---- modified flag ------------------------------------------------------------

void MarkDocument::markModified()
{
    if (m_modified)
        return;
    m_modified = true;
    emit modifiedChanged(true);
}

void MarkDocument::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}
