// One lazily created instance per manager class. Creation is the only locked step; tests
// tear every instance down through ResetAllSingletons(), never by leaking one into the next.
#pragma once

#include <mutex>

namespace skymap {

// Registers a destroy function for each created instance; ResetAllSingletons() runs them
// newest first.
void RegisterSingletonReset(void (*reset)());
void ResetAllSingletons();

namespace detail {
// One lazily made instance per (type, registry): creation is the only locked step, and a made
// instance is filed with `Register` so that a reset destroys it. `make` and `destroy` come from
// the holder, so a class may keep its constructor and destructor private to its holder.
template <class T, void (*Register)(void (*)())>
class LazyInstance {
public:
    static T& Get(T* (*make)(), void (*destroy)(T*)) {
        if (T* existing = s_instance) return *existing;
        std::lock_guard<std::mutex> lock(s_lock);
        if (!s_instance) {
            s_instance = make();  // on throw nothing is stored and the error propagates
            s_destroy = destroy;
            Register(&Reset);
        }
        return *s_instance;
    }
    static bool Exists() { return s_instance != nullptr; }

private:
    static void Reset() {
        s_destroy(s_instance);
        s_instance = nullptr;
    }
    static inline T* s_instance = nullptr;
    static inline void (*s_destroy)(T*) = nullptr;
    static inline std::mutex s_lock;
};
}  // namespace detail

template <class T>
class Singleton {
public:
    static T& singleton() {
        return detail::LazyInstance<T, &RegisterSingletonReset>::Get([] { return new T(); },
                                                                     [](T* p) { delete p; });
    }
    static bool Exists() { return detail::LazyInstance<T, &RegisterSingletonReset>::Exists(); }

protected:
    Singleton() = default;
    ~Singleton() = default;
};

}  // namespace skymap
