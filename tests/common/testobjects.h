#pragma once

#include "document/markobject.h"

#include <QPainterPath>
#include <memory>

// A minimal concrete mark object whose outline the test sets directly.
class TestObject : public MarkObject
{
public:
    explicit TestObject(MarkObjectType type = MarkObjectType::Shape)
        : MarkObject(type)
    {
    }

    void setPath(const QPainterPath& path)
    {
        m_path = path;
        markDirty();
        markFillDirty();
        onGeometryChanged();
    }

    const QPainterPath& localPath() const override { return m_path; }

    std::unique_ptr<MarkObject> clone() const override
    {
        auto copy = std::make_unique<TestObject>(type());
        copyBaseTo(*copy, true);
        copy->m_path = m_path;
        return copy;
    }

    int markDirtyCalls() const { return m_markDirtyCalls; }
    void markDirty() const override
    {
        ++m_markDirtyCalls;
        MarkObject::markDirty();
    }

    int bitmapInvertChanges() const { return m_bitmapInvertChanges; }

    static QPainterPath rect(double x, double y, double w, double h)
    {
        QPainterPath p;
        p.addRect(x, y, w, h);
        return p;
    }

protected:
    void onBitmapInvertChanged() override { ++m_bitmapInvertChanges; }

private:
    QPainterPath m_path;
    mutable int m_markDirtyCalls = 0;
    int m_bitmapInvertChanges = 0;
};
