// Test hosts for ping, behind a network namespace that the test makes itself (needs root).
//
// PingTestNet: a namespace of its own joined to this one by a veth pair; this end is host 1 of a
// 10.200.K.0/24 and an fd00:c0:7a1:K::/64 range, the far end holds hosts 2 to 5. The kernel there
// answers no echo request at all. A blackhole route for both ranges stays in this namespace for as
// long as the object lives: should the veth pair go, nothing for those ranges leaves the machine.
// It also claims K, so that two tests running at once never share a range. Leftovers of a test that
// was killed are removed by the next one.
//
// PingResponder: a raw-socket responder inside that namespace that answers for chosen hosts.
#pragma once

#include <future>
#include <map>
#include <string>
#include <thread>

class PingTestNet {
public:
    PingTestNet();
    ~PingTestNet();
    PingTestNet(const PingTestNet&) = delete;
    PingTestNet& operator=(const PingTestNet&) = delete;

    // Empty when everything was set up; else what failed.
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }

    // Host 1 is this end; 2 to 5 are in the far namespace.
    std::string v4(int host) const;
    std::string v6(int host) const;

private:
    int range_ = -1;
    bool blackhole4_ = false, blackhole6_ = false;
    std::string name_;
    std::string error_;
};

class PingResponder {
public:
    // How to treat the echo requests to one address. The n-th request (from 1) is answered after
    // firstDelayMs + (n - 1) * stepMs. With `strays`, every request first gets a burst of replies
    // that are not its own (another identifier, another sequence number, a changed or cut payload).
    struct Behaviour {
        int firstDelayMs = 0;
        int stepMs = 0;
        bool strays = false;
        bool answer = true;
        int ignoreFirst = 0;  // the first requests that get no answer at all (lost on the way)
    };

    PingResponder(const PingTestNet& net, std::map<std::string, Behaviour> hosts);
    ~PingResponder();
    PingResponder(const PingResponder&) = delete;
    PingResponder& operator=(const PingResponder&) = delete;

    const std::string& error() const { return error_; }

private:
    void serve(std::map<std::string, Behaviour> hosts, std::promise<std::string>& ready);

    int stop_[2] = {-1, -1};
    std::string error_;
    std::thread thread_;
};
