#pragma once

#include "scenegraph/core/oxObject.h"
#include "platform/wm4/Wm4Frustum3.h"
#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"

#include <string>

namespace ox {

// Scene camera: a frame {E; D, U, R}, a frustum of six bounds (on the near
// plane for a perspective camera, eye-space extents for an orthographic one)
// and five cached matrices. Matrices act on row vectors (p' = p * M), view
// before projection; projections map the near plane to depth -1 and the far
// plane to +1. Setters never refresh the matrices: call updateMatrices.
class oxCamera : public oxObject {
    OX_DECLARE_RTTI
public:
    enum ConstantFovPolicy : int32_t { KEEP_VERTICAL_FOV = 0, KEEP_HORIZONTAL_FOV = 1 };

    oxCamera();
    ~oxCamera() override = default;

    int GetControllerQuantity() const override { return 0; }
    oxController* GetController(int) const override { return nullptr; }
    void SetControllerQuantity(int) override {}
    bool SetController(int, oxController*) override { return false; }
    bool AttachController(oxController*) override { return false; }
    bool DetachController(oxController*) override { return false; }
    void DetachAllControllers() override {}
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    const Wm4::Vector3<float>& GetLocation() const { return mLocation; }
    const Wm4::Vector3<float>& GetDVector() const { return mDVector; }
    const Wm4::Vector3<float>& GetUVector() const { return mUVector; }
    const Wm4::Vector3<float>& GetRVector() const { return mRVector; }
    void SetLocation(const Wm4::Vector3<float>& location) { mLocation = location; }
    // Re-orthonormalises (Gram-Schmidt in the order D, U, R) when D . (U x R)
    // is off +-1 by more than 0.01; a left-handed orthonormal frame is kept.
    void SetAxes(const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u, const Wm4::Vector3<float>& r);
    void SetFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u,
                  const Wm4::Vector3<float>& r);

    const Wm4::Matrix4<float>& getView() const { return mView; }
    const Wm4::Matrix4<float>& getProjection() const { return mProjection; }
    const Wm4::Matrix4<float>& getViewInverse() const { return mViewInverse; }
    const Wm4::Matrix4<float>& getProjectionInverse() const { return mProjectionInverse; }
    const Wm4::Matrix4<float>& getViewProjection() const { return mViewProjection; }

    float GetDMin() const { return mFrustum[VF_DMIN]; }
    float GetDMax() const { return mFrustum[VF_DMAX]; }
    float GetUMin() const { return mFrustum[VF_UMIN]; }
    float GetUMax() const { return mFrustum[VF_UMAX]; }
    float GetRMin() const { return mFrustum[VF_RMIN]; }
    float GetRMax() const { return mFrustum[VF_RMAX]; }
    bool isPerspective() const { return mPerspective; }
    void setPerspective(bool perspective) { mPerspective = perspective; }

    // Order RMin, RMax, UMin, UMax, DMin, DMax.
    void SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax);
    // Stored order DMin, DMax, UMin, UMax, RMin, RMax.
    void SetFrustum(const float* frustum);
    // Vertical field of view in degrees.
    void SetFrustum(float fovDegrees, float aspect, float dMin, float dMax);
    void GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin, float& dMax) const;
    // False, outputs untouched, unless the frustum is symmetric.
    bool GetFrustum(float& fovDegrees, float& aspect, float& dMin, float& dMax) const;
    const float* GetFrustum() const { return mFrustum; }

    float GetVerticalFov() const;
    float GetHorizontalFov() const;
    void SetVerticalFov(float degrees);
    void SetHorizontalFov(float degrees);
    void SetAspectRatio(float aspect, ConstantFovPolicy policy);

    void updateMatrices();
    void multiplyProjMatrix(const Wm4::Matrix4<float>& matrix);

    // x, y in [0, 1], y = 0 the lower frustum bound; false outside.
    bool getPickRay(float x, float y, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& direction) const;
    // Pixel rows count downwards from the top of the viewport.
    bool getPickRay(int px, int py, int width, int height, Wm4::Vector3<float>& origin,
                    Wm4::Vector3<float>& direction) const;

    Wm4::Frustum3<float> GetFrustumEx() const;

    bool isCameraFrustumStrictlyEqual(const oxCamera& other) const;
    bool isCameraFrameStrictlyEqual(const oxCamera& other) const;
    bool isCameraFrameSimilar(const oxCamera& other, float maxSquaredDistance, float minAbsCosine) const;
    void copyCameraInfoTo(oxCamera& target) const;
    void getMaxScriptParameters(std::string& script, float scale) const;

    void Load(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    enum { VF_DMIN = 0, VF_DMAX = 1, VF_UMIN = 2, VF_UMAX = 3, VF_RMIN = 4, VF_RMAX = 5, VF_QUANTITY = 6 };
    bool isSymmetric() const;

    Wm4::Vector3<float> mLocation{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mDVector{0.0f, 0.0f, -1.0f};
    Wm4::Vector3<float> mUVector{0.0f, 1.0f, 0.0f};
    Wm4::Vector3<float> mRVector{1.0f, 0.0f, 0.0f};
    Wm4::Matrix4<float> mView;
    Wm4::Matrix4<float> mProjection;
    Wm4::Matrix4<float> mViewInverse;
    Wm4::Matrix4<float> mProjectionInverse;
    Wm4::Matrix4<float> mViewProjection;
    std::string mName;
    float mFrustum[VF_QUANTITY] = {1.0f, 2.0f, -0.5f, 0.5f, -0.5f, 0.5f};
    bool mPerspective = true;
};

} // namespace ox
