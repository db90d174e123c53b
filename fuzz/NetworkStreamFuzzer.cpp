// Feeds arbitrary bytes to the print server as one client's connection (header, line records, the pairs
// after the raster data, "IN" and cut data) through its stream reader, printing into a driver that does
// nothing. The bytes arrive through a socket pair whose sending end is closed, so every input ends.
#include "engine/PrinterLock.h"
#include "engine/PrinterState.h"
#include "engine/Server.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Kept below the socket pair's buffer, so the whole input is written before the server reads it.
constexpr std::size_t kMaxInput = 64 * 1024;

inkora::CServer& Server() {
    static inkora::CPrinterState state;
    static inkora::CPrinterLock lock;
    static inkora::CServer server(INKORA_NULL_DRIVER, INKORA_NULL_DRIVER, "", nullptr, state, nullptr, lock);
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    const std::size_t length = std::min(size, kMaxInput);
    if (length > 0 && ::send(ends[1], data, length, MSG_NOSIGNAL) != ssize_t(length))
        std::abort();
    ::close(ends[1]);
    Server().ServeConnection(ends[0]);
    ::close(ends[0]);
    return 0;
}
