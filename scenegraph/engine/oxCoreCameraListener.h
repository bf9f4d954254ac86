#pragma once

namespace ox {

// Told by camera updaters after every camera change.
class oxCoreCameraListener {
public:
    virtual ~oxCoreCameraListener() = default;
    virtual void cameraChanged() {}

protected:
    oxCoreCameraListener() = default;
};

} // namespace ox
