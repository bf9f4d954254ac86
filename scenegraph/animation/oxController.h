#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"

namespace ox {

// Base of the controllers that scene objects hold by index. The controller
// drives one object, kept as a plain pointer (no reference, so that an object
// and its controllers do not keep each other alive).
class OX_SCENEGRAPH_API oxController : public oxObject {
    OX_DECLARE_RTTI
public:
    ~oxController() override = default;

    // True when the controller changed something.
    virtual bool Update(double time);
    virtual void SetObject(oxObject* object) { mObject = object; }
    oxObject* GetObject() const { return mObject; }

protected:
    oxController() = default;

private:
    oxObject* mObject = nullptr;
};

} // namespace ox
