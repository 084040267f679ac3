/*
 * Shows message boxes described by style bits and returns the answer as one of the kId values. The
 * public functions differ in where text and caption come from, and end in the local Present, which
 * asks the installed presenter or the real Qt one. Those that take a caption number skip the log
 * and show nothing for an empty text; the other three log the text first and show it even when
 * empty. MessageBoxRecorder takes the presenter's place during its lifetime.
 */
#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <utility>

#include "logging/Logger.h"
#include "logging/TextTable.h"
#include "res/StringResources.h"
#include "ui/UiText.h"

namespace pst {
namespace {

constexpr uint32_t kTitleStringA = 159;
constexpr uint32_t kTitleStringB = 174;
constexpr size_t kSystemTextMax = 1023;

QMessageBox::StandardButtons ButtonsOf(uint32_t style) {
    // The button choice is a value within the masked bits, not a set of flags, so it is compared
    // whole. An unlisted value gives a single OK button.
    switch (style & kMbButtonMask) {
        case kMbOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case kMbYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case kMbYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(uint32_t style) {
    switch (style & kMbIconMask) {
        case kMbIconError:
            return QMessageBox::Critical;
        case kMbIconQuestion:
            return QMessageBox::Question;
        case kMbIconWarning:
            return QMessageBox::Warning;
        case kMbIconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int ResultOf(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return kIdOk;
        case QMessageBox::Yes:
            return kIdYes;
        case QMessageBox::No:
            return kIdNo;
        // Cancel and results not listed above count as a cancel.
        default:
            return kIdCancel;
    }
}

class QtPresenter : public MessageBoxPresenter {
public:
    int Present(const MessageBoxRequest& request) override {
        QMessageBox box(IconOf(request.style), Q(request.caption), Q(request.text),
                        ButtonsOf(request.style), request.owner);
        // exec blocks until the user answers, while its nested event loop goes on delivering
        // events to the rest of the program.
        return ResultOf(box.exec());
    }
};

// The reference lets SetMessageBoxPresenter exchange the pointer in place; null selects the Qt
// presenter.
MessageBoxPresenter*& CurrentPresenter() {
    static MessageBoxPresenter* presenter = nullptr;
    return presenter;
}

int Present(QWidget* owner, std::string text, std::string caption, uint32_t style) {
    static QtPresenter real;
    MessageBoxPresenter* presenter = CurrentPresenter() ? CurrentPresenter() : &real;
    return presenter->Present({owner, std::move(text), std::move(caption), style});
}

std::string SystemErrorText(int error) {
    // One byte more than the limit, for the terminator.
    char buffer[kSystemTextMax + 1] = {};
    // The GNU form returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    // The text is copied because the buffer ends with this function. It is cut here as well, since
    // a text outside the buffer was not bound by the buffer's size.
    return std::string(text ? text : "").substr(0, kSystemTextMax);
}

std::string CaptionByNumber(int64_t captionNumber) {
    // Caption number 0 selects the fixed tool title without a table lookup.
    return captionNumber == 0 ? std::string(kToolTitle) : TextTable::Instance().Text(captionNumber);
}

std::string CaptionByString(uint32_t captionStringId) {
    // These two ids stand for the fixed tool title, so their resource text is not read.
    if (captionStringId == kTitleStringA || captionStringId == kTitleStringB)
        return std::string(kToolTitle);
    return std::string(StringResource(captionStringId));
}

int ShowLogged(QWidget* owner, std::string text, std::string caption, uint32_t style) {
    // Logged before the box opens, so the entry does not wait for the user's answer. The text is
    // moved away only in the next statement.
    Logger::Instance().LogText(text);
    return Present(owner, std::move(text), std::move(caption), style);
}

}  // namespace

int ShowTextMessage(QWidget* owner, int64_t textNumber, int64_t captionNumber, uint32_t style) {
    // Read first: anything below may change errno.
    const int error = errno;
    std::string text;
    // kLastErrorText is a marker and not a table number, so it is tested before the lookup. Number
    // 0 leaves the text empty, and the call below then returns kIdNone without a box.
    if (textNumber == kLastErrorText)
        text = SystemErrorText(error);
    else if (textNumber != 0)
        text = TextTable::Instance().Text(textNumber);
    return ShowGivenTextMessage(owner, text, captionNumber, style);
}

int ShowGivenTextMessage(QWidget* owner, std::string_view text, int64_t captionNumber,
                         uint32_t style) {
    // kIdNone tells the caller that no box was shown, as distinct from a cancelled one.
    if (text.empty()) return kIdNone;
    return Present(owner, std::string(text), CaptionByNumber(captionNumber), style);
}

int ShowResourceMessage(QWidget* owner, uint32_t stringId, uint32_t captionStringId,
                        uint32_t style) {
    return ShowLogged(owner, std::string(StringResource(stringId)),
                      CaptionByString(captionStringId), style);
}

int ShowResourceMessageCaption(QWidget* owner, uint32_t stringId, std::string_view caption,
                               uint32_t style) {
    return ShowLogged(owner, std::string(StringResource(stringId)), std::string(caption), style);
}

int ShowGivenTextResourceCaption(QWidget* owner, std::string_view text, uint32_t captionStringId,
                                 uint32_t style) {
    return ShowLogged(owner, std::string(text), CaptionByString(captionStringId), style);
}

MessageBoxPresenter* SetMessageBoxPresenter(MessageBoxPresenter* presenter) {
    // Only the pointer is stored, so the presenter must outlive its time here. The previous one is
    // returned for the caller to restore.
    return std::exchange(CurrentPresenter(), presenter);
}

MessageBoxRecorder::MessageBoxRecorder(int defaultAnswer)
    : m_previous(SetMessageBoxPresenter(this)), m_defaultAnswer(defaultAnswer) {}

// Restores what the constructor replaced; recorders that overlap must be destroyed in reverse
// order of creation.
MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxPresenter(m_previous); }

int MessageBoxRecorder::Present(const MessageBoxRequest& request) {
    m_requests.push_back(request);
    // Queued answers are used up first, in order. With 6 queued and a default of 1, the first box
    // returns 6 and later ones 1; the request is recorded in both cases.
    if (m_answers.empty()) return m_defaultAnswer;
    const int answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}

}  // namespace pst
