// One lazily created instance per manager class. Creation is the only locked step; tests
// tear every instance down through ResetAllSingletons(), never by leaking one into the next.
#pragma once

#include <mutex>

namespace skymap {

// Registers a destroy function for each created instance; ResetAllSingletons() runs them
// newest first.
void RegisterSingletonReset(void (*reset)());
void ResetAllSingletons();

template <class T>
class Singleton {
public:
    static T& singleton() {
        if (T* existing = s_singleton) return *existing;
        std::lock_guard<std::mutex> lock(s_objectLock);
        if (!s_singleton) {
            s_singleton = new T();  // on throw nothing is stored and the error propagates
            RegisterSingletonReset(&Singleton::Reset);
        }
        return *s_singleton;
    }
    static bool Exists() { return s_singleton != nullptr; }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    static void Reset() {
        delete s_singleton;
        s_singleton = nullptr;
    }
    static inline T* s_singleton = nullptr;
    static inline std::mutex s_objectLock;
};

}  // namespace skymap
