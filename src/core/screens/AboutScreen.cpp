#include "screens/AboutScreen.h"

#include "base/Messages.h"

const AboutScreen::Layout& AboutScreen::layout() {
    // Placeholders that belong to nobody: no maker's name, no telephone number, a reserved domain.
    static const Layout shown{
        .title = fromSource("关于"),
        .clientWidth = 374,
        .clientHeight = 151,
        .frame = {8, 8, 360, 128},
        .contactLine = {fromSource("作者：示例工作室   全国统一服务热线：（示例） "), {24, 40, 320, 16}},
        .webLine = {fromSource("官方网站：www.corvalt.example"), {24, 64, 320, 16}},
        .close = {fromSource("关闭"), {280, 92, 64, 24}},
    };
    return shown;
}
