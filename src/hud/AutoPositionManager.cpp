#include "hud/AutoPositionManager.h"

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "core/Slots.h"
#include "platform/services/device.h"

namespace skymap {

void AutoPositionManager::Start() {
    const SkyBoxManager& sky = SkyBoxManager::singleton();
    longitude = sky.longitude;
    latitude = sky.latitude;
    GetAutoPosition();
}

void AutoPositionManager::GetAutoPosition() {
    RequestFineLocation();
    SetData().Forget();
}

void AutoPositionManager::RequestFineLocation() {
    if (!Permission::HasUserAuthorizedPermission(Permission::FineLocation))
        Permission::RequestUserPermission(Permission::FineLocation);
    Device::Current().location.Start();
}

Task AutoPositionManager::SetData() {
    // A refused permission or a service that never runs leaves the task waiting and the sky
    // where it is.
    co_await WaitUntil([] { return Device::Current().location.status() == LocationServiceStatus::Running; });
    co_await Delay(1.0f);
    const LocationInfo& fix = Device::Current().location.lastData();
    ApplyFix(fix.latitude, fix.longitude);
}

void AutoPositionManager::ApplyFix(float lat, float lon) {
    longitude = lon;
    latitude = lat;
    SkyBoxManager::singleton().SetPosition(longitude, latitude);
    DataState = true;
    _Cele::ChangeLatLon(latitude, longitude);
    Device::Current().location.Stop();
}

SKYMAP_SLOT(Slot::AutoPositionManager_Start, [] { AutoPositionManager::singleton().Start(); });

}  // namespace skymap
