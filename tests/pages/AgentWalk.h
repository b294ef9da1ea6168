// The demo agents' values walked and set with the command-line tools, for
// tests that check an Edit value by value, and a classic agent started again
// with another signalling protocol.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pages/PagesE2eFixture.h"

namespace fwpages {

const char* const kDemoObjects = ".1.3.6.1.4.1.4935.20.1";

struct SServed {
    char type; // snmpset's: i, u or s
    std::string value;
    bool operator==(const SServed& other) const { return type == other.type && value == other.value; }
};
using Served = std::map<std::string, SServed>;

// Every value the unit serves under the demo objects, typed as snmpset
// writes it.
inline Served Walk(const std::string& unit)
{
    const fwtest::ToolResult r =
        fwtest::RunSnmpTool("snmpwalk", {"-v2c", "-c", "public", "-On", World().Unit(unit).Peer(), kDemoObjects});
    EXPECT_EQ(r.status, 0) << r.output;
    Served values;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find(" = ");
        const size_t colon = line.find(": ", equals);
        if (equals == std::string::npos || colon == std::string::npos) {
            continue;
        }
        const std::string type = line.substr(equals + 3, colon - equals - 3);
        std::string value = line.substr(colon + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        values[line.substr(0, equals)] = {type == "INTEGER" ? 'i' : type == "STRING" ? 's' : 'u', value};
    }
    return values;
}

// snmpset, twenty values a request.
inline void Set(const std::string& unit, const Served& values)
{
    std::vector<std::string> args{"-v2c", "-c", "private", World().Unit(unit).Peer()};
    const size_t head = args.size();
    const auto flush = [&] {
        if (args.size() > head) {
            const fwtest::ToolResult r = fwtest::RunSnmpTool("snmpset", args);
            EXPECT_EQ(r.status, 0) << r.output;
            args.resize(head);
        }
    };
    for (const auto& [oid, v] : values) {
        args.insert(args.end(), {oid, std::string(1, v.type), v.value});
        if (args.size() > head + 3 * 20) {
            flush();
        }
    }
    flush();
}

// The values that differ from `before`, with what they are now.
inline Served Changed(const Served& before, const Served& after)
{
    Served changed;
    for (const auto& [oid, v] : after) {
        const auto was = before.find(oid);
        if (was == before.end() || !(was->second == v)) {
            changed[oid] = v;
        }
    }
    return changed;
}

// Values given to a unit while this lives, then put back.
struct CPrepared {
    std::string unit;
    Served kept;
    CPrepared(const std::string& unit_, const Served& values) : unit(unit_)
    {
        if (values.empty()) {
            return;
        }
        const Served served = Walk(unit);
        for (const auto& [oid, v] : values) {
            kept[oid] = served.at(oid);
        }
        Set(unit, values);
    }
    ~CPrepared() { Set(unit, kept); }
};

// A classic unit speaking another signalling protocol (its agent's
// read-only current protocol) while this lives: the agent restarts with
// that value, and again with its own afterwards, which also puts back
// every value a test wrote.
class CSpeaks {
public:
    CSpeaks(const std::string& unit, int protocol) : m_unit(unit), m_kept(Speak(std::to_string(protocol))) {}
    ~CSpeaks() { Speak(m_kept); }

private:
    std::string Speak(const std::string& value)
    {
        std::string old;
        for (fwtest::SnmpOverride& o : World().Unit(m_unit).Config().overrides) {
            if (o.oid == std::string(kDemoObjects) + ".2.37.1.0") {
                old = o.value;
                o.value = value;
            }
        }
        EXPECT_FALSE(old.empty());
        std::string error;
        EXPECT_TRUE(World().Unit(m_unit).Restart(&error)) << error;
        return old;
    }
    std::string m_unit;
    std::string m_kept;
};

} // namespace fwpages
