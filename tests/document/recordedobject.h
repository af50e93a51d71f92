#pragma once

#include "common/testobjects.h"
#include "document/markobjectfactory.h"
#include "document/markpathjson.h"

#include <QJsonArray>
#include <QJsonObject>

// A test object whose outline travels in its record, so that it survives a
// save and a load; the factory builds it for records of the shape type.
class RecordedShape : public TestObject
{
public:
    RecordedShape()
        : TestObject(MarkObjectType::Shape)
    {
    }

    static std::unique_ptr<MarkObject> create(MarkObjectType type)
    {
        if (type == MarkObjectType::Shape)
            return std::make_unique<RecordedShape>();
        return nullptr;
    }

protected:
    void serializeExtra(QJsonObject& json) const override
    {
        json[QLatin1String("testPath")] = MarkPathJson::toJson(localPath());
    }
    void deserializeExtra(const QJsonObject& json) override
    {
        setPath(MarkPathJson::fromJson(json.value(QLatin1String("testPath")).toArray()));
    }
};

// Installs the test classes in front of the built-in ones for one scope.
class TestCreatorScope
{
public:
    TestCreatorScope() { MarkObjectFactory::setTestCreator(&RecordedShape::create); }
    ~TestCreatorScope() { MarkObjectFactory::setTestCreator(nullptr); }
};
