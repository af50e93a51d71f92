#pragma once

#include "document/markobject.h"

#include <QList>

class QPainter;

// A mark object that names its children by id; its outline is the union of
// the children's outlines placed by their own transforms. The document owns
// the children; each carries the group's id as its parent group id.
class MarkGroup : public MarkObject
{
public:
    // A child's placement before it was grouped; kept and stored, never
    // interpreted by the group.
    struct ChildSnapshot
    {
        quint64 id = 0;
        quint64 parentGroupId = 0;
        double px = 0.0; // mm
        double py = 0.0; // mm
        double rotation = 0.0; // degrees
        double sx = 1.0;
        double sy = 1.0;

        bool operator==(const ChildSnapshot& o) const
        {
            return id == o.id && parentGroupId == o.parentGroupId && px == o.px && py == o.py
                && rotation == o.rotation && sx == o.sx && sy == o.sy;
        }
    };

    MarkGroup();
    ~MarkGroup() override;

    const QList<quint64>& children() const { return m_children; }
    const QList<ChildSnapshot>& childSnapshots() const { return m_childSnapshots; }
    void setChildSnapshots(const QList<ChildSnapshot>& snapshots) { m_childSnapshots = snapshots; }
    bool isPathDirty() const { return m_pathDirty; }

    // No duplicates: an id already present changes nothing.
    void addChild(quint64 id);
    void removeChild(quint64 id);
    bool hasChild(quint64 id) const;
    // Replaces the list as it stands, duplicates included: the loader's id
    // repair rewrites entries in place.
    void setChildren(const QList<quint64>& ids);

    // The group's own transform moves its children without touching their
    // fields, and leaves the union outline (in the group's frame) valid.
    void setPosition(const QPointF& p) override;
    void setRotation(double degrees) override;
    void setScale(const QPointF& s) override;

    const QPainterPath& localPath() const override;
    // Rotation and scale act about the group's own coordinate origin.
    QPointF effectiveOrigin() const override;
    std::unique_ptr<MarkObject> clone() const override;
    void markDirty() const override;
    // An empty group with this group's base fields; the caller converts the
    // children itself.
    std::unique_ptr<MarkObject> toEditableShape() const override;

    // Draws every visible child, and the hatches of nested groups, into a
    // painter whose transform already places the group's local frame.
    void paintChildren(QPainter& painter) const;

protected:
    void serializeExtra(QJsonObject& json) const override;
    void deserializeExtra(const QJsonObject& json) override;
    QVariantMap captureExtra() const override;
    void restoreExtra(const QVariantMap& map) override;

private:
    class Painter;

    // Runs one of the group's own transform setters with the union outline kept.
    template<typename Setter>
    void transformSelf(Setter&& setter);

    QList<quint64> m_children;
    QList<ChildSnapshot> m_childSnapshots;
    mutable QPainterPath m_cachedLocalPath;
    mutable bool m_pathDirty = true;
    bool m_selfTransforming = false;
    // Set while the union outline is being built; a damaged file can make a
    // group its own descendant, and re-entry then sees an empty outline.
    mutable bool m_buildingPath = false;
};
