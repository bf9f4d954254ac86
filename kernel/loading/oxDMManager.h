#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydUnit.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace kyd {

class AttributesDictionary;
class oxDMDatabase;

// The model manager: owns the model database and keeps the scene unit and
// the frames in which the user looks at the model.
class KYD_KERNEL_API oxDMManager : public QObject {
    Q_OBJECT
public:
    oxDMManager(uint64_t programTimeStamp, bool simplificationEnabled);
    ~oxDMManager() override;

    const oxDMDatabase& getDatabase() const { return *mDatabase; }
    oxDMDatabase& editDatabase() { return *mDatabase; }

    // Metres per scene unit; 0 while no model is loaded.
    double getSceneUnitsFactor() const { return mSceneUnitsFactor; }
    void setSceneUnits(double factor) { mSceneUnitsFactor = factor; }
    Unit getSceneUnits() const { return GetSceneUnitsEnumFromValue(float(mSceneUnitsFactor)); }
    // The unit within 0.001 of the length; 4 for 0 and for any other length.
    static Unit GetSceneUnitsEnumFromValue(float metres);

    // Axis 1 of the current frame: the "up" axis.
    const Wm4::Vector3<float>& getReferenceAxe() const { return mCurrentFrame[1]; }
    void getCurrentFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1, Wm4::Vector3<float>& axis2) const;
    void getCurrentTargetFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                               Wm4::Vector3<float>& axis2) const;
    // The axes as given, not normalised. Animating leaves the target frame
    // where it is, so that an animation can move toward it step by step.
    void setReferenceFrame(const Wm4::Vector3<float>& axis0, const Wm4::Vector3<float>& axis1,
                           const Wm4::Vector3<float>& axis2, bool animating);

    const AttributesDictionary* getAttributesDictionary() const { return mAttributes.get(); }
    AttributesDictionary* editAttributesDictionary() { return mAttributes.get(); }

    // Simplification ratios in the order the levels use them: descending,
    // 1 first, no repeats, nothing below the smallest normal float, values
    // between 1 and 2 taken as 1. True when the list changed.
    static bool correctRatios(std::vector<float>& ratios);

    uint64_t getProgramTimeStamp() const { return mProgramTimeStamp; }
    bool isSimplificationEnabled() const { return mSimplificationEnabled; }

signals:
    void upAxeChanged();

private:
    Wm4::Vector3<float> mCurrentFrame[3] = {Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::ZERO,
                                            Wm4::Vector3<float>::ZERO};
    Wm4::Vector3<float> mCurrentTargetFrame[3] = {Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::ZERO,
                                                  Wm4::Vector3<float>::ZERO};
    uint64_t mProgramTimeStamp;
    double mSceneUnitsFactor = 0.0;
    std::unique_ptr<oxDMDatabase> mDatabase;
    std::unique_ptr<AttributesDictionary> mAttributes;
    bool mSimplificationEnabled;
};

} // namespace kyd
