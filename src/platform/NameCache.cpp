#include "platform/NameCache.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace platform {

using Clock = std::chrono::steady_clock;

void NameAnswers::put(const std::string& name, const std::optional<HostAddress>& address) {
    std::lock_guard lock(mutex_);
    if (!waker_) return;
    answers_.emplace_back(name, address);
    waker_->wake();
}

std::vector<NameAnswers::Answer> NameAnswers::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
}

void NameAnswers::close() {
    std::lock_guard lock(mutex_);
    waker_.reset();
    answers_.clear();
}

// What the cache and its lookup threads share: the threads hold it, so that a lookup under way
// may outlast the cache.
struct NameCache::Shared {
    struct Entry {
        std::optional<HostAddress> address;
        Clock::time_point expires;  // of the answer; none yet: the clock's epoch
        bool asked = false;         // its lookup is under way or waiting its turn
        std::vector<std::weak_ptr<NameAnswers>> waiting;
    };

    Shared(Resolve resolve, std::size_t mostAtOnce, std::chrono::milliseconds lifetime)
        : resolve(std::move(resolve)), mostAtOnce(std::max<std::size_t>(mostAtOnce, 1)), lifetime(lifetime) {}

    const Resolve resolve;
    const std::size_t mostAtOnce;
    const Clock::duration lifetime;

    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::deque<std::string> queue;  // names asked for, their lookup not yet begun
    std::size_t running = 0;        // lookup threads
    bool abandoned = false;
    Clock::time_point pruned;

    // Answers past their lifetime go once a lifetime, so that names no longer listed are not kept.
    void prune(Clock::time_point now) {
        if (now - pruned < lifetime) return;
        pruned = now;
        std::erase_if(entries, [now](const auto& entry) { return !entry.second.asked && entry.second.expires <= now; });
    }
};

NameCache::NameCache(Resolve resolve, std::size_t mostAtOnce, std::chrono::milliseconds lifetime)
    : shared_(std::make_shared<Shared>(std::move(resolve), mostAtOnce, lifetime)) {}

NameCache::~NameCache() {
    std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->queue.clear();
}

NameCache& NameCache::system() {
    static NameCache* const cache = new NameCache(
        [](const std::string& name) { return resolveHost(name, false); }, kNameLookupsAtOnce, kNameLifetime);
    return *cache;
}

NameCache::Known NameCache::find(const std::string& name, const std::shared_ptr<NameAnswers>& answers) {
    std::lock_guard lock(shared_->mutex);
    const auto now = Clock::now();
    shared_->prune(now);
    Shared::Entry& entry = shared_->entries[name];
    if (!entry.asked && now < entry.expires) return {true, entry.address};
    std::erase_if(entry.waiting, [](const std::weak_ptr<NameAnswers>& w) { return w.expired(); });
    entry.waiting.push_back(answers);
    if (entry.asked) return {};
    entry.asked = true;
    shared_->queue.push_back(name);
    if (shared_->running < shared_->mostAtOnce) {
        try {
            std::thread([shared = shared_] { serve(shared); }).detach();
            ++shared_->running;
        } catch (const std::system_error&) {
            // No thread to look it up now: no answer, and nothing remembered of it.
            if (shared_->running == 0) {
                shared_->queue.pop_back();
                shared_->entries.erase(name);
                return {true, std::nullopt};
            }
        }
    }
    return {};
}

void NameCache::serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    while (!shared->abandoned && !shared->queue.empty()) {
        const std::string name = std::move(shared->queue.front());
        shared->queue.pop_front();
        lock.unlock();
        const std::optional<HostAddress> address = shared->resolve(name);
        lock.lock();
        Shared::Entry& entry = shared->entries[name];
        entry.address = address;
        entry.expires = Clock::now() + shared->lifetime;
        entry.asked = false;
        const std::vector<std::weak_ptr<NameAnswers>> waiting = std::exchange(entry.waiting, {});
        lock.unlock();
        for (const std::weak_ptr<NameAnswers>& w : waiting)
            if (const std::shared_ptr<NameAnswers> answers = w.lock()) answers->put(name, address);
        lock.lock();
    }
    --shared->running;
}

}  // namespace platform
