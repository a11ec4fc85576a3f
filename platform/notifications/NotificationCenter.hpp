#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/MainQueue.hpp"

namespace velto {

// One posted notification: its name, the identity of the object it concerns
// (a defaults store, a document; null for none) and any value that goes
// with it (a settings change, for example).
struct Notification {
    std::string name;
    const void* object = nullptr;
    std::any value;
};

class NotificationCenter;

// Keeps an observer registered; destroying (or resetting) the token removes
// it, also in the middle of a delivery: a removed observer is not called
// again, not even later in the same delivery.
class NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(NotificationToken&&) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    ~NotificationToken();

    void reset();
    explicit operator bool() const { return observer_ != nullptr; }

private:
    friend class NotificationCenter;
    struct Observer;
    struct Registry;
    NotificationToken(std::shared_ptr<Observer> observer, std::weak_ptr<Registry> registry)
        : observer_(std::move(observer)), registry_(std::move(registry)) {}
    std::shared_ptr<Observer> observer_;
    std::weak_ptr<Registry> registry_;
};

// Delivers notifications synchronously on the posting thread, to the
// observers of the name in registration order. An observer may filter on the
// object's identity and may ask for the main queue: then a post on the main
// thread calls it at once and a post from another thread hands the call to
// the main queue without waiting. Observers may post and may add or remove
// observers. Thread-safe.
class NotificationCenter {
public:
    enum class Delivery { postingThread, mainQueue };
    using Callback = std::function<void(const Notification&)>;

    explicit NotificationCenter(MainQueue mainQueue = MainQueue::standard());
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre (main queue over the Qt event loop).
    static NotificationCenter& defaultCenter();

    // `object` null observes every object.
    [[nodiscard]] NotificationToken addObserver(std::string_view name, const void* object, Delivery delivery,
                                                Callback callback);
    void post(std::string_view name, const void* object = nullptr, std::any value = {});

private:
    MainQueue mainQueue_;
    std::shared_ptr<NotificationToken::Registry> registry_;
};

} // namespace velto
