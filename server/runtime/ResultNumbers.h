#pragma once

#include <cstdint>

// Message numbers that several parts of the server produce or test for. A
// client sees the first three (their texts are in the message table).
namespace fw::result {

// No answer within the time-out and retries.
constexpr uint32_t kTimeout = 15096;
// What answers at the unit's address is another unit (its MAC differs).
constexpr uint32_t kOtherUnitAnswers = 15101;
// The unit's community or a pass phrase it needs cannot be read; it is
// asked with no other.
constexpr uint32_t kSecretUnreadable = 15134;
// A trap named a unit from an address it is not registered at, and the
// unit was not proven there (the trap processor's own finding).
constexpr uint32_t kAddressNotConfirmed = 15135;

}  // namespace fw::result
