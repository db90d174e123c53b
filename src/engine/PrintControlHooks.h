#pragma once

#include <string>

namespace inkora {

// The print control bar's part in a job: it starts when a job reaches the printer (with the path of the
// printer driver library, which it loads for its own entry points) and ends when the job ends, committing
// its feed correction when asked to. Called by the job processor and the network server on their printing
// threads; a null hooks pointer means there is no control bar.
class IPrintControlHooks {
public:
    virtual ~IPrintControlHooks() = default;
    virtual void OnJobStart(const std::string& printerDll) = 0;
    virtual void OnJobEnd(bool commit) = 0;
};

} // namespace inkora
