/*
 * Starts the staged inkora executable as a child with its standard output and error redirected to
 * truncated files, and keeps its pid. An m_pid of -1 (failed spawn or reaped child) makes Signal,
 * Wait and the destructor do nothing. FreePort lets the kernel choose a loopback port.
 */
#include "InkoraProcess.h"

#include "support/TempDir.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace inkora::test {

InkoraProcess::InkoraProcess(const std::vector<std::string>& arguments, const std::string& outFile,
                             const std::string& errFile) {
    // posix_spawn does not search PATH, so argv[0] must be the full path.
    std::vector<std::string> args{StageDir() + "inkora"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens run in the child before exec, replacing descriptors 1 and 2.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

InkoraProcess::~InkoraProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void InkoraProcess::Signal(int signal) const {
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

int InkoraProcess::Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so this polls every 10 ms until
    // the deadline.
    while (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pid <= 0)
        return -1;
    // Once reaped, the pid may be reused, so the destructor must not kill it.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // Port 0 is left in sin_port, so bind takes an unused ephemeral port, which getsockname then
    // reports.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace inkora::test
