#include "ui/SequenceRunner.h"

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "servpara/TransferOutcome.h"
#include "ui/CSequenceBar.h"
#include "ui/MessageBoxes.h"
#include "ui/TerminalSequence.h"

namespace pst {
namespace {

constexpr int64_t kTextCancelledWrites = text_id::SEQUENCE_CANCELLED_WRITES;
constexpr int64_t kTextCancelledReads = text_id::SEQUENCE_CANCELLED_READS;
constexpr int64_t kCaptionInformation = text_id::CAPTION_INFORMATION;

}  // namespace

SequenceRunner::SequenceRunner(MainControl& control, CSequenceBar& bar, QObject* parent)
    : QObject(parent), m_control(control), m_bar(bar) {}

SequenceRunner::~SequenceRunner() = default;

void SequenceRunner::RunExchange(const std::function<void()>& exchange) {
    if (m_sequence) {
        m_sequence->Run(exchange);
        return;
    }
    const Scope scope(*this, QStringLiteral("Talking to the terminal"), Effect::kWrites);
    m_sequence->Run(exchange);
}

std::string SequenceRunner::PartlyWritten() const {
    if (!m_sequence) return {};
    return PartlyWrittenText(m_sequence->ItemReached(), m_sequence->ExpectedItems());
}

SequenceRunner::Scope::Scope(SequenceRunner& runner, const QString& action, Effect effect)
    : m_runner(runner), m_effect(effect) {
    m_runner.m_sequence =
        std::make_unique<TerminalSequence>(m_runner.m_control, TerminalSequence::Mode{});
    m_runner.m_bar.Show(*m_runner.m_sequence, action);
    emit m_runner.runningChanged(true);
}

SequenceRunner::Scope::~Scope() {
    const size_t stoppedBefore = m_runner.m_sequence->StoppedBeforeItem();
    const size_t expected = m_runner.m_sequence->ExpectedItems();
    m_runner.m_bar.Hide();
    m_runner.m_sequence.reset();
    emit m_runner.runningChanged(false);
    if (stoppedBefore == 0) return;
    const int64_t words = m_effect == Effect::kWrites ? kTextCancelledWrites : kTextCancelledReads;
    const std::string text =
        SafeFormat(TextTable::Instance().Text(words), {stoppedBefore, expected, stoppedBefore - 1});
    Logger::Instance().LogText(text);
    ShowGivenTextMessage(nullptr, text, kCaptionInformation, kMbIconInformation);
}

}  // namespace pst
