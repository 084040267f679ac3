#pragma once

#include <cstddef>

namespace pst {

// Watches the NV items that the transfers on one thread move: a transfer says how many items
// it is about to move, and each item is announced before it goes; a watcher may raise a
// uint32_t code there to stop the transfer at that item boundary.
class ITransferProgress {
public:
    virtual ~ITransferProgress() = default;
    // `count` more items are to come from here; a nested part of a transfer that was announced
    // whole adds nothing.
    virtual void Expect(size_t count) = 0;
    // The next item is about to move.
    virtual void BeforeItem() = 0;
};

// Counts the items of a run of transfers: the number of the item that moves now and how many
// are expected in all (which grows when a transfer learns of more, as a read of the profiles).
class TransferItemCounter : public ITransferProgress {
public:
    void Expect(size_t count) override;
    void BeforeItem() override;
    // The item that moves now (or moved last), from 1; 0 before the first.
    size_t Current() const { return m_current; }
    size_t Expected() const { return m_expected; }

protected:
    // Told of each item before it moves; may raise to stop there.
    virtual void OnItem(size_t item, size_t expected) {
        (void)item;
        (void)expected;
    }

private:
    size_t m_current = 0;
    size_t m_expected = 0;
};

// Sets the watcher of this thread's transfers for a scope.
class TransferProgressScope {
public:
    explicit TransferProgressScope(ITransferProgress& progress);
    ~TransferProgressScope();
    TransferProgressScope(const TransferProgressScope&) = delete;
    TransferProgressScope& operator=(const TransferProgressScope&) = delete;

private:
    ITransferProgress* m_previous;
};

// Tell this thread's watcher, if there is one.
void ExpectTransferItems(size_t count);
void AnnounceTransferItem();

}  // namespace pst
