/* What xfreerdp 2.11 makes of a settings file and its command line, without connecting anywhere.
 * Not part of the build; preloaded into xfreerdp, it wraps freerdp_client_load_addins (called
 * before the connection starts), prints the settings that share or start something, the devices
 * and the channels, and ends the process.
 *
 *   gcc -shared -fPIC -o probe.so freerdp-settings-probe.c -ldl
 *   DISPLAY=:N LD_PRELOAD=$PWD/probe.so xfreerdp FILE.rdp /from-stdin:force /cert:tofu </dev/null
 *
 * The numbers are FreeRDP 2.11's setting ids (include/freerdp/settings.h); the file names
 * 127.0.0.1 when a run must not get further by mistake. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

typedef int BOOL;
typedef uint32_t UINT32;

const char* freerdp_settings_get_string(const void* settings, size_t id);
BOOL freerdp_settings_get_bool(const void* settings, size_t id);
UINT32 freerdp_settings_get_uint32(const void* settings, size_t id);
const void* freerdp_settings_get_pointer(const void* settings, size_t id);

typedef struct {
    UINT32 Id, Type;
    char* Name;
    char* Path; /* drives, serial and parallel ports only */
} Device;
typedef struct {
    int argc;
    char** argv;
} Arguments;

static const struct {
    const char* name;
    size_t id;
    char kind; /* b: bool, s: string, u: number, p: a string shown only as set or not */
} kSettings[] = {
    {"ServerHostname", 20, 's'},
    {"ServerPort", 19, 'u'},
    {"AlternateShell", 640, 's'},
    {"ShellWorkingDirectory", 641, 's'},
    {"AudioPlayback", 714, 'b'},
    {"AudioCapture", 715, 'b'},
    {"IgnoreCertificate", 1408, 'b'},
    {"GatewayUsageMethod", 1984, 'u'},
    {"GatewayPort", 1985, 'u'},
    {"GatewayHostname", 1986, 's'},
    {"GatewayUsername", 1987, 's'},
    {"GatewayPassword", 1988, 'p'},
    {"GatewayUseSameCredentials", 1991, 'b'},
    {"GatewayEnabled", 1992, 'b'},
    {"GatewayBypassLocal", 1993, 'b'},
    {"RemoteApplicationMode", 2112, 'b'},
    {"RemoteApplicationProgram", 2115, 's'},
    {"RemoteApplicationCmdLine", 2118, 's'},
    {"DeviceRedirection", 4160, 'b'},
    {"RedirectDrives", 4288, 'b'},
    {"RedirectHomeDrive", 4289, 'b'},
    {"DrivesToRedirect", 4290, 's'},
    {"RedirectSmartCards", 4416, 'b'},
    {"RedirectPrinters", 4544, 'b'},
    {"RedirectSerialPorts", 4672, 'b'},
    {"RedirectParallelPorts", 4673, 'b'},
    {"RedirectClipboard", 4800, 'b'},
};

static void printChannels(const void* settings, const char* what, size_t countId, size_t arrayId) {
    const UINT32 count = freerdp_settings_get_uint32(settings, countId);
    Arguments* const* channels = freerdp_settings_get_pointer(settings, arrayId);
    for (UINT32 i = 0; i < count; i++) {
        printf("%s:", what);
        for (int j = 0; j < channels[i]->argc; j++) printf(" %s", channels[i]->argv[j]);
        printf("\n");
    }
}

BOOL freerdp_client_load_addins(void* channels, void* settings) {
    BOOL (*real)(void*, void*) = (BOOL(*)(void*, void*))dlsym(RTLD_NEXT, "freerdp_client_load_addins");
    const BOOL loaded = real(channels, settings);
    printf("load_addins=%d\n", loaded);
    for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; i++) {
        if (kSettings[i].kind == 'b') {
            if (freerdp_settings_get_bool(settings, kSettings[i].id)) printf("%s\n", kSettings[i].name);
        } else if (kSettings[i].kind == 'u') {
            printf("%s=%u\n", kSettings[i].name, freerdp_settings_get_uint32(settings, kSettings[i].id));
        } else if (kSettings[i].kind == 'p') {
            if (freerdp_settings_get_string(settings, kSettings[i].id)) printf("%s set\n", kSettings[i].name);
        } else {
            const char* value = freerdp_settings_get_string(settings, kSettings[i].id);
            if (value) printf("%s=%s\n", kSettings[i].name, value);
        }
    }
    const UINT32 devices = freerdp_settings_get_uint32(settings, 4161);   /* DeviceCount */
    Device* const* device = freerdp_settings_get_pointer(settings, 4163); /* DeviceArray */
    for (UINT32 i = 0; i < devices; i++) {
        const int hasPath = device[i]->Type == 1 || device[i]->Type == 2 || device[i]->Type == 8;
        printf("device: type=%u name=%s path=%s\n", device[i]->Type, device[i]->Name ? device[i]->Name : "",
               hasPath && device[i]->Path ? device[i]->Path : "");
    }
    printChannels(settings, "static", 4928, 4930);
    printChannels(settings, "dynamic", 5056, 5058);
    fflush(stdout);
    _exit(0);
}
