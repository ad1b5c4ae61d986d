#include "screens/Boxes.h"

#include <algorithm>

#include "base/Messages.h"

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
