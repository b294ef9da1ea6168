#pragma once

#include "client/pages/GroupCopy.h"
#include "client/pages/GroupDialog.h"

// A group dialog whose groups are one struct of group copies: the one
// copy-in, which the type read picks the copy for, and the copies the
// writes start from.
template <class C, class Base = CGroupDialog>
class TCopiesDialog : public Base {
public:
    using SCopies = C;

    // Copy-in: false when the unit's values could not be read.
    template <class H>
    bool CopyIn(const H& value)
    {
        return CopyInto(m_copies, value);
    }
    const SCopies& Copies() const { return m_copies; }

protected:
    using Base::Base;

    SCopies m_copies;
};
