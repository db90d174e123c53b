/*
 * Keeps the station open or closed depending on whether the white-ink keys in the parameter file
 * could be put back to their first-pass values. Recover and PutBackAfterPass each try once and
 * call Close on failure. While closed, TakesJobs retries through TryPutBack once m_retryAt has
 * passed. State changes happen under m_mutex, and observer calls run only after it is released.
 */
#include "engine/StationGate.h"

#include "engine/PrintObserver.h"
#include "engine/WhitePassKeys.h"
#include "shell/LanguageText.h"
#include "shell/Trace.h"

namespace inkora {

CStationGate::CStationGate(std::string parameterFile, IPrintObserver* observer, Seams seams)
    : m_parameterFile(std::move(parameterFile)), m_observer(observer), m_seams(std::move(seams)) {
    // Empty seams fall back to the real put-back and clock, so later calls use them without
    // checking.
    if (!m_seams.putBack)
        m_seams.putBack = &CWhitePassKeys::PutBack;
    if (!m_seams.now)
        m_seams.now = &Clock::now;
}

void CStationGate::Recover() {
    // Only keys armed here are put back; with No nothing was armed.
    switch (CWhitePassKeys::Find(m_parameterFile)) {
    case CWhitePassKeys::Armed::No:
        return;
    case CWhitePassKeys::Armed::Overtaken:
        // Another tool set the keys since: they are its own now, and only the record goes.
        INKORA_TRACE("white pass record in %s outdated by a change of its keys", m_parameterFile.c_str());
        CWhitePassKeys::DropRecord(m_parameterFile);
        return;
    case CWhitePassKeys::Armed::Here:
        break;
    }
    std::unique_lock lock(m_mutex);
    if (!m_seams.putBack(m_parameterFile)) {
        // Close releases the lock itself.
        Close(lock);
        return;
    }
    // Released first so the observer never runs under the gate's mutex.
    lock.unlock();
    const std::string text = FormatText(
        GetLanguageText("SERVICE", "WhitePassPutBack",
                        "%1: a white pass was armed (Count=1 and nu=2 in section UV) but never printed, as "
                        "the program ended first; the white-ink settings are back at the first pass "
                        "(Count=0, nu=1)"),
        {m_parameterFile});
    INKORA_TRACE("%s", text.c_str());
    if (m_observer)
        m_observer->OnOperatorMessage(text);
}

bool CStationGate::PutBackAfterPass() {
    std::unique_lock lock(m_mutex);
    if (m_seams.putBack(m_parameterFile))
        return true;
    Close(lock);
    return false;
}

bool CStationGate::TakesJobs() {
    std::unique_lock lock(m_mutex);
    // An empty reason means the station is open.
    if (m_reason.empty())
        return true;
    // Before the due time the file is not touched: closed at t, a call at t+2s returns false and
    // one at t+5s tries again.
    if (m_seams.now() < m_retryAt)
        return false;
    return TryPutBack(lock);
}

std::string CStationGate::Reason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

bool CStationGate::TryPutBack(std::unique_lock<std::mutex>& lock) {
    if (!m_seams.putBack(m_parameterFile)) {
        // A failed retry keeps the reason, so the operator is not told again; only the next try
        // moves.
        m_retryAt = m_seams.now() + kRetryInterval;
        INKORA_TRACE("white-ink settings still cannot be put back; next try in %lld s",
                     static_cast<long long>(kRetryInterval.count()));
        return false;
    }
    m_reason.clear();
    lock.unlock();
    INKORA_TRACE("white-ink settings in %s put back; jobs are taken again", m_parameterFile.c_str());
    if (m_observer)
        m_observer->OnStationChanged({});
    return true;
}

void CStationGate::Close(std::unique_lock<std::mutex>& lock) {
    // Only a change from open is reported; closing again just refreshes the reason and the retry
    // time.
    const bool wasOpen = m_reason.empty();
    m_reason =
        FormatText(GetLanguageText(
                       "SERVICE", "StationClosed",
                       "%1: the white-ink settings cannot be put back to the first pass (Count=0 and nu=1 in "
                       "section UV), and under them a job would print white only: no job is taken until "
                       "they are back (tried again every 5 seconds)"),
                   {m_parameterFile});
    m_retryAt = m_seams.now() + kRetryInterval;
    // Copied while locked, since m_reason may change once the lock is released.
    const std::string reason = m_reason;
    lock.unlock();
    INKORA_TRACE("%s", reason.c_str());
    if (!wasOpen || !m_observer)
        return;
    m_observer->OnOperatorMessage(reason);
    m_observer->OnStationChanged(reason);
}

} // namespace inkora
