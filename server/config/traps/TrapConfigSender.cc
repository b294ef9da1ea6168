/*
 * Passes the download's calls on to the configuration processor. The result returned by a send
 * says nothing about the transfer, whose outcome comes through `done`.
 */
#include "server/config/traps/TrapConfigSender.h"

#include "server/config/ConfigProcessor.h"

bool CConfigProcessorTrapSender::IsEnabled() const
{
    return m_processor.IsEnabled();
}

CResult CConfigProcessorTrapSender::SendUnitConfigFile(const std::string& macAddress, const std::string& address,
                                                       int32_t format, const std::string& defaultFileName,
                                                       Completion done)
{
    m_processor.SendUnitConfigFile(macAddress, address, format, defaultFileName, std::move(done));
    return CResult();
}
