#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "ui/TerminalAccess.h"

namespace pst {

class CSequenceBar;
class TerminalSequence;

// A tool window's terminal sequences: each runs on a TerminalSequence, one at a time, with its
// progress and Cancel on the window's sequence bar. An exchange handed over outside a Scope is
// a sequence of its own.
class SequenceRunner : public QObject, public ISequenceRunner {
    Q_OBJECT

public:
    // What a sequence does to the terminal, for the words after a Cancel.
    enum class Effect { kReads, kWrites };

    SequenceRunner(MainControl& control, CSequenceBar& bar, QObject* parent = nullptr);
    ~SequenceRunner() override;

    bool IsRunning() const { return m_sequence != nullptr; }
    void RunExchange(const std::function<void()>& exchange) override;
    std::string PartlyWritten() const override;

    // A sequence of several exchanges for its life; after a Cancel it says what was and was not
    // done. GUI thread.
    class Scope {
    public:
        Scope(SequenceRunner& runner, const QString& action, Effect effect);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SequenceRunner& m_runner;
        Effect m_effect;
    };

signals:
    // A sequence started (true) or ended (false): the window turns off what would start another.
    void runningChanged(bool running);

private:
    MainControl& m_control;
    CSequenceBar& m_bar;
    std::unique_ptr<TerminalSequence> m_sequence;
};

}  // namespace pst
