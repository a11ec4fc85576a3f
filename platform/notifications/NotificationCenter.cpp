/*
 * Matches posted notifications to registered observers by name and object, and calls their
 * callbacks. The center owns the registry through a shared pointer, while each token holds its
 * observer strongly and the registry weakly, so a token may outlive its center. A post copies the
 * matching observers under the registry's mutex and calls them after releasing it, which lets a
 * callback post, add or remove without deadlock. The removed flag covers the gap between that copy
 * and the call.
 */
#include "platform/notifications/NotificationCenter.hpp"

#include <algorithm>
#include <atomic>

namespace velto {

struct NotificationToken::Observer {
    std::string name;
    const void* object = nullptr;
    NotificationCenter::Delivery delivery = NotificationCenter::Delivery::postingThread;
    NotificationCenter::Callback callback;
    std::atomic<bool> removed = false;
};

struct NotificationToken::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;

    void remove(const std::shared_ptr<Observer>& observer) {
        // Set before the list is touched, so a post that has already copied this observer still
        // skips it.
        observer->removed = true;
        std::lock_guard lock(mutex);
        // The caller's token still holds the observer, so its callback and captures are not
        // destroyed under the mutex.
        std::erase(observers, observer);
    }
};

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        // The observer held so far is unregistered first; overwriting the pointers alone would
        // leave it in the registry with no token to remove it.
        reset();
        observer_ = std::move(other.observer_);
        registry_ = std::move(other.registry_);
    }
    return *this;
}

NotificationToken::~NotificationToken() { reset(); }

void NotificationToken::reset() {
    if (!observer_) {
        return;
    }
    if (auto registry = registry_.lock()) {
        registry->remove(observer_);
    } else {
        // The center is gone, but a call already handed to the main queue may still hold the
        // observer and checks this flag.
        observer_->removed = true;
    }
    observer_.reset();
    registry_.reset();
}

NotificationCenter::NotificationCenter(MainQueue mainQueue)
    : mainQueue_(std::move(mainQueue)), registry_(std::make_shared<NotificationToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so tokens in static objects can still unregister while the process exits.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationToken NotificationCenter::addObserver(std::string_view name, const void* object, Delivery delivery,
                                                  Callback callback) {
    auto observer = std::make_shared<NotificationToken::Observer>();
    observer->name = std::string(name);
    observer->object = object;
    observer->delivery = delivery;
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->observers.push_back(observer);
    }
    return NotificationToken(observer, registry_);
}

void NotificationCenter::post(std::string_view name, const void* object, std::any value) {
    std::vector<std::shared_ptr<NotificationToken::Observer>> matching;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& observer : registry_->observers) {
            // A post with a null object reaches just the observers registered with null, not those
            // filtering on an object.
            if (observer->name == name && (observer->object == nullptr || observer->object == object)) {
                matching.push_back(observer);
            }
        }
    }
    if (matching.empty()) {
        return;
    }
    auto notification = std::make_shared<const Notification>(Notification{std::string(name), object, std::move(value)});
    bool onMain = mainQueue_.isMainThread();
    for (const auto& observer : matching) {
        if (observer->removed) {
            continue;
        }
        if (observer->delivery == Delivery::mainQueue && !onMain) {
            // The lambda shares ownership of observer and notification, as it may run after this
            // post has returned; it checks the flag again for a removal made in the meantime.
            mainQueue_.async([observer, notification] {
                if (!observer->removed) {
                    observer->callback(*notification);
                }
            });
            continue;
        }
        observer->callback(*notification);
    }
}

} // namespace velto
