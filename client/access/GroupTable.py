# The client's settings groups, read by scripts/gen-client-groups.py, which
# writes the keys, the holder classes and the collection's per-group
# operations as committed C++. Edit this file, run the generator, commit
# both; a test checks that regenerating changes nothing.
#
# KEYS: every abstraction the client names, by structure (key
#   "IDL:VxCore/<name>:1.0", C++ name g_key<name>).
# NAMES: capabilities, conditions and unit actions (g_name<text>).
# DEFAULTS: every holder class, in the order their defaults are built.
# The holder of a structure is C<structure>, except for HOLDER_OF.

KEYS = [
    "UnitVersion", "Port", "PortWithoutT38", "Port_v2",
    "PortLocale", "FleetwardenConfig", "SntpConfig", "UnitIpConfig",
    "Syslog", "SoftwareDownload_v2", "CurrentSoftwareDownload_v2_IpConfig", "CurrentIpConfig",
    "FleetwardenCurrentIpConfig", "FleetwardenConfigDhcp_v2", "SntpCurrentIpConfig", "SntpConfigDhcp_v2",
    "SyslogDhcp_v2", "SyslogCurrentIpConfig", "MgcpServer", "MgcpServerCurrentIpConfig",
    "MgcpLocalInfo", "MgcpEndPoint", "MgcpServerDhcp_v2", "MgcpEndPoint_v2",
    "NcsServer", "NcsServerCurrentIpConfig", "NcsLocalInfo", "NcsEndPoint",
    "NcsServerDhcp_v2", "NcsEndPoint_v2", "SoftwareDownloadCurrentIpConfig", "SoftwareDownload",
    "SipServer", "SipServerDhcp_v2", "SipServerCurrentIpConfig", "SipServerProxy",
    "SipServerProxyCurrentIpConfig", "SipTelephonyLocation", "FxoGatewayGeneralDial", "SipUA_v2",
    "SipUA", "SipAuthentication", "SipAuthentication_gen5", "DialMapRule_v2",
    "DialMapRule", "DialMapRuleRefused", "FxoNetworkPermission", "FxoGatewayPermission",
    "FxoIfLineStatus", "SipServer_gen5", "SipALG", "SipUA_gen5",
    "MgcpGatewayFqdn_v2", "NcsGatewayFqdn_v2", "UnitFqdn", "H323GatekeeperDHCP",
    "H323RegistrationMethod", "H323GatekeeperCurrentAddress", "H323GatekeeperStaticAddress", "H323RegistrationStatus",
    "H323Aliases", "H323IfTelephonyAttributes", "SignalingProtocol", "ServiceAttendedTransfer",
    "ServiceBlindTransfer", "ServiceCallFwdOnBusy", "ServiceCallFwdOnBusyDigitMap", "ServiceCallFwdOnNoAnswer",
    "ServiceCallFwdOnNoAnswerDigitMap", "ServiceCallFwdUnconditional", "ServiceCallFwdUnconditionalDigitMap", "ServiceCallHold",
    "ServiceCallWaiting", "ServiceCallWaitingDigitMap", "ServiceConference", "ServiceSecondCall",
    "ServicesCommonGroup", "LastResult", "TelephonyAttributeAutomaticCall", "TelephonyAttributeCallDirection",
    "TelephonyAttributeHookFlash", "StartupConfigurationDownloadDigital", "StartupConfigurationUploadDigital", "FirmwareDownloadDigital",
    "TelnetSession", "InternetBrowser", "CorNetPbx", "CorNetPbxCurrentIpConfig",
    "CorNetSystemRegistration", "CorNetSystemSecurity", "CorNetSystemInitialization", "CorNetFaultManagement",
    "CorNetFaultManagementHost", "CorNetFaultManagementStatus", "CorNetFaultManagementCurrentHostConfig", "CodecActivationG711",
    "CodecActivationG723G729", "CodecActivationG726", "CodecActivationG729", "SoftwareDownloadConfig",
    "SoftwareDownloadConfigEx", "Stun", "StunIpConfig", "StunCurrentIpConfig",
    "StunNatBinding", "ConfigFileFetching", "ConfigFileFetchingEx", "ConfigFileFetchingIpConfig",
    "ConfigFileFetchingCurrentIpConfig", "LastSoftwareDownloadStatus", "RegistrationStatus", "UplinkConfig_gen5",
    "NetworkInterfacesStatus_gen5", "DnsConfig_gen5", "CurrentDnsConfig_gen5", "DefaultGatwayConfig_gen5",
    "CurrentDefaultGatwayConfig_gen5", "HostConfig_gen5", "SntpConfig_gen5", "SntpCurrentIpConfig_gen5",
    "CurrentDomainConfig_gen5", "UplinkStatus_gen5", "DnsSourceConfig_gen5", "NetworkInterfaces_gen5",
    "PppConfig_gen5", "TransferConfig_gen5", "FirmwarePacksConfig_gen5", "ConfiguredFirmwarePacks_gen5",
    "InstalledFirmwarePacks_gen5", "LastInstallationFirmwarePacks_gen5", "CorNetSystemServicesVariables", "CorNetSystemServicesTable",
    "FirmwareDownloadBelvorix", "StartupConfigurationDownloadBelvorix",
]

NAMES = [
    "IsCurrentSignalingProtocolSip", "IsCurrentSignalingProtocolMgcp", "IsCurrentSignalingProtocolNcs",
    "SignalingProtocolSip_gen5", "ExcludeUploadConfig", "ExcludeConfigPanels",
    "ExcludeConfigurationFile", "ExcludeConfigurationStateInOverview", "ExcludeHardwareVersionInOverview",
    "ExcludeSystemInformation", "ExcludeSNMPV3UnitSettingsMenu", "ExcludeInMultipleUnitSNMPV3Parametres",
    "SaveRunningConfiguration", "IconeKestrel", "IconeFxsEntreprise",
    "IconeFxo", "IconeFxsResidentiel",
]

DEFAULTS = [
    "CUnitVersion", "CPortLocale", "CFleetwardenConfig", "CSntpConfig",
    "CPort", "CPortWithoutT38", "CPort_v2", "CUnitIpConfig",
    "CSyslog", "CLastResult", "CSoftwareDownloadV2", "CCurrentSoftwareDownloadV2IpConfig",
    "CCurrentIpConfig", "CFleetwardenCurrentIpConfig", "CFleetwardenConfigDhcp_v2", "CSntpCurrentIpConfig",
    "CSntpConfigDhcp_v2", "CSyslogDhcp_v2", "CSyslogCurrentIpConfig", "CMgcpServer",
    "CMgcpServerCurrentIpConfig", "CMgcpLocalInfo", "CMgcpEndPoint", "CMgcpServerDhcp_v2",
    "CMgcpEndPoint_v2", "CNcsServer", "CNcsServerCurrentIpConfig", "CNcsLocalInfo",
    "CNcsEndPoint", "CNcsServerDhcp_v2", "CNcsEndPoint_v2", "CSoftwareDownloadCurrentIpConfig",
    "CSoftwareDownload", "CSipServer", "CSipServer_gen5", "CSipALG",
    "CSipServerDhcp_v2", "CSipServerCurrentIpConfig", "CSipServerProxy", "CSipServerProxyCurrentIpConfig",
    "CSipTelephonyLocation", "CFxoGatewayGeneralDial", "CSipUA_v2", "CSipUA",
    "CSipUA_gen5", "CSipAuthentication", "CSipAuthentication_gen5", "CDialMapRule_v2",
    "CDialMapRule", "CDialMapRuleRefused", "CFxoNetworkPermission", "CFxoGatewayPermission",
    "CSignalingProtocol", "CAbstractionCondition", "CMgcpGatewayFqdn_v2", "CNcsGatewayFqdn_v2",
    "CUnitFqdn", "CH323GatekeeperDHCP", "CH323RegistrationMethod", "CH323GatekeeperCurrentAddress",
    "CH323GatekeeperStaticAddress", "CH323RegistrationStatus", "CH323Aliases", "CH323IfTelephonyAttributes",
    "CServiceAttendedTransfer", "CServiceBlindTransfer", "CServiceCallFwdOnBusy", "CServiceCallFwdOnBusyDigitMap",
    "CServiceCallFwdOnNoAnswer", "CServiceCallFwdOnNoAnswerDigitMap", "CServiceCallFwdUnconditional", "CServiceCallFwdUnconditionalDigitMap",
    "CServiceCallHold", "CServiceCallWaiting", "CServiceCallWaitingDigitMap", "CServiceConference",
    "CServiceSecondCall", "CServicesCommonGroup", "CTelephonyAttributeAutomaticCall", "CTelephonyAttributeCallDirection",
    "CTelephonyAttributeHookFlash", "CStartupConfigurationDownloadDigital", "CStartupConfigurationUploadDigital", "CFirmwareDownloadDigital",
    "CCorNetPbx", "CCorNetPbxCurrentIpConfig", "CCorNetSystemRegistration", "CCorNetSystemSecurity",
    "CCorNetSystemInitialization", "CCorNetFaultManagement", "CCorNetFaultManagementHost", "CCorNetFaultManagementStatus",
    "CCorNetFaultManagementCurrentHostConfig", "CCodecActivationG711", "CCodecActivationG723G729", "CCodecActivationG726",
    "CCodecActivationG729", "CSoftwareDownloadConfig", "CSoftwareDownloadConfigEx", "CStun",
    "CStunCurrentIpConfig", "CStunIpConfig", "CStunNatBinding", "CConfigFileFetching",
    "CConfigFileFetchingEx", "CConfigFileFetchingCurrentIpConfig", "CConfigFileFetchingIpConfig", "CLastSoftwareDownloadStatus",
    "CRegistrationStatus", "CUplinkConfig_gen5", "CHostConfig_gen5", "CSntpConfig_gen5",
    "CSntpCurrentIpConfig_gen5", "CCurrentDomainConfig_gen5", "CDefaultGatwayConfig_gen5", "CCurrentDefaultGatwayConfig_gen5",
    "CDnsConfig_gen5", "CCurrentDnsConfig_gen5", "CNetworkInterfacesStatus_gen5", "CDnsSourceConfig_gen5",
    "CUplinkStatus_gen5", "CNetworkInterfaces_gen5", "CPppConfig_gen5", "CTransferConfig_gen5",
    "CFirmwarePacksConfig_gen5", "CConfiguredFirmwarePacks_gen5", "CInstalledFirmwarePacks_gen5", "CLastInstallationFirmwarePacks_gen5",
    "CCorNetSystemServicesVariables", "CCorNetSystemServicesTable", "CFirmwareDownloadBelvorix", "CStartupConfigurationDownloadBelvorix",
]

HOLDER_OF = {
    "SoftwareDownload_v2": "CSoftwareDownloadV2",
    "CurrentSoftwareDownload_v2_IpConfig": "CCurrentSoftwareDownloadV2IpConfig",
}

# Classes written by hand elsewhere (they deviate from the common shape);
# the generator only builds their keys and default instances.
HAND_WRITTEN = ["CUnitVersion", "CLastResult", "CSignalingProtocol", "CAbstractionCondition", "CPortLocale"]

# Display getters: class -> [(member, rule)]. Rules:
#   text      the string ("" when absent)
#   masked    "" when empty, otherwise a fixed mask
#   dhcp      "DHCP"/"Static"        yesno  "Yes"/"No"
#   number    "%d"                   db     "%.2f", " dB" on request
#   label     the value's label in the unit type's description
#   source, connection, ppp, uplink, protocol, language, result, index
#             the fixed tables of the fifth-generation holders
# FIELDS: class -> enumerated members that have a field-name static.
# EXTRA: class -> further declarations written by hand.
GETTERS = {
    # Management server, SNTP, syslog, IP
    "CFleetwardenConfig": [("bUseDhcp", "dhcp"), ("strStaticFleetwardenHost", "text")],
    "CFleetwardenConfigDhcp_v2": [("strDhcpFleetwardenHost", "text")],
    "CFleetwardenCurrentIpConfig": [("bUseDhcp", "dhcp"), ("strFleetwardenHost", "text")],
    "CSntpConfig": [("bUseDhcp", "dhcp"), ("strStaticSntpHost", "text")],
    "CSntpConfigDhcp_v2": [("strDhcpSntpHost", "text")],
    "CSntpCurrentIpConfig": [("bUseDhcp", "dhcp"), ("strSntpHost", "text")],
    "CSyslog": [("lMsgSeverity", "label"), ("bUseDhcp", "dhcp"), ("strStaticHost", "text")],
    "CSyslogDhcp_v2": [("strDhcpHost", "text")],
    "CSyslogCurrentIpConfig": [("bUseDhcp", "dhcp"), ("strHost", "text")],
    "CUnitIpConfig": [("bUseDhcp", "dhcp"), ("strStaticPrimDnsIp", "text"), ("strStaticSecDnsIp", "text"),
                      ("strStaticRouterIp", "text"), ("strStaticSubnetMaskIp", "text"),
                      ("strStaticLocalIp", "text")],
    "CCurrentIpConfig": [("strPrimDnsIpAddress", "text"), ("strSecDnsIpAddress", "text"),
                         ("strDefaultRouterIpAddress", "text"), ("strSubnetMask", "text"),
                         ("strIpAddress", "text"), ("strDhcpServerIp", "text")],
    # Ports
    "CPort": [("lCurrentState", "label"), ("lVoicePreferredCodec", "label"), ("lT38FaxEnable", "label"),
              ("dInputOffset", "db"), ("dOutputOffset", "db"), ("lSilenceSuppression", "label")],
    "CPortWithoutT38": [("lCurrentState", "label"), ("lVoicePreferredCodec", "label"),
                        ("dInputOffset", "db"), ("dOutputOffset", "db"), ("lSilenceSuppression", "label")],
    "CPort_v2": [("lState", "label"), ("lVoicePreferredCodec", "label"), ("bT38FaxEnable", "yesno"),
                 ("dInputOffset", "db"), ("dOutputOffset", "db"), ("lSilenceSuppression", "label")],
    # Fifth-generation network
    "CUplinkConfig_gen5": [("nUplinkConnectionType", "connection"), ("strUplinkStaticIpAddr", "text"),
                           ("strUplinkPppServiceName", "text"), ("nUplinkPppProtocol", "ppp"),
                           ("strUplinkPppUserName", "text")],
    "CUplinkStatus_gen5": [("nUplinkStatus", "uplink")],
    "CHostConfig_gen5": [("strHostName", "text"), ("strDomainName", "text"), ("nConfigDomainSource", "source")],
    "CSntpConfig_gen5": [("nConfigSource", "source"), ("strStaticServerHost", "text")],
    "CSntpCurrentIpConfig_gen5": [("strCurrentServerHost", "text")],
    "CCurrentDomainConfig_gen5": [("strCurrentDomainName", "text")],
    "CDefaultGatwayConfig_gen5": [("nConfigSource", "source"), ("strStaticDefaultRouter", "text")],
    "CCurrentDefaultGatwayConfig_gen5": [("strCurrentDefaultRouter", "text")],
    "CDnsSourceConfig_gen5": [("nConfigSource", "source")],
    "CDnsConfig_gen5": [("strStaticDns", "text")],
    "CNetworkInterfaces_gen5": [("nInterfaceConnectionType", "connection"), ("strInterfaceStaticIpAddr", "text")],
    "CPppConfig_gen5": [("strUplinkPppServiceName", "text"), ("nUplinkPppProtocol", "ppp"),
                        ("strUplinkPppUserName", "text")],
    # Transfer and firmware packs
    "CTransferConfig_gen5": [("strHostName", "text"), ("strLocation", "text"), ("strUserName", "text"),
                             ("sProtocol", "protocol")],
    "CFirmwarePacksConfig_gen5": [("sLanguage", "language"), ("strVersion", "text")],
    "CLastInstallationFirmwarePacks_gen5": [("sLastInstallationResult", "result"),
                                            ("strLastSuccessfulInstallation", "text")],
    "CConfiguredFirmwarePacks_gen5": [("ulIndex", "index"), ("strFirmwarePack", "text")],
    "CInstalledFirmwarePacks_gen5": [("ulIndex", "index"), ("strFirmwarePack", "text"), ("strVersion", "text")],
    # Software download and configuration fetching
    "CSoftwareDownload": [("strPath", "text"), ("bUseDhcp", "dhcp"), ("strPrimaryStaticHost", "text"),
                          ("usPrimaryStaticPort", "number"), ("strSecondaryStaticHost", "text"),
                          ("usSecondaryStaticPort", "number")],
    "CSoftwareDownloadCurrentIpConfig": [("bUseDhcp", "dhcp"), ("strPrimaryHost", "text"), ("usPrimaryPort", "number"),
                                         ("strSecondaryHost", "text"), ("usSecondaryPort", "number")],
    "CSoftwareDownloadV2": [("strFileName", "text"), ("strEmergencyFileName", "text"), ("bUseDhcp", "dhcp"),
                            ("strServerStaticHost", "text"), ("strServerStaticEmergencyHost", "text")],
    "CCurrentSoftwareDownloadV2IpConfig": [("strServerHost", "text"), ("strEmergencyServerHost", "text")],
    "CSoftwareDownloadConfig": [("strFileLocation", "text"), ("lProvisionSource", "label"), ("lProtocol", "label"),
                                ("strUsername", "text"), ("strPassword", "masked"), ("lRestartEnable", "label"),
                                ("lPeriodicEnable", "label"), ("lTimeOfDay", "label")],
    "CSoftwareDownloadConfigEx": [("strTimeRange", "text")],
    "CLastSoftwareDownloadStatus": [("lLastSoftwareDownloadStatus", "label")],
    "CConfigFileFetching": [("strFileName", "text"), ("strSpecificFileName", "text"), ("strFileLocation", "text"),
                            ("lProtocol", "label"), ("strUsername", "text"), ("strPassword", "masked"),
                            ("lRestartEnable", "label"), ("lPeriodicEnable", "label"), ("lTimeOfDay", "label"),
                            ("lPrivacyEnable", "label"), ("strGenericSecret", "masked"),
                            ("strSpecificSecret", "masked")],
    "CConfigFileFetchingEx": [("strTimeRange", "text")],
    "CConfigFileFetchingIpConfig": [("lConfigSource", "label"), ("strHost", "text"), ("usPort", "number")],
    "CConfigFileFetchingCurrentIpConfig": [("lStatus", "label"), ("strHost", "text"), ("usPort", "number")],
}

FIELDS = {
    "CSyslog": ["lMsgSeverity"],
    "CPort": ["lCurrentState", "lChangeState", "lVoicePreferredCodec", "lT38FaxEnable", "lSilenceSuppression"],
    "CPortWithoutT38": ["lCurrentState", "lChangeState", "lVoicePreferredCodec", "lSilenceSuppression"],
    "CPort_v2": ["lState", "lVoicePreferredCodec", "lSilenceSuppression"],
    "CSoftwareDownloadConfig": ["lProvisionSource", "lProtocol", "lRestartEnable", "lPeriodicEnable", "lTimeUnit",
                                "lTimeOfDay", "lUpdatePeriod"],
    "CConfigFileFetching": ["lProtocol", "lRestartEnable", "lPeriodicEnable", "lTimeUnit", "lPrivacyEnable",
                            "lTimeOfDay", "lUpdatePeriod"],
    "CConfigFileFetchingIpConfig": ["lConfigSource"],
    "CConfigFileFetchingCurrentIpConfig": ["lStatus"],
    "CLastSoftwareDownloadStatus": ["lLastSoftwareDownloadStatus"],
}

EXTRA = {
    "CNetworkInterfaces_gen5": ["bool IsActiveUplink() const;"],
    "CSoftwareDownloadConfig": ["std::string GetUpdatePeriodText(long unitType) const;"],
    "CConfigFileFetching": ["std::string GetUpdatePeriodText(long unitType) const;"],
    "CSoftwareDownloadV2": ["std::string GetEmergencyHostText(const std::string& currentEmergencyHost) const;"],
}

# Access groups of the collection, in the order of their operations. Fields:
#   holder       the holder class
#   texts        (unsupported, success, time-out, exception) for writable
#                groups; None for read-only ones. In the success and
#                exception texts of a table, %s and %d take the success
#                prefix (or the server's message) and the row from 1.
#   companions   read-only groups (structures) invalidated by a write
#   translate    [(member, warning)] translated by label for targets of
#                another unit type, in the order they are tried
#   type_unsupported  the line for a target type without the group, when it
#                differs from the unsupported text
#   flags        companions_with_row: only when the written row was cached;
#                save_under_lock: the write runs under the collection lock;
#                no_for_units; own_for_units: the multi-unit set is written
#                by hand
def G(holder, texts=None, companions=(), translate=(), type_unsupported=None, flags=()):
    return dict(holder=holder, texts=texts, companions=list(companions), translate=list(translate),
                type_unsupported=type_unsupported, flags=set(flags))


GROUPS = [
    # Management server, SNTP, syslog, IP
    G("CFleetwardenConfig", ("Fleetwarden settings unsupported by unit", "Fleetwarden Config.",
                             "Timeout (Fleetwarden Config)", "Fleetwarden Config: WardenException %s"),
      companions=["FleetwardenCurrentIpConfig", "FleetwardenConfigDhcp_v2"]),
    G("CFleetwardenConfigDhcp_v2"),
    G("CFleetwardenCurrentIpConfig"),
    G("CSntpConfig", ("SNTP settings unsupported by unit", "SNTP Config.", "Timeout (SNTP Config)",
                      "SNTP Config: WardenException %s"),
      companions=["SntpCurrentIpConfig", "SntpConfigDhcp_v2"]),
    G("CSntpConfigDhcp_v2"),
    G("CSntpCurrentIpConfig"),
    G("CSyslog", ("Syslog settings unsupported by unit", "Syslog Config.", "Timeout (Syslog Config.)",
                  "Syslog Config: WardenException %s"),
      companions=["SyslogDhcp_v2", "SyslogCurrentIpConfig"],
      translate=[("lMsgSeverity", "Syslog: Unsupported message level")]),
    G("CSyslogDhcp_v2"),
    G("CSyslogCurrentIpConfig"),
    G("CUnitIpConfig", ("IP Config settings unsupported by unit", "Unit IP Config", "Timeout (Unit IP Config)",
                        "Unit IP Config: WardenException %s"), flags=["own_for_units"]),
    G("CCurrentIpConfig"),
    # Ports
    G("CPortLocale", ("Port Locale settings unsupported by unit", "Port Locale", "Timeout (Port Locale)",
                      "Port Locale: WardenException %s"),
      translate=[("lCountry", "Port Locale: Unsupported country")]),
    G("CPort", ("Port settings unsupported by unit", "%s Port #%d", "Timeout (Port)", "WardenException %s - Port #%d"),
      translate=[("lVoicePreferredCodec", "Port: Unsupported Codec"),
                 ("lSilenceSuppression", "Port: Unsupported silence suppression"),
                 ("lChangeState", "Port: Unsupported change state")]),
    G("CPortWithoutT38", ("PortWithoutT38 settings unsupported by unit", "%s Port #%d", "Timeout (PortWithoutT38)",
                          "WardenException %s - Port #%d"),
      translate=[("lVoicePreferredCodec", "PortWithoutT38: Unsupported Codec"),
                 ("lSilenceSuppression", "PortWithoutT38: Unsupported silence suppression"),
                 ("lChangeState", "PortWithoutT38: Unsupported change state")]),
    G("CPort_v2", ("Port v2.x settings unsupported by unit", "%s Port_v2 #%d", "Timeout (Port_v2)",
                   "WardenException %s - Port_v2 #%d"),
      translate=[("lVoicePreferredCodec", "Port: Unsupported Codec"),
                 ("lSilenceSuppression", "Port: Unsupported silence suppression"),
                 ("lState", "Port: Unsupported state")]),
    # Fifth-generation network
    G("CUplinkConfig_gen5", ("Uplink settings unsupported by unit", "Uplink Config.", "Timeout (Uplink Config.)",
                             "Uplink Config: WardenException %s"),
      companions=["NetworkInterfacesStatus_gen5"]),
    G("CHostConfig_gen5", ("Host settings unsupported by unit", "Host Config.", "Timeout (Host Config.)",
                           "Host Config Config: WardenException %s"),
      companions=["CurrentDomainConfig_gen5"]),
    G("CSntpConfig_gen5", ("SNTP Server settings unsupported by unit", "Sntp Server Config.",
                           "Timeout (Sntp Server Config.)", "SNTP Server Config: WardenException %s"),
      companions=["SntpCurrentIpConfig_gen5"]),
    G("CSntpCurrentIpConfig_gen5"),
    G("CCurrentDomainConfig_gen5"),
    G("CCurrentDefaultGatwayConfig_gen5"),
    G("CDefaultGatwayConfig_gen5", ("DefaultGatway settings unsupported by unit", "DefaultGatway Config.",
                                    "Timeout (DefaultGatway Config.)", "DefaultGatway Config: WardenException %s"),
      companions=["CurrentDefaultGatwayConfig_gen5"]),
    G("CDnsConfig_gen5", ("DNS settings unsupported by unit", "%s DNS #%d", "Timeout (DNS)",
                          "WardenException %s - DNS #%d"),
      companions=["CurrentDnsConfig_gen5"], flags=["companions_with_row"]),
    G("CCurrentDnsConfig_gen5"),
    G("CNetworkInterfacesStatus_gen5"),
    G("CDnsSourceConfig_gen5", ("Dns Source settings unsupported by unit", "Dns Source Config.",
                                "Timeout (Dns Source Config.)", "Dns Source Config: WardenException %s")),
    G("CUplinkStatus_gen5"),
    G("CNetworkInterfaces_gen5", ("NetworkInterfaces settings unsupported by unit", "%s NetworkInterfaces #%d",
                                  "Timeout (NetworkInterfaces)", "WardenException %s - NetworkInterfaces #%d"),
      flags=["no_for_units", "save_under_lock"]),
    G("CPppConfig_gen5", ("Ppp settings unsupported by unit", "Ppp Config.", "Timeout (Ppp Config.)",
                          "Ppp Config Config: WardenException %s"),
      companions=["CurrentDomainConfig_gen5"], flags=["save_under_lock"]),
    # Transfer and firmware packs
    G("CTransferConfig_gen5", ("Transfer Config settings unsupported by unit", "Transfer Config.",
                               "Timeout (Transfer Config .)", "Transfer Config  : WardenException %s")),
    G("CFirmwarePacksConfig_gen5", ("Firmware Packs Config settings unsupported by unit", "Firmware Packs  Config.",
                                    "Timeout (Firmware Packs  Config .)",
                                    "Firmware Packs  Config  : WardenException %s")),
    G("CLastInstallationFirmwarePacks_gen5"),
    G("CConfiguredFirmwarePacks_gen5", ("ConfiguredFirmwarePacks settings unsupported by unit",
                                        "%s ConfiguredFirmwarePacks #%d", "Timeout (ConfiguredFirmwarePacks)",
                                        "WardenException %s - ConfiguredFirmwarePacks #%d")),
    G("CInstalledFirmwarePacks_gen5"),
    # Software download
    G("CSoftwareDownload", ("Software Download settings unsupported by unit", "Software Download Config.",
                            "Timeout (Software Download Config.)", "Software Download Config: WardenException %s"),
      companions=["SoftwareDownloadCurrentIpConfig"]),
    G("CSoftwareDownloadCurrentIpConfig"),
    G("CSoftwareDownloadV2", ("SoftwareDownload 2.x settings unsupported by unit", "Software Download Config.",
                              "Timeout (Software Download Config.)", "Software Download Config: WardenException %s"),
      companions=["CurrentSoftwareDownload_v2_IpConfig"]),
    G("CCurrentSoftwareDownloadV2IpConfig"),
    G("CSoftwareDownloadConfig", ("Software Download config settings unsupported by unit",
                                  "Software Download Auto Update Config",
                                  "Timeout (Software Download Auto Update Config)", "Software Download Config: %s"),
      translate=[("lPeriodicEnable", "Software Download Config: Unsupported value in Periodic  enum"),
                 ("lProtocol", "Software Download Config: Unsupported value in Protocol enum"),
                 ("lProvisionSource", "Software Download Config: Unsupported value in Provision Source enum"),
                 ("lRestartEnable", "Software Download Config: Unsupported value in Restart enum"),
                 ("lTimeUnit", "Software Download Config: Unsupported value in Time Unit enum"),
                 ("lTimeOfDay", "Software Download Config: Unsupported value in Time Of day enum"),
                 ("lUpdatePeriod", "Software Download Config: Unsupported value in Update Period enum")],
      type_unsupported="Software Download Config: settings unsupported by unit"),
    G("CSoftwareDownloadConfigEx", ("Software Download config Ex settings unsupported by unit",
                                    "Software Download Auto Update Config Ex",
                                    "Timeout (Software Download Auto Update Config Ex)",
                                    "Software Download Config: %s")),
    G("CLastSoftwareDownloadStatus"),
    # Configuration fetching and firmware download
    G("CConfigFileFetching", ("Config File Fetching settings unsupported by unit", "Config File Fetching.",
                              "Timeout (Config File Fetching)", "Config File Fetching: %s"),
      translate=[("lPeriodicEnable", "Config File Fetching: Unsupported value in Periodic enum"),
                 ("lPrivacyEnable", "Config File Fetching: Unsupported value in Privacy enum"),
                 ("lProtocol", "Config File Fetching: Unsupported value in Protocol enum"),
                 ("lRestartEnable", "Config File Fetching: Unsupported value in OnRestart enum"),
                 ("lTimeUnit", "Config File Fetching: Unsupported value in Time Uunit enum"),
                 ("lTimeOfDay", "Config File Fetching: Unsupported value in Time Of Day enum"),
                 ("lUpdatePeriod", "Config File Fetching: Unsupported value in Update Period enum")],
      type_unsupported="Config File Fetching: settings unsupported by unit"),
    G("CConfigFileFetchingEx", ("Config File Fetching Ex settings unsupported by unit", "Config File Fetching Ex.",
                                "Timeout (Config File Fetching Ex)", "Config File Fetching Ex: %s")),
    G("CConfigFileFetchingIpConfig", ("Config File Fetching IP Config settings unsupported by unit",
                                      "Config File Fetching IP Config.", "Timeout (Config File Fetching IP Config)",
                                      "Config File Fetching IP Config: %s"),
      translate=[("lConfigSource",
                  "Config File Fetching IP Configuration: Unsupported value in Config Source enum")],
      type_unsupported="Config File Fetching IP Configuration: settings unsupported by unit"),
    G("CConfigFileFetchingCurrentIpConfig"),
    G("CStartupConfigurationDownloadDigital", ("Startup Configuration Download settings unsupported by unit",
                                               "StartupConfigurationDownloadDigital Config.",
                                               "Timeout (StartupConfigurationDownloadDigital Config.)",
                                               "StartupConfigurationDownloadDigital: WardenException %s")),
    G("CStartupConfigurationUploadDigital", ("Startup Configuration Upload settings unsupported by unit",
                                             "StartupConfigurationUploadDigital Config.",
                                             "Timeout (StartupConfigurationUploadDigital Config.)",
                                             "StartupConfigurationUploadDigital: WardenException %s"),
      flags=["own_for_units"]),
    G("CFirmwareDownloadDigital", ("Firmware Download settings unsupported by unit", "FirmwareDownloadDigital Config.",
                                   "Timeout (FirmwareDownloadDigital Config.)",
                                   "FirmwareDownloadDigital: WardenException %s")),
    G("CStartupConfigurationDownloadBelvorix", ("StartupConfigurationDownloadBelvorix settings unsupported by unit",
                                                "StartupConfigurationDownloadBelvorix.",
                                                "Timeout (StartupConfigurationDownloadBelvorix .)",
                                                "StartupConfigurationDownloadBelvorix  : WardenException %s")),
    G("CFirmwareDownloadBelvorix", ("FirmwareDownloadBelvorix settings unsupported by unit",
                                    "FirmwareDownloadBelvorix.", "Timeout (FirmwareDownloadBelvorix .)",
                                    "FirmwareDownloadBelvorix  : WardenException %s")),
]
