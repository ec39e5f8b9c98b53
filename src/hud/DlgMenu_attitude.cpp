// The display's attitude and calibration controls: the gyroscope toggle and state panel, the
// compass calibration panel with its accuracy score, the hint lines and the entry to the camera
// calibration.
#include "hud/DlgCompass.h"
#include "hud/DlgMenu_landscape.h"
#include "view/InputManager.h"

namespace skymap {

void DlgMenu_landscape::InitAttitudeControls() {}

void DlgMenu_landscape::SetGyroState(bool active, bool) {
    // The eyepiece circle is shown only while the view follows the device.
    SetCameraCircleActive(active);
    if (m_Buttons_Gyro_Image_Transform) m_Buttons_Gyro_Image_Transform->gameObject()->SetActive(active);
    DlgCompass::singleton().SetCompassActive(active);
    if (!active && InputManager::Exists()) InputManager::singleton().SyncAimRotationToCurrentCamera();
    IsGyroActive = active;
}

}  // namespace skymap
