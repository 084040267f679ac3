/*
 * Runs exchanges on a TerminalSequence that lives as long as a Scope. The Scope's constructor
 * creates the sequence and shows it on the bar; its destructor reads how it ended, takes both down
 * and then reports a Cancel. RunExchange joins the current sequence or opens a Scope around its
 * single exchange. The shared state is m_sequence, which is non-null exactly while a sequence
 * runs.
 */
#include "ui/SequenceRunner.h"

#include "logging/Logger.h"
#include "logging/TextIds.h"
#include "servpara/TransferOutcome.h"
#include "ui/CSequenceBar.h"
#include "ui/MessageBoxes.h"
#include "ui/TerminalSequence.h"

namespace pst {
namespace {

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
    // What a lone exchange does is not known here, so it counts as a write.
    const Scope scope(*this, QStringLiteral("Talking to the terminal"), Effect::kWrites);
    m_sequence->Run(exchange);
}

std::string SequenceRunner::PartlyWritten() const {
    if (!m_sequence) return {};
    return PartlyWrittenText(m_sequence->ItemReached(), m_sequence->ExpectedItems());
}

SequenceRunner::Scope::Scope(SequenceRunner& runner, const QString& action, Effect effect)
    : m_runner(runner), m_effect(effect) {
    // Scopes must not nest: a second one would replace this sequence, and its end would leave
    // m_sequence null for the first.
    m_runner.m_sequence =
        std::make_unique<TerminalSequence>(m_runner.m_control, TerminalSequence::Mode{});
    m_runner.m_bar.Show(*m_runner.m_sequence, action);
    emit m_runner.runningChanged(true);
}

SequenceRunner::Scope::~Scope() {
    const TerminalSequence& sequence = *m_runner.m_sequence;
    const bool unanswered = sequence.CancelEndedAWait();
    // Copied out now, because the reset below destroys the sequence that holds these values.
    const CancelledTransfer cancelled{
        .writes = m_effect == Effect::kWrites,
        .unanswered = unanswered,
        .item = unanswered ? sequence.ItemReached() : sequence.StoppedBeforeItem(),
        .expected = sequence.ExpectedItems()};
    m_runner.m_bar.Hide();
    m_runner.m_sequence.reset();
    // Sent after the reset, so a slot that asks IsRunning() gets false.
    emit m_runner.runningChanged(false);
    const std::string text = CancelledTransferText(cancelled);
    if (text.empty()) return;
    Logger::Instance().LogText(text);
    ShowGivenTextMessage(nullptr, text, kCaptionInformation, kMbIconInformation);
}

}  // namespace pst
