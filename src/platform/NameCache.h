// The host names of the ping sweeps, looked up in the background: a slow or silent name server
// must never hold up a sweep, so a sweep only asks here and waits for an answer no longer than its
// time-out, while the lookup goes on. A few lookups run at a time, each name's one at a time
// however many sweeps and rows ask for it, and every answer (an address, or none) is kept for a
// short lifetime, after which the name is looked up again. Internal to the platform library.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/PingTransport.h"

namespace platform {

inline constexpr std::size_t kNameLookupsAtOnce = 4;
inline constexpr std::chrono::seconds kNameLifetime{30};

// Where one sweep hears of the names it waits for: each answer is put here, on the lookup's
// thread, and the sweep's wait woken.
class NameAnswers {
public:
    using Answer = std::pair<std::string, std::optional<HostAddress>>;

    explicit NameAnswers(std::shared_ptr<SweepWaker> waker) : waker_(std::move(waker)) {}
    void put(const std::string& name, const std::optional<HostAddress>& address);
    // The answers put since the last take, in their order.
    std::vector<Answer> take();
    // The sweep is over: answers put from now on are dropped, and the waker is let go at once
    // (a lookup thread may hold this object a while longer).
    void close();

private:
    std::mutex mutex_;
    std::vector<Answer> answers_;
    std::shared_ptr<SweepWaker> waker_;
};

class NameCache {
public:
    // Looks a name (UTF-8) up; called on the lookups' own threads.
    using Resolve = std::function<std::optional<HostAddress>(const std::string& name)>;

    NameCache(Resolve resolve, std::size_t mostAtOnce, std::chrono::milliseconds lifetime);
    // Lookups not yet begun are dropped; those under way end on their own, answering nobody.
    ~NameCache();
    NameCache(const NameCache&) = delete;
    NameCache& operator=(const NameCache&) = delete;

    // The program's own, over the system resolver, with kNameLookupsAtOnce and kNameLifetime. It
    // lives as long as the process: a lookup may still end while the program exits.
    static NameCache& system();

    struct Known {
        bool answered = false;  // false: looked up now, the answer goes to `answers`
        std::optional<HostAddress> address;
    };
    // The name's answer while it lives. Otherwise its lookup is asked for, unless it is under way
    // or waiting its turn already; `answers` gets the answer when it comes.
    Known find(const std::string& name, const std::shared_ptr<NameAnswers>& answers);

private:
    struct Shared;
    static void serve(const std::shared_ptr<Shared>& shared);

    const std::shared_ptr<Shared> shared_;
};

}  // namespace platform
