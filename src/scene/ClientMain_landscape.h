// The frame driver: starts every manager in three stages one frame apart, then updates them
// once per frame in a fixed order. Holds no state of its own. It sits above every folder it
// assembles; the entry (core/AppEntry) reaches it through the ClientMain slots.
#pragma once

#include "core/Singleton.h"
#include "platform/core/task.h"

namespace skymap {

class ClientMain_landscape : public Singleton<ClientMain_landscape> {
public:
    // Begins the start sequence; returns once its first stage has run.
    void Start();
    void Update();
    // Asks the module's own server whether to show the extra content. Nothing calls it at start.
    Task CheckShowOtherAsset();

private:
    Task StartSequence();
};

class UIManager_landscape : public Singleton<UIManager_landscape> {
public:
    void Start();
    void Upadate();
};

}  // namespace skymap
