#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace pst {

// SIGINT and SIGTERM end the event loop, so the tool shuts down in order (the virtual
// terminal and the core's threads stopped, the exit logged) instead of dying on the spot.
class StopSignals : public QObject {
    Q_OBJECT

public:
    // Blocks both signals in the calling thread; call first in main, before any thread starts,
    // so every thread inherits the mask.
    static void Block();

    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace pst
