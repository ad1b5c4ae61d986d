// The ping sweeps' name lookups over a resolver that the test holds back: a few at a time, each
// name's once however many ask for it, every asker told, answers kept for their lifetime and no
// longer. Built in the Windows build too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/NameCache.h"

namespace {

using namespace std::chrono_literals;
using platform::HostAddress;
using platform::NameAnswers;
using platform::NameCache;

constexpr auto kHang = 60s;  // only a hang misses this

// An address that tells the name it was made for.
HostAddress addressFor(const std::string& name) {
    HostAddress address;
    address.size = static_cast<int>(std::min(name.size(), sizeof address.bytes));
    std::copy_n(name.begin(), address.size, address.bytes);
    return address;
}

std::string nameOf(const HostAddress& address) {
    return std::string(reinterpret_cast<const char*>(address.bytes), static_cast<std::size_t>(address.size));
}

// Answers a name once the test has released it; names starting with "none" have no address. Its
// state lives as long as the lookups that use it.
class HeldResolver {
public:
    NameCache::Resolve resolve() {
        return [state = state_](const std::string& name) -> std::optional<HostAddress> {
            std::unique_lock lock(state->mutex);
            ++state->calls[name];
            state->most = std::max(state->most, ++state->running);
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->all || state->released.count(name) > 0; });
            --state->running;
            state->changed.notify_all();
            if (name.starts_with("none")) return std::nullopt;
            return addressFor(name);
        };
    }
    void release(const std::string& name) {
        std::lock_guard lock(state_->mutex);
        state_->released.insert(name);
        state_->changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(state_->mutex);
        state_->all = true;
        state_->changed.notify_all();
    }
    bool waitForRunning(int count) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, kHang, [&] { return state_->running == count; });
    }
    std::map<std::string, int> calls() {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }
    int most() {
        std::lock_guard lock(state_->mutex);
        return state_->most;
    }
    ~HeldResolver() { releaseAll(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, int> calls;
        std::set<std::string> released;
        bool all = false;
        int running = 0, most = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class CountingWaker : public platform::SweepWaker {
public:
    void wake() override {
        std::lock_guard lock(mutex_);
        ++wakes_;
        woken_.notify_all();
    }
    bool waitForWakes(int count) {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, kHang, [&] { return wakes_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

struct Asker {
    std::shared_ptr<CountingWaker> waker = std::make_shared<CountingWaker>();
    std::shared_ptr<NameAnswers> answers = std::make_shared<NameAnswers>(waker);
    std::map<std::string, std::optional<HostAddress>> heard;

    // Takes what has come, until every one of `count` answers has.
    bool hear(int count) {
        if (!waker->waitForWakes(count)) return false;
        for (const auto& [name, address] : answers->take()) {
            EXPECT_EQ(heard.count(name), 0u) << name << " heard twice";
            heard[name] = address;
        }
        return true;
    }
};

// Ten names, each asked for by three sweeps: two lookups at a time, one for each name, and every
// sweep hears every answer once.
TEST(NameCache, EachNameOnceAFewAtATimeEveryAskerTold) {
    HeldResolver resolver;
    NameCache cache(resolver.resolve(), 2, 60s);
    std::vector<std::string> names;
    for (int k = 0; k < 9; ++k) names.push_back("host" + std::to_string(k));
    names.push_back("none");
    Asker askers[3];
    for (Asker& asker : askers)
        for (const std::string& name : names) EXPECT_FALSE(cache.find(name, asker.answers).answered) << name;
    ASSERT_TRUE(resolver.waitForRunning(2));
    std::this_thread::sleep_for(50ms);  // a third lookup, were one started, would be running by now
    EXPECT_EQ(resolver.most(), 2);
    resolver.releaseAll();
    for (Asker& asker : askers) {
        ASSERT_TRUE(asker.hear(static_cast<int>(names.size())));
        ASSERT_EQ(asker.heard.size(), names.size());
        for (const std::string& name : names) {
            if (name == "none") {
                EXPECT_FALSE(asker.heard[name]) << name;
            } else {
                ASSERT_TRUE(asker.heard[name]) << name;
                EXPECT_EQ(nameOf(*asker.heard[name]), name);
            }
        }
    }
    EXPECT_EQ(resolver.most(), 2);
    for (const std::string& name : names) EXPECT_EQ(resolver.calls()[name], 1) << name;

    // While they live, the answers come at once, an address or none, with no lookup.
    Asker later;
    const NameCache::Known found = cache.find("host3", later.answers), none = cache.find("none", later.answers);
    EXPECT_TRUE(found.answered);
    ASSERT_TRUE(found.address);
    EXPECT_EQ(nameOf(*found.address), "host3");
    EXPECT_TRUE(none.answered);
    EXPECT_FALSE(none.address);
    EXPECT_EQ(resolver.calls()["host3"], 1);
    EXPECT_EQ(resolver.calls()["none"], 1);
}

// A lookup that never ends holds up no other name, and a name asked for again meanwhile waits for
// the lookup under way: no second one.
TEST(NameCache, ALookupThatHangsHoldsUpNoOtherName) {
    HeldResolver resolver;
    NameCache cache(resolver.resolve(), 2, 60s);
    Asker first, second;
    EXPECT_FALSE(cache.find("stalled", first.answers).answered);
    EXPECT_FALSE(cache.find("quick", first.answers).answered);
    resolver.release("quick");
    ASSERT_TRUE(first.hear(1));
    EXPECT_EQ(first.heard.count("quick"), 1u);
    EXPECT_FALSE(cache.find("stalled", second.answers).answered);
    EXPECT_TRUE(cache.find("quick", second.answers).answered);
    EXPECT_EQ(resolver.calls(), (std::map<std::string, int>{{"quick", 1}, {"stalled", 1}}));
    resolver.release("stalled");
    ASSERT_TRUE(first.hear(2));
    ASSERT_TRUE(second.hear(1));
    EXPECT_EQ(second.heard.count("stalled"), 1u);
    EXPECT_EQ(resolver.calls()["stalled"], 1);
}

// Past its lifetime an answer is looked up anew, an address and no address alike.
TEST(NameCache, AnAnswerPastItsLifetimeIsLookedUpAgain) {
    HeldResolver resolver;
    resolver.releaseAll();
    constexpr auto kLifetime = 100ms;
    NameCache cache(resolver.resolve(), 4, kLifetime);
    Asker asker;
    for (const char* name : {"host", "none"}) EXPECT_FALSE(cache.find(name, asker.answers).answered);
    ASSERT_TRUE(asker.hear(2));
    std::this_thread::sleep_for(3 * kLifetime);
    Asker later;
    for (const char* name : {"host", "none"}) EXPECT_FALSE(cache.find(name, later.answers).answered) << name;
    ASSERT_TRUE(later.hear(2));
    EXPECT_EQ(resolver.calls(), (std::map<std::string, int>{{"host", 2}, {"none", 2}}));
}

// A sweep that has ended hears nothing more and holds on to nothing of the sweep: its waker goes
// at once, though the lookup goes on and its answer is kept for the next.
TEST(NameCache, AClosedAskerHearsNothingAndLetsGoOfItsWaker) {
    HeldResolver resolver;
    NameCache cache(resolver.resolve(), 4, 60s);
    auto waker = std::make_shared<CountingWaker>();
    std::weak_ptr<CountingWaker> watch = waker;
    auto answers = std::make_shared<NameAnswers>(waker);
    waker.reset();
    EXPECT_FALSE(cache.find("host", answers).answered);
    ASSERT_TRUE(resolver.waitForRunning(1));
    answers->close();
    EXPECT_TRUE(watch.expired());
    resolver.releaseAll();
    Asker next;
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!cache.find("host", next.answers).answered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(answers->take().empty());
    EXPECT_EQ(resolver.calls()["host"], 1);
}

}  // namespace
