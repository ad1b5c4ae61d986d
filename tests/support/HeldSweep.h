// A sweeper for PingMonitor that the test holds back host by host: every host of a sweep is asked
// at once, and each is answered (with its text's length, -1 for the empty text) only once the test
// has released its text, in the order of the releases. Records what each sweep was given.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "monitor/PingMonitor.h"

class HeldSweep {
public:
    static constexpr auto kHang = std::chrono::seconds(60);  // only a hang misses this

    // `alive` is held for as long as a sweep runs.
    PingMonitor::Sweeper sweeper(const std::shared_ptr<int>& alive = std::make_shared<int>()) {
        return [this, alive](const std::vector<platform::SweepHost>& hosts, const platform::SweepReport& report,
                             int timeoutMs) {
            std::vector<bool> answered(hosts.size());
            std::unique_lock lock(mutex_);
            for (const platform::SweepHost& host : hosts) calls_.push_back(host);
            timeouts_.insert(timeoutMs);
            threads_.insert(std::this_thread::get_id());
            waiting_ += static_cast<int>(hosts.size());
            changed_.notify_all();
            for (std::size_t left = hosts.size(); left > 0;) {
                std::size_t i = 0;
                changed_.wait(lock, [&] {
                    for (i = 0; i < hosts.size(); ++i)
                        if (!answered[i] && (allowAll_ || released_.count(hosts[i].host) > 0)) return true;
                    return false;
                });
                answered[i] = true;
                --left;
                --waiting_;
                const Text& text = hosts[i].host;
                lock.unlock();
                const bool goOn = report(i, {text.empty() ? -1 : static_cast<int>(text.size())});
                lock.lock();
                if (!goOn) {
                    waiting_ -= static_cast<int>(left);
                    return;
                }
            }
        };
    }
    void release(const Text& host) {
        std::lock_guard lock(mutex_);
        released_.insert(host);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        allowAll_ = true;
        changed_.notify_all();
    }
    // Until the sweeps have been given `count` hosts in all.
    bool waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHang, [&] { return calls_.size() >= count; });
    }
    std::vector<platform::SweepHost> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<Text> hosts() {
        std::vector<Text> texts;
        for (const platform::SweepHost& call : calls()) texts.push_back(call.host);
        return texts;
    }
    std::set<int> timeouts() {
        std::lock_guard lock(mutex_);
        return timeouts_;
    }
    std::set<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // Hosts given to a sweep and not yet answered.
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::SweepHost> calls_;
    std::set<int> timeouts_;
    std::set<std::thread::id> threads_;
    std::set<Text> released_;
    bool allowAll_ = false;
    int waiting_ = 0;
};
