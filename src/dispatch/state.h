// Shared state registered once at start and looked up by type.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace brivanta::dispatch {

// A value behind its own mutex; `lock()` gives access for the life of the returned guard.
template <typename T>
class Guarded {
public:
    template <typename... A>
    explicit Guarded(A&&... a) : value_(std::forward<A>(a)...) {}

    class Access {
    public:
        Access(std::mutex& m, T& v) : lock_(m), value_(v) {}
        T* operator->() { return &value_; }
        T& operator*() { return value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T& value_;
    };
    Access lock() { return Access(mutex_, value_); }

private:
    std::mutex mutex_;
    T value_;
};

class State {
public:
    template <typename T>
    void put(std::shared_ptr<T> object) {
        std::lock_guard<std::mutex> g(mutex_);
        objects_[std::type_index(typeid(T))] = std::move(object);
    }
    // The registered instance, or nullptr when none was registered.
    template <typename T>
    std::shared_ptr<T> get() const {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = objects_.find(std::type_index(typeid(T)));
        if (it == objects_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

// The process's one registry, filled by start-up before the window exists.
State& shared_state();

}  // namespace brivanta::dispatch
