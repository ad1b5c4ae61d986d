// How the bridge runs FreeRDP's X11 client, and what it reads from its output.
//
// Measured with xfreerdp 2.11.7 against freerdp-shadow-cli on 127.0.0.1 (NLA, SAM file):
// - The settings file must be the first argument. "/from-stdin:force" reads the password before
//   connecting, with read(2) on standard input up to a line feed or the end of input (a missing
//   final "\n" is fine); it asks nothing else when the file names a user. A UTF-8 password works.
// - Without a user name in the file it first asks "Username: " and "Domain:   " on standard
//   output and reads them through stdio, which swallows the password that follows in the same
//   pipe: the login fails (exit 147). So a user name always goes in the file or as "/u:".
// - Wrong or empty password: exit 147 (as for a refused connection).
// - "/cert:tofu" stores an unknown certificate in ~/.config/freerdp/known_hosts2 and connects.
//   A certificate that differs from the stored one is refused before the password is used: exit
//   143 (the code of SIGTERM and of any TLS connect failure too), "!!!Certificate for HOST:PORT
//   (RDP-Server) has changed!!!" on standard output, and on standard error "Host key
//   verification failed." and "certificate not trusted, aborting." Certificates are never
//   ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// The environment variable that names the FreeRDP client to run instead of "xfreerdp" on PATH
// (a path, or a name looked up on PATH); tests point it at a fake.
inline constexpr char kFreeRdpOverride[] = "CORVALT_XFREERDP";

// The client's executable (absolute), or empty when it is not installed.
std::string findFreeRdp();

// settingsFile first, as FreeRDP wants it; userName (UTF-8) only when the file names none. The
// password never appears here: it goes to standard input. None of these options shares a local
// resource; FreeRDP 2.11 shares the clipboard of its own accord, even when the file says nothing
// ("redirectclipboard" is on by default), so without shareClipboard it is told not to
// ("-clipboard", which wins over the file).
std::vector<std::string> freerdpArguments(const std::string& settingsFile, bool console, const std::string& userName,
                                          bool shareClipboard);

// Watches FreeRDP's output (standard output and error, in any chunks) for a refused certificate.
class CertificateWatch {
public:
    void feed(std::string_view output);
    bool refused() const { return refused_; }

private:
    std::string tail_;  // the end of the last chunk, so a marker split across chunks is seen
    bool refused_ = false;
};

}  // namespace bridge
