// The entry component: the only object the platform creates and calls by itself. It wakes the
// module (permissions, celestial frame, orientation, frame rate, catalogue load), hands over to
// the frame driver once the catalogue is in, and receives every host message.
#pragma once

#include <string>

#include "platform/core/scene.h"
#include "platform/core/task.h"

namespace skymap {

class Camera;
struct HostMessage;

class AppEntry : public Behaviour {
public:
    // Supplied by the scene.
    Transform* UIRoot = nullptr;
    Camera* UICamera = nullptr;
    SceneObject* OtherAssets = nullptr;

    CompletionSource<void> loadCsvSources;
    bool ReadyUpdate = false;
    bool hasFocus = true;

    static inline AppEntry* Instance = nullptr;
    // True while the user star overlay fetches the user's stars; a serchByName waits for it.
    static inline bool needWaitAddStar = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override {}
    void OnApplicationFocus(bool focus) { hasFocus = focus; }
    void OnDestroy() override;

    // Routes one host message by its method name.
    void OnHostMessage(const std::string& method, const std::string& arg);

    // Host messages.
    void getFocus(const std::string& arg);
    void quit(const std::string& arg);
    void setPortrait(const std::string& arg);
    void setLandscape(const std::string& arg);
    void serchByName(const std::string& arg);
    void voiceDuration(const std::string& arg);
    void voicePause(const std::string& arg);
    void voiceEnable(const std::string& arg);
    void sendUid(const std::string& arg);
    void settingTips(const std::string& arg);
    void onAudioEnd(const std::string& arg);
    void showFPS(const std::string& arg);

    // The user star overlay reports the end of its fetch. A failed fetch also ends the wait of
    // a pending serchByName, so the request is not held forever.
    static void OnUserStarFetchEnded(bool succeeded);


private:
    Task StartAsync();
    Task SerchByNameAsync(std::string name);
};

}  // namespace skymap
