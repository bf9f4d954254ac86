#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/oxCoreCameraFrame.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace ox {

class oxCameraMovementListener;
class oxCameraNode;

// Moves an engine's camera node once per frame: the current couple's device
// turns input into deltas, its mode turns deltas into camera motion. A timed
// move to a frame takes over while it plays. Devices, modes, listeners and the
// node are not owned; their owners remove them before deleting them.
class OX_GLVIEW_API oxGenericCameraController : public oxGenericControllerInterface {
public:
    // Twelve components whose meaning a device and a mode of one couple agree on.
    class OX_GLVIEW_API MoveDelta {
    public:
        MoveDelta() { mValues.fill(0.0f); }

        // No bounds check: i lies in [0, 12).
        float& operator[](const int& i) { return mValues[size_t(i)]; }
        const float& operator[](const int& i) const { return mValues[size_t(i)]; }
        // Exact float comparison: a NaN component makes two deltas unequal.
        bool operator==(const MoveDelta& other) const;
        bool operator!=(const MoveDelta& other) const { return !(*this == other); }

        // "[ 0 0 ... 0 ]", each component in the stream's default float format.
        std::string toString() const;

    private:
        std::array<float, 12> mValues;
    };

    // Maps a delta onto six outputs: output i = factor i * input (source i).
    class OX_GLVIEW_API Translator {
    public:
        Translator();

        MoveDelta translate(MoveDelta delta) const;

        int mSource[6];
        int mFactor[6];
    };

    class OX_GLVIEW_API CameraDevice {
    public:
        CameraDevice() = default;
        CameraDevice(const CameraDevice&) = default;
        virtual ~CameraDevice() = default;

        virtual void clearDeltas() = 0;
        virtual void setEnabled(bool enabled) = 0;
        // The deltas gathered since the last read; endGetDeltas closes the read.
        virtual const std::vector<MoveDelta>& beginGetDeltas(int elapsedMs) = 0;
        virtual void endGetDeltas() = 0;
    };

    class OX_GLVIEW_API CameraMode {
    public:
        CameraMode() = default;
        CameraMode(const CameraMode&) = default;
        virtual ~CameraMode() = default;

        // True while the mode still moves the camera on its own.
        virtual bool updateMovements(int elapsedMs) = 0;
        virtual void moveToFrame(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                 const Wm4::Vector3<float>& c, const Wm4::Vector3<float>& d, int duration) = 0;
        virtual void moveToFrame(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, int duration) = 0;
        virtual void setEnabled(bool enabled) = 0;
        virtual void setCameraNode(oxCameraNode* node) = 0;
        // True when the delta moved the camera.
        virtual bool setDeltaInputs(const MoveDelta& delta) = 0;
    };

    class OX_GLVIEW_API Listener {
    public:
        Listener() = default;
        Listener(const Listener&) = default;
        virtual ~Listener() = default;

        // Once, when a timed move reaches its target.
        virtual void onMoveToFinished() = 0;
    };

    oxGenericCameraController();
    ~oxGenericCameraController() override;

    // False, nothing changed, when the name is taken. The device is disabled;
    // the mode may be null.
    bool registerCouple(const std::string& name, CameraDevice* device, CameraMode* mode, const Translator& translator);
    bool unregisterCouple(const std::string& name);
    // Switches the current couple off, then the named one on; false, and no
    // couple current, for an unknown name.
    bool setCurrentCouple(const std::string& name);
    std::string getCurrentCouple() const { return mCurrentCoupleName; }
    CameraDevice* getCurrentDevice() const;
    CameraMode* getCurrentMode() const;

    void setCameraNode(oxCameraNode* node);
    oxCameraNode* getCameraNode() const { return mCameraNode; }

    void installListener(Listener* listener);
    void removeListener(Listener* listener);
    void installMovementListener(oxCameraMovementListener* listener);
    void removeMovementListener(oxCameraMovementListener* listener);

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override;

    // A positive duration plays the move in the following updates; otherwise
    // only the position jumps to the target's. A camera node must be set.
    void moveTo(const oxCoreCameraFrame& target, int durationMs);
    void setLinearInterpolation(bool linear) { mLinearInterpolation = linear; }
    bool getLinearInterpolation() const { return mLinearInterpolation; }

    // World coordinates (local false) are turned into the parent's frame; a
    // node without parent takes them as they are.
    static void setCameraLocation(oxCameraNode* node, const Wm4::Vector3<float>& position, bool local, bool update);
    static void setCameraAxes(oxCameraNode* node, const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                              const Wm4::Vector3<float>& right, bool local, bool update);

    // t in [0, 1]: linear position, and eased position 1 - (1 - t)^2; both
    // slerp the orientation along the shorter arc.
    static oxCoreCameraFrame computeInterpolation(const oxCoreCameraFrame& start, const oxCoreCameraFrame& target,
                                                  float t);
    static oxCoreCameraFrame computeNonLinearInterpolation(const oxCoreCameraFrame& start,
                                                           const oxCoreCameraFrame& target, float t);

protected:
    void sendMoveInfo();
    void sendStopInfo();

private:
    struct Couple {
        CameraDevice* device = nullptr;
        CameraMode* mode = nullptr;
        Translator translator;
    };

    void placeCamera(const oxCoreCameraFrame& frame);

    Couple* mCurrentCouple = nullptr;
    oxCameraNode* mCameraNode = nullptr;
    std::map<std::string, Couple> mCouples;
    std::vector<Listener*> mListeners;
    std::vector<oxCameraMovementListener*> mMovementListeners;
    std::string mCurrentCoupleName;
    oxCoreCameraFrame mStartFrame;
    oxCoreCameraFrame mTargetFrame;
    int mElapsedMs = 0;
    int mDurationMs = 0;
    bool mLinearInterpolation = true;
    bool mMovingToFrame = false;
};

} // namespace ox
