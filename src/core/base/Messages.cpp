#include "base/Messages.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Codepage.h"

Text fromSource(std::string_view utf8) {
    Text text;
    if (!platform::utf8ToCp936(utf8, text)) {
        // A fixed text outside the code page is a fault of the program itself, found by any test.
        std::fprintf(stderr, "not in code page 936: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    return text;
}

const Messages& messages() {
    static const Messages catalogue{
        .pleaseSelectHost = fromSource("请选择远程主机"),
        .hostDatabaseBusy = fromSource("主机数据库正被其他程序使用"),
        .cannotOpenHostDatabase = fromSource("无法打开主机数据库"),
        .invalidHost = fromSource("主机地址无效"),
        .clientNotStarted = fromSource("无法启动远程桌面客户端 mstsc.exe"),
        .deleteHosts = fromSource("删除所选的 %1 台主机？"),
        .shownHosts = fromSource("显示 %1 / %2 台主机"),

        .summaryTitle = fromSource("请输入摘要"),
        .summaryInitial = fromSource("XXX服务器"),
        .hostNotSaved = fromSource("无法打开主机数据库，主机未保存"),
        .hostTooLong = fromSource("主机信息过长，主机未保存"),
        .hostIdsExhausted = fromSource("主机数据库的主机编号已用尽，主机未保存"),
        .savedSettingsUnreadable = fromSource("无法读取远程桌面设置文件 Default.rdp，主机未保存"),
        .noAddressSaved = fromSource("远程桌面客户端未保存主机地址，主机未保存"),
        .addressCaption = fromSource("主机地址："),
        .accountCaption = fromSource("登录帐号："),

        .editHostTitle = fromSource("编辑主机"),
        .editedAddressInvalid = fromSource("主机地址无效：不能为空，不能是设备名，不能含有 \\ / * ? \" < > | 等字符，"
                                               "IPv6 地址以外也不能含有 :，主机未修改"),
        .editedPortInvalid = fromSource("端口须为 1 到 65535 之间的数字，或留空，主机未修改"),
        .editedTextNotCp936 = fromSource("主机信息含有无法保存的字符，主机未修改"),
        .editedHostTooLong = fromSource("主机信息过长，主机未修改"),
        .editedHostGone = fromSource("该主机已被删除，主机未修改"),
        .editedHostNotSaved = fromSource("无法打开主机数据库，主机未修改"),

        .unnamableProgramFolder = fromSource("程序所在文件夹的名称含有无法使用的字符，程序无法启动"),
        .unnamableDataHome = fromSource("用户数据文件夹的名称含有无法使用的字符，程序无法启动"),

        .pingsRefused = fromSource("系统不允许本用户发送 ping（ICMP），所有主机将显示 -1ms；"
                                   "在“系统设置”中选中“ping 不通时检测端口”，可改为检测各主机的端口。"
                                   "管理员可将本用户的组加入 net.ipv4.ping_group_range。"),
        .pingsRefusedPortsChecked = fromSource("系统不允许本用户发送 ping（ICMP），将只检测各主机的端口："
                                               "端口有应答的主机显示“端口 …ms”，其余显示 -1ms。"
                                               "管理员可将本用户的组加入 net.ipv4.ping_group_range。"),

        .settingsUnreadable = fromSource("无法读取设置文件 set.ini"),
        .settingsNotSaved = fromSource("无法保存设置文件 set.ini，设置未更改"),
        .cannotStartSettingsUnreadable = fromSource("无法读取设置文件 set.ini，程序无法启动"),
        .gatePrompt = fromSource("请输入管理密码"),
        .gateTitle = fromSource("请输入密码"),
        .enterPassword = fromSource("请输入该软件使用密码"),
        .enterPasswordAgain = fromSource("请再次输入该软件使用密码"),
        .enterNewPassword = fromSource("请输入新密码"),
        .enterNewPasswordAgain = fromSource("请再次输入新密码"),
        .wrongPassword = fromSource("密码错误"),
        .setMismatch = fromSource("两次输入不同，密码设置失败"),
        .wrongOldPassword = fromSource("原密码错误"),
        .changeMismatch = fromSource("两次输入不同，密码未修改"),
        .emptyNewPassword = fromSource("密码为空，密码已取消"),
        .passwordChanged = fromSource("密码修改成功！"),
    };
    return catalogue;
}
