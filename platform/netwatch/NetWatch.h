#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The host's interface addresses and notifications of their changes.
namespace fw::netwatch {

struct Address {
    int family = 0;                      // AF_INET or AF_INET6
    std::array<uint8_t, 16> bytes{};     // network order; 4 used for AF_INET
    std::string interfaceName;

    // Same family and bytes; the interface does not count.
    bool SameAddress(const Address& other) const;
    std::string ToString() const;
};

// The addresses of all interfaces, of one family (AF_INET, AF_INET6) or of
// both (AF_UNSPEC). False, with the reason in *error, when the system refuses.
bool TakeSnapshot(int family, std::vector<Address>& addresses, std::string* error = nullptr);

// Subscription to the kernel's address notifications (added or removed, IPv4
// and IPv6). Open before taking the reference snapshot, so that no change
// falls between the two.
class AddressMonitor {
public:
    enum class WaitResult { Changed, Stopped, Failed };

    AddressMonitor();
    AddressMonitor(const AddressMonitor&) = delete;
    AddressMonitor& operator=(const AddressMonitor&) = delete;
    ~AddressMonitor();

    // False, with the reason in *error, when the subscription is refused.
    bool Open(std::string* error = nullptr);
    bool IsOpen() const { return m_socket >= 0; }
    void Close();

    // Blocks until address notifications arrive (all of those queued are
    // taken at once), Stop is called, or the subscription fails. A lost
    // notification (receive queue overrun) counts as a change.
    WaitResult Wait(std::string* error = nullptr);
    // From any thread; the current or next Wait returns Stopped.
    void Stop();

private:
    bool Drain(std::string* error);

    int m_socket = -1;
    int m_stopEvent = -1;
};

} // namespace fw::netwatch
