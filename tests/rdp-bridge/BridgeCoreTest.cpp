// The bridge's parts that need no window: its files, the recent-server list, its arguments and
// FreeRDP's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../platform/TempHome.h"
#include "BridgeArguments.h"
#include "ConnectionFile.h"
#include "FreeRdpCommand.h"
#include "PrivateCopy.h"
#include "RecentServers.h"
#include "SharedResources.h"
#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "sessions/RdpClient.h"

namespace fs = std::filesystem;
using namespace bridge;

namespace {

// "张三" and "乗" in code page 936; the second byte of 乗 is 0x5C, a backslash.
const std::string kZhangSanCp936 = "\xD5\xC5\xC8\xFD";
const std::string kNoriCp936 = "\x81\x5C";

int modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

}  // namespace

TEST(ConnectionFile, DefaultRdpIsUtf16LeWithMarkAndCrLf) {
    const std::string bytes = defaultRdpBytes(u"127.0.0.1:3390", u"张三");
    ASSERT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    ASSERT_EQ(bytes.size() % 2, 0u);
    const std::u16string text = decodeSettings(bytes);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == u'\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(settingValue(text, u"full address:s:"), u"127.0.0.1:3390");
    EXPECT_EQ(settingValue(text, u"username:s:"), u"张三");
    EXPECT_EQ(settingValue(text, u"screen mode id:i:"), u"1");
    EXPECT_FALSE(settingValue(text, u"desktopwidth:i:").empty());
    EXPECT_EQ(text.find(u"password"), std::u16string::npos);
}

TEST(ConnectionFile, SaveCreatesTheDocumentsFolderAndReplacesTheFile) {
    TempHome home;
    const std::string expected = home.home() + "/Documents/Default.rdp";
    Path path;
    ASSERT_TRUE(saveDefaultRdp(defaultRdpBytes(u"a", u"b"), path));
    EXPECT_EQ(TempHome::readFile(expected), defaultRdpBytes(u"a", u"b"));
    ASSERT_TRUE(saveDefaultRdp(defaultRdpBytes(u"localhost", u"c"), path));
    EXPECT_EQ(TempHome::readFile(expected), defaultRdpBytes(u"localhost", u"c"));
}

TEST(ConnectionFile, OnlySingleLineValuesAreAccepted) {
    struct Case {
        std::u16string value;
        bool address, user;
    };
    const Case cases[] = {
        {u"127.0.0.1", true, true},
        {u"[::1]:3389", true, true},
        {u"localhost:3390", true, true},
        {u"DOM\\张三", true, true},
        {u"two words", false, true},
        {u"", false, false},
        {u"host\r\nusername:s:other", false, false},
        {u"tab\there", false, false},
        {u"next\u2028line", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidAddress(c.value), c.address) << c.value.size();
        EXPECT_EQ(isValidUserName(c.value), c.user) << c.value.size();
    }
}

TEST(ConnectionFile, SettingsAreDecodedAsWhatTheyAre) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"code page 936", "username:s:" + kZhangSanCp936 + "\r\n", u"username:s:张三\r\n"},
        {"second byte 0x5C", "a:s:" + kNoriCp936 + "\\", u"a:s:乗\\"},
        {"UTF-16LE, odd byte dropped",
         std::string("\xFF\xFE"
                     "a\0\x20\x5F"
                     "b",
                     7),
         u"a张"},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "username:s:\xE5\xBC\xA0",
         u"username:s:张"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeSettings(c.bytes), c.text) << c.what;
    EXPECT_EQ(decodeSettings("x\xFFy"), u"x\uFFFDy");
    const std::string utf16 = encodeSettings(u"full address:s:主机\r\n");
    EXPECT_EQ(encodeSettings(decodeSettings(utf16)), utf16);
}

TEST(ConnectionFile, SettingValueReadsTheFirstLineThatStartsWithThePrefix) {
    const std::u16string text = u"xusername:s:no\nusername:s: spaced \r\nusername:s:second\r\n";
    EXPECT_EQ(settingValue(text, u"username:s:"), u" spaced ");
    EXPECT_EQ(settingValue(text, u"full address:s:"), u"");
    EXPECT_EQ(settingValue(u"username:s:last", u"username:s:"), u"last");
}

TEST(RecentServers, NewestFirstTenAtMostNoTwice) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, Text>> before;  // MRU index, value
        Text server;
        std::vector<Text> after;
    };
    std::vector<std::pair<int, Text>> ten;
    std::vector<Text> tenAfter{"new"};
    for (int i = 0; i < 10; ++i) {
        ten.emplace_back(i, "s" + std::to_string(i));
        if (i < 9) tenAfter.push_back("s" + std::to_string(i));
    }
    const std::vector<Case> cases = {
        {"empty", {}, "127.0.0.1", {"127.0.0.1"}},
        {"two", {{0, "b"}, {1, "c"}}, "a", {"a", "b", "c"}},
        {"full", ten, "new", tenAfter},
        {"again, other case", {{0, "b"}, {1, "HOST:3390"}, {2, "c"}}, "host:3390", {"host:3390", "b", "c"}},
        {"gaps close", {{0, "b"}, {3, "c"}, {9, "d"}}, "a", {"a", "b", "c", "d"}},
        {"Chinese", {{0, kZhangSanCp936}}, "localhost", {"localhost", kZhangSanCp936}},
    };
    for (const Case& c : cases) {
        TempHome home;
        platform::registry::writeText(rdp::kRecentServersKey, "UsernameHint", "kept");
        for (const auto& [index, value] : c.before)
            platform::registry::writeText(rdp::kRecentServersKey, rdp::recentServerValueName(index), value);
        ASSERT_TRUE(recordRecentServer(c.server)) << c.what;
        for (int i = 0; i < rdp::kRecentServerCount; ++i) {
            const Text expected = i < static_cast<int>(c.after.size()) ? c.after[i] : Text();
            EXPECT_EQ(platform::registry::readText(rdp::kRecentServersKey, rdp::recentServerValueName(i)), expected)
                << c.what << ": MRU" << i;
        }
        EXPECT_EQ(platform::registry::readText(rdp::kRecentServersKey, "UsernameHint"), "kept") << c.what;
    }
}

TEST(BridgeArguments, FileOptionsAndIgnoredArguments) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string cwd;
        std::string file;
        bool console;
        std::size_t ignored;
    };
    const std::vector<Case> cases = {
        {"none", {}, "/p", "", false, 0},
        {"relative", {"data\\h.rdp"}, "/p", "/p/data/h.rdp", false, 0},
        {"space, console", {"data\\主机 1.rdp", "/console"}, "/p", "/p/data/主机 1.rdp", true, 0},
        {"code page 936 bytes, bare /v",
         {"data\\" + kNoriCp936 + ".rdp", "/console", "/v"},
         "/p/",
         "/p/data/乗.rdp",
         true,
         0},
        {"absolute, /admin", {"/admin", "/abs/x.RDP"}, "/p", "/abs/x.RDP", true, 0},
        {"extras", {"data\\h.rdp", "/f", "second.rdp", "/v:elsewhere"}, "/p", "/p/data/h.rdp", false, 3},
        {"option case", {"/CONSOLE", "/V"}, "/p", "", true, 0},
    };
    for (const Case& c : cases) {
        const BridgeArguments parsed = parseArguments(c.args, c.cwd);
        EXPECT_EQ(parsed.settingsFile, c.file) << c.what;
        EXPECT_EQ(parsed.console, c.console) << c.what;
        EXPECT_EQ(parsed.ignored.size(), c.ignored) << c.what;
    }
}

// FreeRDP 2.11 shares the clipboard unless told not to: "-clipboard" whenever the file does not ask.
TEST(FreeRdpCommand, SettingsFirstPasswordFromStdinCertificatesCheckedClipboardOnlyWhenAsked) {
    struct Case {
        bool console;
        std::string user;
        bool clipboard;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {false, "", true, {"/t/a b.rdp", "/from-stdin:force", "/cert:tofu"}},
        {false, "", false, {"/t/a b.rdp", "/from-stdin:force", "/cert:tofu", "-clipboard"}},
        {true, "", true, {"/t/a b.rdp", "/from-stdin:force", "/cert:tofu", "/admin"}},
        {true, "李四", false, {"/t/a b.rdp", "/from-stdin:force", "/cert:tofu", "-clipboard", "/admin", "/u:李四"}},
    };
    for (const Case& c : cases) EXPECT_EQ(freerdpArguments("/t/a b.rdp", c.console, c.user, c.clipboard), c.args);
}

// Each row as xfreerdp 2.11.7 took it (its settings dumped when it loads its channels), except
// where a comment says the Windows client's reading is listed too.
TEST(SharedResources, WhatAFileSharesStartsAndConnectsToAsFreeRdpReadsIt) {
    struct Case {
        std::u16string lines;  // after "full address" and "username"
        std::vector<std::u16string> shown;
        bool clipboard = false;
        std::u16string address = u"127.0.0.1";  // where FreeRDP connects
    };
    std::u16string afterZero = u"redirectclipboard:i:0\r\n";
    afterZero += u'\0';
    afterZero += u"\r\nredirectprinters:i:1\r\n";
    const std::vector<Case> cases = {
        {u"", {}},
        {u"audiomode:i:0\r\nredirectprinters:i:0\r\nredirectsmartcards:i:0\r\n", {}},
        {u"redirectclipboard:i:1\r\n", {u"剪贴板"}, true},
        {u"redirectclipboard:i:0\r\n", {}},
        {u"drivestoredirect:s:*\r\n", {u"本地驱动器：全部"}},
        {u"drivestoredirect:s:\r\ndrivestoredirect:s: \t\r\n", {}},
        {u"drivestoredirect:s:DynamicDrives;;%;/home/u\r\n", {u"本地驱动器：以后连接的驱动器、主文件夹、/home/u"}},
        {u"redirectdrives:i:1\r\ndrivestoredirect:s:*\r\n", {u"本地驱动器：全部"}},
        {u"redirectdrives:i:0\r\n", {}},
        {u"redirectprinters:i:1\r\nredirectsmartcards:i:2\r\n", {u"打印机", u"智能卡"}},
        {u"redirectcomports:i:1\r\n", {u"串行端口和并行端口"}},
        {u"redirectposdevices:i:0\r\n", {u"串行端口和并行端口"}},  // FreeRDP 2.11: any value opens the ports
        {u"redirectposdevices:i:1\r\nredirectcomports:i:0\r\n", {u"POS 设备"}},
        {u"audiocapturemode:i:1\r\n", {u"麦克风"}},
        {u"audiocapturemode:i:0\r\n", {}},
        // Not shared by FreeRDP 2.11, shared by the Windows client.
        {u"devicestoredirect:s:*\r\nusbdevicestoredirect:s:*\r\ncamerastoredirect:s:\\\\?\\usb#1\r\n",
         {u"即插即用设备：全部", u"USB 设备：全部", u"摄像头：\\\\?\\usb#1"}},
        {u"alternate shell:s: cmd.exe /c calc \r\nshell working directory:s:C:\\x\r\n",
         {u"启动程序：cmd.exe /c calc", u"工作文件夹：C:\\x"}},
        {u"remoteapplicationmode:i:1\r\nremoteapplicationprogram:s:||calc\r\nremoteapplicationcmdline:s:-x\r\n",
         {u"远程程序：||calc -x"}},
        {u"remoteapplicationprogram:s:||calc\r\nalternate shell:s:  \r\n", {}},  // no RemoteApp mode
        // Names without regard to case, never trimmed; the type letter exactly "i" or "s".
        {u"REDIRECTCLIPBOARD:i:1\r\nAlternate Shell:s:calc\r\n", {u"剪贴板", u"启动程序：calc"}, true},
        {u" redirectclipboard:i:1\r\nredirectprinters :i:1\r\nredirectsmartcards:I:1\r\n", {}},
        {u"alternate  shell:s:calc\r\nredirectclipboard:s:1\r\ndrivestoredirect:i:1\r\n", {}},
        {u"redirectclipboard::i:1\r\nredirectprinters:i1\r\n", {}},
        // strtol: white space, hex, octal, trailing garbage; no digit, negative or too big: ignored.
        {u"redirectclipboard:i: 1\r\nredirectprinters:i:0x10\r\nredirectsmartcards:i:010\r\n",
         {u"剪贴板", u"打印机", u"智能卡"},
         true},
        {u"redirectclipboard:i:1abc\r\nredirectprinters:i:0x\r\n", {u"剪贴板"}, true},
        {u"redirectclipboard:i:1\r\nredirectclipboard:i:-1\r\nredirectclipboard:i:abc\r\nredirectclipboard:i:\r\n",
         {u"剪贴板"},
         true},
        {u"redirectprinters:i:2147483648\r\nredirectsmartcards:i:-5\r\n", {}},
        {u"redirectprinters:i:-0\r\nredirectsmartcards:i:2147483647\r\n", {u"智能卡"}},
        // The last line wins; lines end at CR or LF; the text ends at U+0000.
        {u"redirectclipboard:i:1\r\nredirectclipboard:i:0\r\n", {}},
        {u"redirectclipboard:i:0\nredirectclipboard:i:1\rredirectprinters:i:1", {u"剪贴板", u"打印机"}, true},
        {afterZero, {}},
        // A gateway: usage method 1 (always) or 2 (when the server is out of reach) with any host.
        {u"gatewayhostname:s:127.0.0.9\r\n", {}},
        {u"gatewayhostname:s: 127.0.0.9:8443 \r\ngatewayusagemethod:i:1\r\n",
         {u"网关：127.0.0.9:8443（登录信息也会发送给它）"}},
        {u"GATEWAYHOSTNAME:s:127.0.0.9\r\nGatewayUsageMethod:i:2\r\n", {u"网关：127.0.0.9（登录信息也会发送给它）"}},
        {u"gatewayusagemethod:i:0x1\r\n", {u"网关：（未指定）"}},
        {u"gatewayhostname:s:127.0.0.9\r\ngatewayusagemethod:i:1\r\ngatewayusagemethod:i:-1\r\n",
         {u"网关：127.0.0.9（登录信息也会发送给它）"}},
        {u"gatewayhostname:s:127.0.0.9\r\ngatewayusagemethod:i:1\r\ngatewayusagemethod:i:0\r\n", {}},
        {u"gatewayhostname:s:127.0.0.9\r\ngatewayusagemethod:i:3\r\ngatewayprofileusagemethod:i:1\r\n", {}},
        {u"gatewayhostname:s:127.0.0.9\r\ngatewayusagemethod:i:4\r\ngatewaycredentialssource:i:1\r\n", {}},
        {u"gatewayhostname:s:127.0.0.9\r\ngatewayusagemethod:i:5\r\ngatewayusagemethod:s:1\r\n", {}},
        // The server: "alternate full address" wins over "full address", empty too; "server port"
        // replaces the port. Nothing for the box: every window shows this address.
        {u"alternate full address:s:127.0.0.5\r\n", {}, false, u"127.0.0.5"},
        {u"ALTERNATE FULL ADDRESS:s: 127.0.0.5:3390 \r\nfull address:s:127.0.0.6\r\n", {}, false, u"127.0.0.5:3390"},
        {u"alternate full address:s:\r\n", {}, false, u""},
        {u"alternate full address:i:1\r\nFull Address:s:127.0.0.6\r\n", {}, false, u"127.0.0.6"},
        {u"full address:s:127.0.0.6:3390\r\nserver port:i:0x0d3f\r\n", {}, false, u"127.0.0.6:3391"},
        {u"server port:i:3391\r\nalternate full address:s:127.0.0.5\r\nserver port:i:-1\r\n",
         {},
         false,
         u"127.0.0.5:3391"},
        {u"server port:s:3391\r\nserver port:i:\r\n", {}},
    };
    for (const Case& c : cases) {
        const std::u16string text = u"full address:s:127.0.0.1\r\nusername:s:u\r\n" + c.lines;
        const SharedResources found = sharedResources(text);
        std::vector<std::u16string> shown;
        if (!found.gateway.empty()) shown.push_back(found.gateway);
        shown.insert(shown.end(), found.resources.begin(), found.resources.end());
        shown.insert(shown.end(), found.programs.begin(), found.programs.end());
        EXPECT_EQ(shown, c.shown) << platform::toUtf8(platform::fromUtf16(c.lines));
        EXPECT_EQ(found.clipboard, c.clipboard) << platform::toUtf8(platform::fromUtf16(c.lines));
        EXPECT_EQ(found.any(), !c.shown.empty());
        EXPECT_EQ(connectionAddress(text), c.address) << platform::toUtf8(platform::fromUtf16(c.lines));
    }
}

// Lines starting with "/" are FreeRDP command-line options: any drive, any program, another
// server, no certificate check. They never reach FreeRDP; nor does anything after a U+0000.
TEST(SharedResources, FreeRdpOptionLinesAreDropped) {
    std::u16string text =
        u"/drive:all,/\r\nfull address:s:h\r\n/cert:ignore\n /v:x\r\n/p:secret\rusername:s:u\r\n/shell:calc";
    int dropped = -1;
    EXPECT_EQ(withoutFreeRdpOptions(text, dropped), u"full address:s:h\r\n /v:x\r\nusername:s:u\r\n");
    EXPECT_EQ(dropped, 4);
    text = u"username:s:u\r\n";
    text += u'\0';
    text += u"\r\n/drive:all,/\r\n";
    EXPECT_EQ(withoutFreeRdpOptions(text, dropped), u"username:s:u\r\n");
    EXPECT_EQ(dropped, 0);
}

// The bridge's own Default.rdp shares the clipboard and needs no warning, also after the
// launcher's code page 936 host store; any other line makes it a file from elsewhere.
TEST(ConnectionFile, OnlyWhatTheBridgeSavesCountsAsItsOwn) {
    const std::u16string own = decodeSettings(defaultRdpBytes(u"127.0.0.1:3390", u"张三"));
    EXPECT_TRUE(isSavedDefaultRdp(own));
    EXPECT_EQ(sharedResources(own).resources, std::vector<std::u16string>{u"剪贴板"});
    EXPECT_EQ(sharedResources(own).gateway, u"");
    EXPECT_EQ(connectionAddress(own), u"127.0.0.1:3390");
    EXPECT_TRUE(isSavedDefaultRdp(decodeSettings(platform::fromUtf16(own))));
    // A user name code page 936 lacks comes back as "?": still the bridge's file.
    EXPECT_TRUE(
        isSavedDefaultRdp(decodeSettings(platform::fromUtf16(decodeSettings(defaultRdpBytes(u"h", u"\U0001F600"))))));
    EXPECT_FALSE(isSavedDefaultRdp(own + u"drivestoredirect:s:*\r\n"));
    EXPECT_FALSE(isSavedDefaultRdp(u"alternate shell:s:calc\r\n" + own));
    std::u16string changed = own;
    changed.replace(changed.find(u"redirectprinters:i:0"), 20, u"redirectprinters:i:1");
    EXPECT_FALSE(isSavedDefaultRdp(changed));
    EXPECT_FALSE(isSavedDefaultRdp(u"full address:s:h\r\nusername:s:u\r\nredirectclipboard:i:1\r\n"));
}

TEST(FreeRdpCommand, OverrideOrPathOrNothing) {
    TempHome home;
    const std::string bin = home.root() + "/bin";
    fs::create_directories(bin);
    TempHome::writeFile(bin + "/xfreerdp", "#!/bin/sh\n");
    TempHome::writeFile(bin + "/fake", "#!/bin/sh\n");
    TempHome::writeFile(bin + "/plain", "not executable\n");
    fs::permissions(bin + "/xfreerdp", fs::perms::owner_all);
    fs::permissions(bin + "/fake", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    struct Case {
        const char* override;
        std::string path;
        std::string found;
    };
    const Case cases[] = {
        {nullptr, bin, bin + "/xfreerdp"}, {nullptr, home.root(), ""}, {"fake", bin, bin + "/fake"}, {"plain", bin, ""},
        {"/nowhere/xfreerdp", bin, ""},
    };
    for (const Case& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        if (c.override)
            setenv(kFreeRdpOverride, (c.override[0] == '/' ? std::string(c.override) : c.override).c_str(), 1);
        else
            unsetenv(kFreeRdpOverride);
        EXPECT_EQ(findFreeRdp(), c.found) << (c.override ? c.override : "(none)");
    }
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv(kFreeRdpOverride);
}

TEST(PrivateCopy, OnlyTheUserCanReadItAndItGoesAway) {
    TempHome home;
    setenv("XDG_RUNTIME_DIR", home.root().c_str(), 1);
    const std::string bytes = encodeSettings(u"username:s:张三\r\n");
    std::string path, folder;
    {
        PrivateCopy copy;
        ASSERT_TRUE(copy.create(bytes));
        path = copy.path();
        folder = fs::path(path).parent_path().string();
        EXPECT_EQ(fs::path(folder).parent_path().string(), home.root());
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(TempHome::readFile(path), bytes);

        PrivateCopy second;
        ASSERT_TRUE(second.create(bytes));
        EXPECT_NE(second.path(), path);
        second.remove();
        EXPECT_FALSE(fs::exists(fs::path(second.path()).parent_path()));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(folder));
    unsetenv("XDG_RUNTIME_DIR");
}

// What xfreerdp 2.11.7 printed when the server's certificate had changed, and on a first
// connection accepted by /cert:tofu (a name mismatch it still lets through).
TEST(CertificateWatch, SeesARefusalInAnyChunksAndNothingElse) {
    const std::string changed =
        "!!!Certificate for 127.0.0.1:47391 (RDP-Server) has changed!!!\n"
        "[ERROR][com.freerdp.crypto] - Host key verification failed.\n"
        "[ERROR][com.freerdp.crypto] - certificate not trusted, aborting.\n"
        "[ERROR][com.freerdp.core] - transport_connect_tls:freerdp_set_last_error_ex "
        "ERRCONNECT_TLS_CONNECT_FAILED [0x00020008]\n";
    const std::string firstTime =
        "Password: [WARN][com.freerdp.crypto] - Certificate verification failure 'self-signed certificate (18)'\n"
        "[ERROR][com.freerdp.crypto] - @           WARNING: CERTIFICATE NAME MISMATCH!           @\n"
        "[ERROR][com.freerdp.crypto] - A valid certificate for the wrong name should NOT be trusted!\n";
    for (const std::string& line : {std::string("!!!Certificate for h:1 (RDP-Server) has changed!!!"),
                                    std::string("[ERROR][com.freerdp.crypto] - Host key verification failed."),
                                    std::string("[ERROR][com.freerdp.crypto] - certificate not trusted, aborting.")}) {
        CertificateWatch watch;
        for (std::size_t i = 0; i < line.size(); i += 3) watch.feed(std::string_view(line).substr(i, 3));
        EXPECT_TRUE(watch.refused()) << line;
    }
    CertificateWatch whole;
    whole.feed(changed);
    EXPECT_TRUE(whole.refused());
    CertificateWatch accepted;
    for (std::size_t i = 0; i < firstTime.size(); i += 5) accepted.feed(std::string_view(firstTime).substr(i, 5));
    EXPECT_FALSE(accepted.refused());
}
