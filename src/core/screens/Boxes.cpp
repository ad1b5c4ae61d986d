#include "screens/Boxes.h"

#include <algorithm>

#include "base/Messages.h"
#include "screens/MainScreen.h"

const Text& Boxes::title(const Text& own) {
    static const Text name = fromSource("Corvalt终端服务管理器");
    return own.empty() ? name : own;
}

Boxes::InputLayout Boxes::inputLayout(int promptHeight) {
    constexpr int kLine = 16;
    static const Text ok = fromSource("确定"), cancel = fromSource("取消");
    const int below = std::max(promptHeight, kLine) - kLine;
    return {
        .clientWidth = 312,
        .clientHeight = 112 + below,
        .prompt = {12, 12, kPromptWidth, kLine + below},
        .edit = {12, 36 + below, kPromptWidth, 22},
        .ok = {ok, {148, 76 + below, 72, 24}},
        .cancel = {cancel, {228, 76 + below, 72, 24}},
    };
}

const Boxes::HostFormLayout& Boxes::hostFormLayout() {
    static const HostFormLayout shown = [] {
        const auto& columns = MainScreen::layout().hostColumns;
        HostFormLayout form{
            .title = messages().editHostTitle,
            .clientWidth = 312,
            .clientHeight = 160,
            .labels = {},
            .edits = {},
            .ok = {fromSource("确定"), {148, 124, 72, 24}},
            .cancel = {fromSource("取消"), {228, 124, 72, 24}},
        };
        for (int row = 0; row < 4; ++row) {
            form.labels[row] = {columns[row].caption, {12, 15 + 26 * row, 64, 16}};
            form.edits[row] = {80, 12 + 26 * row, 220, 22};
        }
        return form;
    }();
    return shown;
}
