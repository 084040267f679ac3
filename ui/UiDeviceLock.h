#pragma once

#include "CoreCode/MainControl.h"
#include "ui/GuiDispatcher.h"

namespace pst {

// The device lock as the GUI thread takes it around a terminal sequence. The background
// thread may hold the lock while it waits for the GUI thread to show a status update; the
// wait scope lets it go on, so it can finish its cycle and release the lock.
class UiDeviceLock {
public:
    UiDeviceLock(MainControl& control, GuiDispatcher& dispatcher)
        : m_wait(dispatcher), m_lock(control) {}
    UiDeviceLock(const UiDeviceLock&) = delete;
    UiDeviceLock& operator=(const UiDeviceLock&) = delete;

private:
    GuiDispatcher::CoreWaitScope m_wait;
    MainControlLock m_lock;
};

}  // namespace pst
