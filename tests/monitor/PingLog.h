// A pinger that tests hold back, and what it saw.
#pragma once

#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/HostList.h"
#include "monitor/PingMonitor.h"

inline constexpr int kHangMs = 60 * 1000;  // only a hang misses this

// Readable in a failure message.
inline QStringList shown(const std::vector<Text>& texts)
{
    QStringList out;
    for (const Text& t : texts)
        out << QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
    return out;
}

// The pinger's side of the test: every call is recorded and then held until the test lets it
// answer. The answer is the host text's length, -1 for the empty text.
struct PingLog {
    struct Call {
        Text host;
        int timeoutMs;
        std::thread::id thread;
        std::vector<Text> statusColumn;  // column 4 of every row as the call began
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    int allowed = 0;  // calls that may answer
    int answered = 0;
    HostList* list = nullptr;  // read from the worker: the list's model is safe from any thread

    static int answerFor(const Text& host) { return host.empty() ? -1 : static_cast<int>(host.size()); }

    // `alive` lives exactly as long as some copy of the pinger: the monitor's and the worker's.
    PingMonitor::Pinger pinger(const std::shared_ptr<int>& alive)
    {
        return [this, alive](const Text& host, int timeoutMs) {
            std::unique_lock lock(mutex);
            Call call{host, timeoutMs, std::this_thread::get_id(), {}};
            if (list != nullptr)
                for (int r = 0; r < list->rowCount(); ++r)
                    call.statusColumn.push_back(list->cellText(r, PingMonitor::kStatusColumn));
            calls.push_back(call);
            const int index = static_cast<int>(calls.size());
            changed.notify_all();
            changed.wait(lock, [&] { return allowed >= index; });
            ++answered;
            changed.notify_all();
            return answerFor(host);
        };
    }
    void allow(int count)
    {
        std::lock_guard lock(mutex);
        allowed = count;
        changed.notify_all();
    }
    int callCount()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(calls.size());
    }
    int answeredCount()
    {
        std::lock_guard lock(mutex);
        return answered;
    }
    std::vector<Call> callsSoFar()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    QStringList hosts()
    {
        std::vector<Text> out;
        for (const Call& c : callsSoFar())
            out.push_back(c.host);
        return shown(out);
    }
};

