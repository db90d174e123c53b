#pragma once

namespace inkora {

// What shows the print control bar: told that the bar's state changed, it reads
// CPrintControlModel::Snapshot() on its own thread. Called from any thread (the UI thread for the
// operator's changes, a printing thread at job start and job end), so an implementation that owns widgets
// hops to its UI thread before it reads.
class IPrintControlView {
public:
    virtual ~IPrintControlView() = default;
    virtual void OnPrintControlChanged() = 0;
};

} // namespace inkora
