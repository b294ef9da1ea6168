#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/runtime/Result.h"

// What the download needs of the configuration processor.
class ITrapConfigSender {
public:
    using Completion = std::function<void(const CResult&)>;
    // What a send that could not be started reports ("Internal memory
    // error").
    static constexpr uint32_t kNotStarted = 15122;

    virtual ~ITrapConfigSender() = default;
    // The ConfigProcessingEnable setting.
    virtual bool IsEnabled() const = 0;
    // Prepares the unit's file and sends it by TFTP on the processor's own
    // thread; `done` gets the transfer's outcome there. A failure returned
    // here means nothing was started and `done` is never called.
    virtual CResult SendUnitConfigFile(const std::string& macAddress, const std::string& address, int32_t format,
                                       const std::string& defaultFileName, Completion done) = 0;
};

// Stands in when there is no configuration processor: reports the setting,
// and refuses every send.
class CUnavailableConfigSender : public ITrapConfigSender {
public:
    explicit CUnavailableConfigSender(bool enabled) : m_enabled(enabled) {}
    bool IsEnabled() const override { return m_enabled; }
    CResult SendUnitConfigFile(const std::string&, const std::string&, int32_t, const std::string&,
                               Completion) override
    {
        return CResult::Error(kNotStarted);
    }

private:
    bool m_enabled;
};

class CConfigProcessor;

// The configuration processor as the download's sender.
class CConfigProcessorTrapSender : public ITrapConfigSender {
public:
    explicit CConfigProcessorTrapSender(CConfigProcessor& processor) : m_processor(processor) {}
    bool IsEnabled() const override;
    CResult SendUnitConfigFile(const std::string& macAddress, const std::string& address, int32_t format,
                               const std::string& defaultFileName, Completion done) override;

private:
    CConfigProcessor& m_processor;
};
