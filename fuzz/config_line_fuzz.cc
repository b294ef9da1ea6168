// Any bytes as a configuration file: what the reader accepts must come back
// unchanged when written in the line form and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/config/ConfigForms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CConfigTextParser parser;
    CConfigValueList values;
    parser.Parse(data, size, values);
    std::string written;
    for (const CConfigValue& value : values) {
        // A value the reader accepts but the line form cannot hold would be lost on writing, so it
        // aborts, which the fuzzer records as a crash.
        if (!config_form::FitsLineForm(value)) std::abort();
        written += config_form::ConfigLine(value);
    }
    CConfigValueList again;
    parser.Parse(reinterpret_cast<const unsigned char*>(written.data()), written.size(), again);
    // The counts are compared first, so that the loop below can index both lists with the same i.
    if (again.size() != values.size()) std::abort();
    for (size_t i = 0; i < values.size(); ++i) {
        const CConfigValue& a = values[i];
        const CConfigValue& b = again[i];
        if (a.GetModule().str() != b.GetModule().str() || a.GetLabel().str() != b.GetLabel().str() ||
            a.GetPrefix().str() != b.GetPrefix().str() || a.GetSuffix().str() != b.GetSuffix().str() ||
            a.GetOid().str() != b.GetOid().str() || a.GetValue().str() != b.GetValue().str())
            std::abort();
    }
    // The outputs of these two calls are not compared with anything; they run the writer in its
    // other forms over the same accepted values, so that a crash there shows up.
    CChunkBuffer xml(4096);
    config_form::WriteConfigValues(values, 2, xml, true);
    CChunkBuffer assignments(4096);
    config_form::WriteConfigValues(values, 1, assignments, true);
    return 0;
}
