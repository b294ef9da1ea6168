#pragma once
// A servant whose reference count lives in this program's code rather than
// inside omniORB. The last release of a callback servant may happen on an
// ORB thread as its final call completes, or on ours after it; with the
// count here, that order is one the thread sanitizer can see (the library
// is not built with it), so the delete is never reported as a race with the
// other thread's last use.
#include <atomic>

#include "VxCore.h"

template <class Skeleton>
class CountedServant : public Skeleton {
public:
    using Skeleton::Skeleton;

    void _add_ref() override { m_count.fetch_add(1, std::memory_order_relaxed); }
    void _remove_ref() override
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    CORBA::ULong _refcount_value() override { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<CORBA::ULong> m_count{1};
};
