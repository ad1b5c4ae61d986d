// The ping sweep's scheduler: one loop that sends within the pace, waits on the system's transport
// (PingTransport.h) and counts each host's time-outs; host names are looked up in the background
// (NameCache.h), which the sweep waits for no longer than a time-out.
#include "platform/Ping.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

#include "platform/Codepage.h"
#include "platform/NameCache.h"
#include "platform/PingTransport.h"

namespace platform {
namespace {

using Clock = SweepClock;

int elapsedMs(Clock::time_point since, Clock::time_point until = Clock::now()) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - since).count());
}

class Sweep final : public SweepEvents {
public:
    Sweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs)
        : hosts_(hosts),
          report_(report),
          timeoutMs_(std::max(timeoutMs, 0)),
          timeout_(std::chrono::milliseconds(timeoutMs_)),
          state_(hosts.size()),
          left_(hosts.size()) {}

    ~Sweep() {
        if (answers_) answers_->close();
        // What the transport still has under way reports to this sweep: it goes while the sweep is whole.
        transport_.reset();
    }

    void run() {
        transport_ = openPingTransport(*this, timeoutMs_);
        if (!transport_) {
            for (std::size_t i = 0; i < hosts_.size() && !stopped_; ++i) finish(i, {});
            return;
        }
        last_ = Clock::now();
        credit_ = kSweepSendsPerSecond / 1000.0;
        while (left_ > 0 && !stopped_) {
            send();
            if (left_ == 0 || stopped_) break;
            wait();
            takeNames();
            expire();
        }
    }

    const HostAddress* findRequest(std::size_t i, unsigned attempt) const override {
        if (i >= state_.size() || state_[i].stage != Stage::Echo || attempt >= state_[i].sent) return nullptr;
        return &state_[i].address;
    }

    bool takeReply(std::size_t i, unsigned attempt, Clock::time_point arrived) override {
        if (stopped_ || !findRequest(i, attempt)) return !stopped_;
        const Host& host = state_[i];
        if (arrived > host.sentAt[0] + timeout_) return true;  // too late: its time-out has been counted
        finish(i, {elapsedMs(host.sentAt[attempt], arrived)});
        return !stopped_;
    }

    bool takeNoReply(std::size_t i) override {
        if (!stopped_ && state_[i].stage == Stage::Echo) fail(i);
        return !stopped_;
    }

    bool takeConnect(std::size_t i, bool accepted) override {
        if (stopped_ || state_[i].stage != Stage::Port) return !stopped_;
        --connecting_;
        finish(i, accepted ? SweepAnswer{elapsedMs(state_[i].sentAt[0]), true} : SweepAnswer{});
        return !stopped_;
    }

private:
    enum class Stage : std::uint8_t { Unsent, Resolving, Resolved, Echo, PortQueued, Port, Done };
    using SendOutcome = PingTransport::SendOutcome;
    using ConnectOutcome = PingTransport::ConnectOutcome;

    struct Host {
        HostAddress address;
        Clock::time_point sentAt[2];  // the ask for its name; its requests; then the connect
        std::uint8_t sent = 0;
        Stage stage = Stage::Unsent;
    };

    void finish(std::size_t i, SweepAnswer answer) {
        state_[i].stage = Stage::Done;
        --left_;
        if (!report_(i, answer)) stopped_ = true;
    }

    // Sends within the pace: repeats that are due first, then hosts whose name has been looked
    // up, then the list in order, then the connects of hosts that ICMP left unanswered.
    void send() {
        const auto now = Clock::now();
        const double perMs = kSweepSendsPerSecond / 1000.0;
        credit_ = std::min(perMs, credit_ + std::chrono::duration<double, std::milli>(now - last_).count() * perMs);
        last_ = now;
        while (credit_ >= 1 && !stopped_ && !blocked_) {
            if (!repeats_.empty() && state_[repeats_.front()].stage != Stage::Echo) {
                repeats_.pop_front();
                continue;
            }
            if (!repeats_.empty() && now >= state_[repeats_.front()].sentAt[0] + timeout_ / 2) {
                if (!echo(repeats_.front())) break;
                repeats_.pop_front();
            } else if (!resolved_.empty()) {
                if (!echo(resolved_.front())) break;
                resolved_.pop_front();
            } else if (next_ < hosts_.size()) {
                if (!start(next_)) break;
                ++next_;
                continue;  // a host that needed no request costs nothing
            } else if (!portQueue_.empty() && connecting_ < transport_->mostConnects) {
                connect(portQueue_.front());
                portQueue_.pop_front();
            } else {
                return;
            }
            credit_ -= 1;
        }
    }

    // Takes up the next host of the list; false when its request must wait for room to send.
    bool start(std::size_t i) {
        const Text& text = hosts_[i].host;
        // The name as a C string sees it: what follows a zero byte was never part of it.
        const Text name = text.substr(0, text.find('\0'));
        std::string utf8;
        if (name.empty() || !cp936ToUtf8(name, utf8)) {
            finish(i, {});
            return true;
        }
        if (std::optional<HostAddress> address = resolveHost(utf8, true)) {
            state_[i].address = *address;
            state_[i].stage = Stage::Resolved;
            if (echo(i)) credit_ -= 1;
            return state_[i].stage != Stage::Resolved;
        }
        askName(i, std::move(utf8));
        return true;
    }

    // A name listed many times is asked for once; its answer counts for every row that lists it.
    void askName(std::size_t i, std::string name) {
        state_[i].stage = Stage::Resolving;
        state_[i].sentAt[0] = Clock::now();  // its wait for the name counts from here
        if (const auto asked = asked_.find(name); asked != asked_.end()) {
            asked->second.push_back(i);
            resolving_.push_back(i);
            return;
        }
        if (!answers_) {
            std::shared_ptr<SweepWaker> waker = transport_->makeWaker();
            if (!waker) return finish(i, {});
            answers_ = std::make_shared<NameAnswers>(std::move(waker));
        }
        const NameCache::Known known = NameCache::system().find(name, answers_);
        if (known.answered) return takeAddress(i, known.address);
        asked_[std::move(name)].push_back(i);
        resolving_.push_back(i);
    }

    void takeAddress(std::size_t i, const std::optional<HostAddress>& address) {
        if (!address) return finish(i, {});
        state_[i].address = *address;
        state_[i].stage = Stage::Resolved;
        resolved_.push_back(i);
    }

    void takeNames() {
        if (!answers_) return;
        for (const auto& [name, address] : answers_->take()) {
            const auto asked = asked_.find(name);
            if (asked == asked_.end()) continue;
            const std::vector<std::size_t> rows = std::move(asked->second);
            asked_.erase(asked);
            for (const std::size_t i : rows) {
                if (state_[i].stage == Stage::Resolving) takeAddress(i, address);  // else its wait is over
                if (stopped_) return;
            }
        }
    }

    // One echo request to host i; false when the transport has no room for it now (tried again later).
    bool echo(std::size_t i) {
        Host& host = state_[i];
        const auto at = Clock::now();
        switch (transport_->echo(i, host.sent, host.address)) {
            case SendOutcome::NoRoom:
                blocked_ = true;  // until the next turn of the loop
                return false;
            case SendOutcome::Failed:
                // No request, no reply (the port may still tell), unless it was the repeat, which
                // leaves the first request waiting.
                if (host.sent == 0) fail(i);
                return true;
            case SendOutcome::Sent:
                break;
        }
        host.sentAt[host.sent++] = at;
        if (host.sent == 1) {
            host.stage = Stage::Echo;
            waiting_.push_back(i);
            if (transport_->repeats) repeats_.push_back(i);
        }
        return true;
    }

    // ICMP gave no answer: the port's turn where there is one.
    void fail(std::size_t i) {
        if (hosts_[i].port > 0 && hosts_[i].port < 65536) {
            state_[i].stage = Stage::PortQueued;
            portQueue_.push_back(i);
        } else {
            finish(i, {});
        }
    }

    void connect(std::size_t i) {
        Host& host = state_[i];
        host.sentAt[0] = Clock::now();
        switch (transport_->connect(i, host.address, hosts_[i].port)) {
            case ConnectOutcome::Connected:
                return finish(i, {elapsedMs(host.sentAt[0]), true});
            case ConnectOutcome::Failed:  // refused at once, no route: no answer
                return finish(i, {});
            case ConnectOutcome::Pending:
                break;
        }
        host.stage = Stage::Port;
        ++connecting_;
        connects_.push_back(i);
    }

    // Until something arrives, the next request may leave, or the next time-out falls due.
    void wait() {
        blocked_ = false;
        auto until = Clock::time_point::max();
        const bool moreToSend = !resolved_.empty() || next_ < hosts_.size() ||
                                (!portQueue_.empty() && connecting_ < transport_->mostConnects);
        if (moreToSend) until = last_ + std::chrono::milliseconds(1);
        if (!repeats_.empty()) until = std::min(until, state_[repeats_.front()].sentAt[0] + timeout_ / 2);
        if (!waiting_.empty()) until = std::min(until, state_[waiting_.front()].sentAt[0] + timeout_);
        if (!connects_.empty()) until = std::min(until, state_[connects_.front()].sentAt[0] + timeout_);
        if (!resolving_.empty()) until = std::min(until, state_[resolving_.front()].sentAt[0] + timeout_);
        transport_->wait(until);
    }

    // Hosts whose time-out has passed; the queues are in the order of their deadlines.
    void expire() {
        const auto now = Clock::now();
        while (!resolving_.empty() && !stopped_) {
            const std::size_t i = resolving_.front();
            if (state_[i].stage == Stage::Resolving && now < state_[i].sentAt[0] + timeout_) break;
            resolving_.pop_front();
            // No address in time: no answer in this sweep, while the lookup goes on for the next.
            if (state_[i].stage == Stage::Resolving) finish(i, {});
        }
        while (!repeats_.empty() && state_[repeats_.front()].stage != Stage::Echo) repeats_.pop_front();
        while (!waiting_.empty() && !stopped_) {
            const std::size_t i = waiting_.front();
            if (state_[i].stage == Stage::Echo && now < state_[i].sentAt[0] + timeout_) break;
            waiting_.pop_front();
            if (state_[i].stage == Stage::Echo) fail(i);
        }
        while (!connects_.empty() && !stopped_) {
            const std::size_t i = connects_.front();
            if (state_[i].stage == Stage::Port && now < state_[i].sentAt[0] + timeout_) break;
            connects_.pop_front();
            if (state_[i].stage != Stage::Port) continue;
            transport_->drop(i);
            --connecting_;
            finish(i, {});
        }
    }

    const std::vector<SweepHost>& hosts_;
    const SweepReport& report_;
    const int timeoutMs_;
    const Clock::duration timeout_;
    std::vector<Host> state_;
    std::size_t left_;

    std::unique_ptr<PingTransport> transport_;
    std::shared_ptr<NameAnswers> answers_;
    std::unordered_map<std::string, std::vector<std::size_t>> asked_;  // names looked up, the rows waiting

    std::size_t next_ = 0;                       // the next host of the list to take up
    std::deque<std::size_t> resolving_;          // waiting for their name, in the order taken up
    std::deque<std::size_t> resolved_;           // names looked up, their request not yet sent
    std::deque<std::size_t> waiting_, repeats_;  // in the order of their first requests
    std::deque<std::size_t> portQueue_;          // ICMP gave up on them, their connect not yet made
    std::deque<std::size_t> connects_;           // connects under way, oldest first
    std::size_t connecting_ = 0;
    double credit_ = 0;  // requests that may leave now
    Clock::time_point last_;
    bool blocked_ = false;
    bool stopped_ = false;
};

}  // namespace

void pingSweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs) {
    Sweep(hosts, report, timeoutMs).run();
}

int ping(const Text& host, int timeoutMs) {
    int result = -1;
    pingSweep(
        {{host}},
        [&result](std::size_t, SweepAnswer answer) {
            result = answer.ms;
            return true;
        },
        timeoutMs);
    return result;
}

}  // namespace platform
