// The camera lookup lives apart from Global.cpp so the settings compile without the renderer.
#include "core/Global.h"

#include "platform/render/render.h"
#include "platform/core/scene.h"

namespace skymap {

Camera* Global::GetCamera() {
    if (!m_Camera) {
        if (SceneObject* obj = Scene::Current().FindDepthFirst(nullptr, "Main Camera"))
            m_Camera = Handle<Camera>(obj->GetComponent<Camera>());
    }
    return m_Camera.get();
}

}  // namespace skymap
