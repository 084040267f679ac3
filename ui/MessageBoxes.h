#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace pst {

// Message-box styles: one button set plus one icon.
enum MessageBoxStyle : uint32_t {
    kMbOk = 0x00,
    kMbOkCancel = 0x01,
    kMbYesNoCancel = 0x03,
    kMbYesNo = 0x04,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};
inline constexpr uint32_t kMbButtonMask = 0x0F;
inline constexpr uint32_t kMbIconMask = 0xF0;

// The button that closed a box; 0 when no box was shown.
enum MessageBoxResult : int { kIdNone = 0, kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The text number whose message is the system's text for the last error (errno).
inline constexpr int64_t kLastErrorText = -1;

// Every message box of the tool goes through these; call them on the GUI thread.
// By text-table numbers: text 0 is empty, caption 0 is the tool's title. An empty text
// shows nothing and returns 0.
int ShowTextMessage(QWidget* owner, int64_t textNumber, int64_t captionNumber, uint32_t style);
int ShowGivenTextMessage(QWidget* owner, std::string_view text, int64_t captionNumber,
                         uint32_t style);
// By string resources: captions 159 and 174 are the tool's title. These always show the box
// and write its text to the operation log.
int ShowResourceMessage(QWidget* owner, uint32_t stringId, uint32_t captionStringId,
                        uint32_t style);
int ShowResourceMessageCaption(QWidget* owner, uint32_t stringId, std::string_view caption,
                               uint32_t style);
int ShowGivenTextResourceCaption(QWidget* owner, std::string_view text, uint32_t captionStringId,
                                 uint32_t style);

// A box to show, as the helpers resolved it.
struct MessageBoxRequest {
    QWidget* owner = nullptr;
    std::string text;
    std::string caption;
    uint32_t style = kMbOk;
};

// Shows a resolved box and returns the button chosen.
class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int Present(const MessageBoxRequest& request) = 0;
};

// Replaces the presenter (none: the real QMessageBox one) and returns the previous one.
MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* presenter);

// Answers boxes without showing them while it lives: records each request and answers with
// the next queued answer, else with the default answer.
class MessageBoxRecorder : public MessageBoxPresenter {
public:
    explicit MessageBoxRecorder(int defaultAnswer = kIdOk);
    ~MessageBoxRecorder() override;
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void QueueAnswer(int answer) { m_answers.push_back(answer); }
    const std::vector<MessageBoxRequest>& Requests() const { return m_requests; }
    int Present(const MessageBoxRequest& request) override;

private:
    MessageBoxPresenter* m_previous;
    int m_defaultAnswer;
    std::vector<int> m_answers;
    std::vector<MessageBoxRequest> m_requests;
};

}  // namespace pst
