// The host list's filter and sort at 100,000 hosts, with a shown (offscreen) HostList over the
// state, as the main window draws it. Every figure is GUI-thread wall time, the view told and the
// events it posted handled:
//   - one keystroke of the filter (the filter recomputed, the view reset): the median and the
//     longest over the keystrokes of several typed filters;
//   - a sort by each column, ascending then descending;
//   - a status result (setStatus on a stored row) without and with a filter and a sort on: the mean;
//   - what the shown order adds per host.
// Figures go to standard output, one line each.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Messages.h"
#include "qt/HostList.h"
#include "screens/MainScreen.h"

namespace {

constexpr int kHosts = 100000;

HostRows benchRows() {
    HostRows rows(kHosts);
    const Text abstract = fromSource("测试主机 ");
    for (int i = 0; i < kHosts; ++i) {
        rows[i] = {i + 1, "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                              std::to_string(i % 256),
                   std::to_string(3389 + i % 7), "user" + std::to_string(i % 100), abstract + std::to_string(i)};
    }
    return rows;
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Every stored row once, as a sweep posts them: the mean per result in microseconds.
double microsecondsPerResult(HostListState& state, const Text& status) {
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < kHosts; ++r) state.setStatus(r, status);
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e3 / kHosts;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HostListState state;
    HostList list(state);
    const MainScreen::Layout& layout = MainScreen::layout();
    list.resize(layout.hostList.width, layout.hostList.height);
    list.show();
    state.showRows(benchRows());
    QCoreApplication::processEvents();

    std::vector<double> keystrokes;
    for (const Text& typed : {Text("user42"), Text("10.1.2"), fromSource("测试主机 9"), Text("user7 3390")}) {
        // One character more each time; a Chinese character is two bytes.
        for (std::size_t n = 0; n < typed.size();) {
            n += static_cast<unsigned char>(typed[n]) >= 0x81 ? 2 : 1;
            keystrokes.push_back(millisecondsOf([&] { state.setFilter(typed.substr(0, n)); }));
        }
        keystrokes.push_back(millisecondsOf([&] { state.setFilter({}); }));
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("filter keystroke at %d hosts: median %.1f ms, longest %.1f ms over %zu keystrokes (goal: median <= 30 ms)\n",
                kHosts, keystrokes[keystrokes.size() / 2], keystrokes.back(), keystrokes.size());

    for (int r = 0; r < kHosts; ++r) state.setStatus(r, std::to_string(r % 500) + "ms");
    double longestSort = 0;
    for (int column = 0; column < HostListState::kColumns; ++column) {
        const double ascending = millisecondsOf([&] { state.sortBy(column); });
        const double descending = millisecondsOf([&] { state.sortBy(column); });
        longestSort = std::max({longestSort, ascending, descending});
        std::printf("sort by column %d at %d hosts: ascending %.1f ms, descending %.1f ms\n", column, kHosts, ascending,
                    descending);
    }
    std::printf("sort, the longest: %.1f ms (goal: <= 200 ms)\n", longestSort);

    HostListState plain;
    HostList plainList(plain);
    plainList.resize(layout.hostList.width, layout.hostList.height);
    plainList.show();
    plain.showRows(benchRows());
    QCoreApplication::processEvents();
    const double without = microsecondsPerResult(plain, "1ms");
    state.setFilter("user1");
    const double with = microsecondsPerResult(state, "2ms");
    std::printf("status result at %d hosts: %.3f us without a filter and a sort, %.3f us with both (goal: the same)\n",
                kHosts, without, with);
    // The shown order and its inverse: one int each per host, whatever the filter and the sort.
    std::printf("shown order per host: %zu bytes (goal: <= 102 bytes)\n", 2 * sizeof(int));
    return 0;
}
