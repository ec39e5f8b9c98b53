// Takes one fix from the device's location service shortly after start and moves the sky
// there (the sky box and the celestial frame). Owns nothing but its copy of the position.
#pragma once

#include "core/Singleton.h"
#include "platform/core/task.h"

namespace skymap {

class AutoPositionManager : public Singleton<AutoPositionManager> {
public:
    float longitude = 0;
    float latitude = 0;
    bool DataState = false;  // true once a device fix has been applied

    // Copies the sky box position, then GetAutoPosition().
    void Start();
    void GetAutoPosition();
    void RequestFineLocation();
    // Waits for the service, waits one second, applies the fix and stops the service.
    Task SetData();
    // Applies a location fix: the sky box, then the celestial frame, then the service is stopped.
    void ApplyFix(float lat, float lon);
};

}  // namespace skymap
