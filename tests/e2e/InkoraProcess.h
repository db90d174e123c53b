#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace inkora::test {

// The staged inkora executable started as a child process, its standard output and error sent to files.
// The destructor kills a child that is still running, so a failed test leaves nothing behind.
class InkoraProcess {
public:
    InkoraProcess(const std::vector<std::string>& arguments, const std::string& outFile,
                  const std::string& errFile);
    ~InkoraProcess();
    InkoraProcess(const InkoraProcess&) = delete;
    InkoraProcess& operator=(const InkoraProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const;
    // The exit code; -1 when it did not end within the limit or ended by a signal.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    pid_t m_pid = -1;
};

// A TCP port of the loopback address that nothing listens on just now, for a service's --port.
int FreePort();

} // namespace inkora::test
