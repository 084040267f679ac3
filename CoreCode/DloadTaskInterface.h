#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pst {

class HdlcLink;

// The record a download task hands to its listener: a value and a 24-byte detail (a text of at
// most 23 characters, or a second 32-bit value for progress). An error or the end of a run may
// also carry the whole explanation for the user (the files and values involved, the state the
// terminal was left in and the way back), which the 23 characters cannot hold.
struct DloadNotice {
    uint32_t value = 0;
    char detail[24] = {};
    std::string message;

    void SetText(const std::string& text) {
        std::memset(detail, 0, sizeof detail);
        std::memcpy(detail, text.data(), std::min(text.size(), sizeof detail - 1));
    }
    std::string Text() const { return std::string(detail, strnlen(detail, sizeof detail)); }
    void SetSecondValue(uint32_t v) { std::memcpy(detail, &v, sizeof v); }
    uint32_t SecondValue() const {
        uint32_t v = 0;
        std::memcpy(&v, detail, sizeof v);
        return v;
    }
};
static_assert(sizeof(DloadNotice::detail) == 24);

enum DloadEventKind : uint32_t {
    kDloadState = 0,
    kDloadError = 1,
    kDloadProgress = 2,
    kDloadQuestion = 3,
};

// Receives the task's notices on the download worker thread. For a question, `answer` points
// to an int the listener sets to non-zero for yes before it returns.
class IDloadListener {
public:
    virtual ~IDloadListener() = default;
    virtual void OnDloadEvent(uint32_t kind, const DloadNotice& notice, int* answer) = 0;
};

// What the main control object needs of a download task.
class IDloadTask {
public:
    virtual ~IDloadTask() = default;
    virtual bool Init(HdlcLink* link, IDloadListener* listener) = 0;
    virtual bool LoadConfig(const std::string& configPath, bool force) = 0;
    virtual bool Run(bool force) = 0;
    // Asks the run to stop at its next safe point; a run past its last image refuses.
    virtual void Cancel() = 0;
    // Why a cancel is not taken now (the run must reach its end); empty when it is.
    virtual std::string CancelRefusal() const { return {}; }
    virtual uint32_t GetError() const = 0;
    // The whole explanation of the last failure, where there is more to say than the code's
    // text; empty otherwise.
    virtual std::string GetErrorMessage() const { return {}; }
    // Whether the last run found the terminal restarted on its own in the middle (power lost,
    // its watchdog): out of its download boot loader without having been reset.
    virtual bool TerminalRestarted() const { return false; }
};

// Makes the download task for a model code; the download library registers the maker at
// start-up. Without one, or for an unknown model, there is no task.
class DloadTaskFactory {
public:
    static constexpr uint32_t kFwtModel = 0xAAAAAAAA;
    using Maker = std::function<std::unique_ptr<IDloadTask>(uint32_t model)>;

    static DloadTaskFactory& Instance();
    void SetMaker(Maker maker);
    std::unique_ptr<IDloadTask> Create(uint32_t model) const;

private:
    mutable std::mutex m_mutex;
    Maker m_maker;
};

}  // namespace pst
