#pragma once

#include <atomic>

namespace inkora {

// The operator's four layout values of the property pane: copies across ("X幅数"), the gap after each
// (bytes, "X间隔"), copies along ("Y幅数") and the blank lines after each ("Y间隔"). The pane writes them on
// the UI thread; the printer controller, the hot folder and the document read them on their threads when a
// job is created or started. Not persisted: every start begins at 1, 0, 1, 0.
class CLayoutSettings {
public:
    int XCount() const { return m_xCount.load(); }
    int XGap() const { return m_xGap.load(); }
    int Copies() const { return m_copies.load(); }
    int YGap() const { return m_yGap.load(); }

    void SetXCount(int v) { m_xCount.store(v); }
    void SetXGap(int v) { m_xGap.store(v); }
    void SetCopies(int v) { m_copies.store(v); }
    void SetYGap(int v) { m_yGap.store(v); }

private:
    std::atomic<int> m_xCount{1};
    std::atomic<int> m_xGap{0};
    std::atomic<int> m_copies{1};
    std::atomic<int> m_yGap{0};
};

} // namespace inkora
