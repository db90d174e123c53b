#pragma once

#include "engine/ControlProtocol.h"

#include <chrono>
#include <functional>
#include <string>

namespace inkora {

// Asks the instance running on a program folder through its control socket: one request, its reply read
// as it arrives (a long list is never held whole). For the command line's job verbs and the benchmarks;
// blocking, each wait for the instance bounded by the time limit. One object per request.
class CControlClient {
public:
    enum class Outcome {
        Replied,    // the status line (and for a list every record and the end) arrived
        NoInstance, // no socket file, or nobody accepts on it
        Failed,     // the socket cannot be reached, or the reply broke off or is not the protocol's
    };
    struct Reply {
        CControlProtocol::Status status = CControlProtocol::Status::Ok;
        std::string text; // the reason of a refusal; the new job's id after a reprint
    };

    explicit CControlClient(std::string programFolder,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Sends request and reads the reply; onRecord sees each record of a list in order. error says why
    // for Failed.
    Outcome Ask(const CControlProtocol::Request& request,
                const std::function<void(const JobRecord&)>& onRecord, Reply& reply, std::string& error);
    // The same over a connection to the instance that the caller made (Ask makes it from the program
    // folder); the caller keeps and closes it.
    Outcome Exchange(int connection, const CControlProtocol::Request& request,
                     const std::function<void(const JobRecord&)>& onRecord, Reply& reply, std::string& error);

private:
    // Every wait on fd, the connect's included, ends after the time limit.
    void Bound(int fd) const;

    std::string m_programFolder;
    std::chrono::milliseconds m_limit;
};

} // namespace inkora
