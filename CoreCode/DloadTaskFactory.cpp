/*
 * Keeps the process-wide maker of download tasks; Create calls it with the mutex held, so a maker
 * must not call back into the factory.
 */
#include "CoreCode/DloadTaskInterface.h"

namespace pst {

DloadTaskFactory& DloadTaskFactory::Instance() {
    static DloadTaskFactory factory;
    return factory;
}

void DloadTaskFactory::SetMaker(Maker maker) {
    std::lock_guard lock(m_mutex);
    m_maker = std::move(maker);
}

std::unique_ptr<IDloadTask> DloadTaskFactory::Create(uint32_t model) const {
    std::lock_guard lock(m_mutex);
    return m_maker ? m_maker(model) : nullptr;
}

}  // namespace pst
