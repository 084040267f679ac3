/*
 * Passes item counts from the transfers to the watcher set for the current thread; without a
 * watcher the calls do nothing.
 */
#include "servpara/TransferProgress.h"

#include <algorithm>

namespace pst {
namespace {

thread_local ITransferProgress* t_progress = nullptr;

}  // namespace

void TransferItemCounter::Expect(size_t count) {
    // Counted from the current item and never lowered: at item 3 of 10, a nested part expecting 4
    // gives 7, and the total stays 10.
    m_expected = std::max(m_expected, m_current + count);
}

void TransferItemCounter::BeforeItem() {
    ++m_current;
    // An item nobody announced still raises the total.
    m_expected = std::max(m_expected, m_current);
    OnItem(m_current, m_expected);
}

TransferProgressScope::TransferProgressScope(ITransferProgress& progress) : m_previous(t_progress) {
    t_progress = &progress;
}

TransferProgressScope::~TransferProgressScope() { t_progress = m_previous; }

void ExpectTransferItems(size_t count) {
    if (t_progress) t_progress->Expect(count);
}

void AnnounceTransferItem() {
    if (t_progress) t_progress->BeforeItem();
}

}  // namespace pst
