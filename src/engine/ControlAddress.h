#pragma once

#include <optional>
#include <string>

namespace inkora {

// Where the control socket of a program folder lives: ".inkora-control" in the folder itself (its
// canonical path) while that path fits a socket address (sun_path, 108 bytes); otherwise in the user's
// runtime folder ($XDG_RUNTIME_DIR, else /tmp/inkora-UID, which must be a folder of ours that no one else
// may enter) as "inkora-control-" and a hash of the folder's canonical path, so every start on the
// folder, from whichever path it was named, finds the same socket. Stateless; any thread.
class CControlAddress {
public:
    static constexpr const char* kFileName = ".inkora-control";

    // The socket's path; nullopt with the reason when there is none usable. With create, a missing
    // /tmp/inkora-UID is made (mode 0700); the server passes it, a client does not.
    static std::optional<std::string> Resolve(const std::string& programFolder, bool create,
                                              std::string& error);
    // Whether path fits a Unix-domain socket address.
    static bool Fits(const std::string& path);
    // The operator's text for a system call on path that failed with errno.
    static std::string SocketError(const std::string& path);
};

} // namespace inkora
