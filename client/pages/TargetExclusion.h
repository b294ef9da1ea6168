#pragma once

#include <cstddef>

// The check that keeps part of a dialog's groups off a write to several
// targets. The operator's last click is where the next dialog of the same
// kind starts, for the rest of the client run.
class CTargetExclusion {
public:
    explicit CTargetExclusion(bool& memory) : value(memory ? 1 : 0), m_memory(memory) {}

    // With the check's value as the dialog ended: whether the part is
    // written to `targets` targets.
    bool Writes(size_t targets) const { return value == 0 || targets == 1; }
    // With the check as it shows now: whether it keeps the part off
    // `targets` targets.
    static bool Keeps(bool checked, size_t targets) { return checked && targets > 1; }
    void Remember(bool checked) { m_memory = checked; }

    // Bound to the check.
    int value;

private:
    bool& m_memory;
};
