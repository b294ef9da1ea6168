# Source description of the demo reference data and the simulated demo units.
#
# scripts/gen-demo-data.py reads this file (and idl/VxCore.idl for the members
# of every settings-group structure, in declaration order) and writes the
# reference rows as SQL, the VANTRELIX-DEMO-MIB module and the agent
# configuration of each demo unit type. Edit this file, run the generator and
# commit both.
#
# OID layout under the units' enterprise vantrelix (.1.3.6.1.4.1.4935):
#   vantrelix.20            vxDemoMIB
#   vxDemoMIB.1.1           common groups, served by both demo types
#   vxDemoMIB.1.2           classic groups
#   vxDemoMIB.1.3           fifth-generation groups
#   vxDemoMIB.1.4           unit control: trap-mode items, save commands
#   vxDemoMIB.2.N           sysObjectID values of the demo models
# A scalar group at node G serves member k at G.k.0; a table group serves
# member k of the row with index I at G.1.1.k.I (G.1 the table, G.1.1 its
# entry). Member numbers start at 1.

ENTERPRISE = ".1.3.6.1.4.1.4935"
DEMO_ROOT = ENTERPRISE + ".20"
MIB_MODULE_NAME = "VANTRELIX-DEMO-MIB"

SUBTREES = {"common": 1, "classic": 2, "gen5": 3, "control": 4}

# ---------------------------------------------------------------------------
# Unit types, products, MIB versions and modules, SNMP
# ---------------------------------------------------------------------------

PRODUCTS = [
    # id, name, description, company, model, product type
    (1, "Vantrelix VX-410", "Analog FXS gateway, classic series", "Vantrelix", "VX-410", 1),
    (2, "Vantrelix VX-5800", "Voice gateway, fifth generation", "Vantrelix", "VX-5800", 2),
]

MIB_VERSIONS = [
    (1, "Demo MIB, classic series"),
    (2, "Demo MIB, fifth generation"),
]

# id, module name, local name (file base name in data/mibs), saved in configuration files
MIB_MODULES = [
    (1, "SNMPv2-MIB", "SNMPv2-MIB", 0),
    (2, "IF-MIB", "IF-MIB", 0),
    (3, MIB_MODULE_NAME, MIB_MODULE_NAME, 1),
]

MIB_VERSION_MODULES = [(1, 1), (1, 2), (1, 3), (2, 1), (2, 2), (2, 3)]

# OIDs left out of configuration files, per MIB version: the read-only firmware version.
MIB_VERSION_EXCLUDE_OIDS = [
    (1, 1, DEMO_ROOT + ".1.1.1.1.0"),
    (2, 2, DEMO_ROOT + ".1.1.1.1.0"),
]

# General default SNMP preferences (reference SNMP_PREF_GENERAL):
# id, port, version (0 v1, 1 v2c, 3 v3), timeout ms, retries, community,
# max repetitions, non-repeaters, security name, context, auth protocol,
# auth password, priv protocol, priv password, security level.
SNMP_PREFS = [
    (1, 161, 1, 2000, 2, "private", 10, 0, "", "", -1, "", -1, "", -1),
    (2, 161, 1, 2000, 2, "private", 10, 0, "", "", -1, "", -1, "", -1),
]

# Unit types. key: the name used in this file and by the fixture.
UNIT_TYPES = [
    dict(key="classic", unit_id=1, product_id=1, mib_version_id=1, snmp_pref_id=1,
         description="VX-410 classic demo unit", default_config_file="vx410-default.cfg",
         config_format=1, supported=1, snmp_versions=[0, 1],
         sys_object_id=DEMO_ROOT + ".2.1",
         sys_descr="Vantrelix VX-410 demo unit, firmware 4.2.1"),
    dict(key="gen5", unit_id=2, product_id=2, mib_version_id=2, snmp_pref_id=2,
         description="VX-5800 fifth-generation demo unit", default_config_file="vx5800-default.cfg",
         config_format=2, supported=1, snmp_versions=[1, 3],
         sys_object_id=DEMO_ROOT + ".2.2",
         sys_descr="Vantrelix VX-5800 demo unit, firmware 5.0.3"),
    # The classic unit without its SIP ALG: the classic SIP dialogs are the
    # ones its SIP item opens. Served by the classic agent; never detected
    # on its own (its units are registered with this type).
    dict(key="classic-sip", base="classic", left_out=["IDL:VxCore/SipALG:1.0", "Autodetect"],
         unit_id=3, product_id=1, mib_version_id=1, snmp_pref_id=1,
         description="VX-410 classic demo unit without SIP ALG", default_config_file="vx410-default.cfg",
         config_format=1, supported=1, snmp_versions=[0, 1]),
    # The fifth-generation unit that takes part in multi-unit SNMPv3 user
    # changes (its type lacks the exclusion the gen5 type carries). Served
    # by the gen5 agent; never detected on its own.
    dict(key="gen5-multi", base="gen5", left_out=["ExcludeInMultipleUnitSNMPV3Parametres", "Autodetect"],
         unit_id=4, product_id=2, mib_version_id=2, snmp_pref_id=2,
         description="VX-5800 fifth-generation demo unit in multi-unit SNMPv3 changes",
         default_config_file="vx5800-default.cfg", config_format=2, supported=1, snmp_versions=[1, 3]),
]

# ---------------------------------------------------------------------------
# Settings groups
# ---------------------------------------------------------------------------
# Every settings-group structure of the IDL is listed once:
#   STRUCT  SERVED-BY  [INDEX]
# SERVED-BY: classic, gen5, both (one group under the common subtree bound
# to both types) or each (one group per type in the type's own subtree, so
# that TYPE_MEMBER_ENUMS may number its enumerations per type). Node numbers follow the order of the lines within
# each subtree. INDEX, for table groups only:
#   rows=N              literal rule [x+1,N]: indexes 1..N
#   rule=[EXPR,N]       literal rule as written
#   walk=I,I,...        walked rule over member 1's column; the instances served
# "T" marks a group whose members are all read-only; read-only single members
# are those whose name contains "Current" or ends in "Status".
GROUPS = """
UnitVersion                         both     T
IfTable                             both     T
LastResult                          both     T
FleetwardenConfig                   both
FleetwardenCurrentIpConfig          both     T
Syslog                              both
SyslogCurrentIpConfig               both     T
SipTelephonyLocation                both
StunIpConfig                        both
StunCurrentIpConfig                 both     T
StunNatBinding                      both
RegistrationStatus                  both     T  rows=2
CodecActivationG729                 both        rows=2
Port_v2                             both        rows=4
PortLocale                          both

UnitIpConfig                        classic
CurrentIpConfig                     classic  T
UnitFqdn                            classic
FleetwardenConfigDhcp_v2            classic  T
SntpConfig                          classic
SntpConfigDhcp_v2                   classic  T
SntpCurrentIpConfig                 classic  T
SyslogDhcp_v2                       classic  T
Port                                classic     rows=4
PortWithoutT38                      classic     rows=4
FxoIfLineStatus                     classic  T
FxoGatewayGeneralDial               classic
FxoGatewayPermission                classic     walk=1,2,5
FxoNetworkPermission                classic     rows=2
DialMapRule                         classic     rows=3
DialMapRule_v2                      classic     rows=3
DialMapRuleRefused                  classic     walk=1,4
CodecActivationG723G729             classic     rows=4
CodecActivationG726                 classic     rows=4
TelephonyAttributeAutomaticCall     classic     rows=4
TelephonyAttributeCallDirection     classic     rows=4
TelephonyAttributeHookFlash         classic     rule=[2*x+1,3]
ServiceCallHold                     classic
ServiceSecondCall                   classic
ServiceBlindTransfer                classic     rows=4
ServiceAttendedTransfer             classic
ServiceConference                   classic     rows=4
ServiceCallWaiting                  classic
ServiceCallWaitingDigitMap          classic
ServicesCommonGroup                 classic     rows=4
ServiceCallFwdUnconditional         classic     rows=4
ServiceCallFwdOnBusy                classic     rows=4
ServiceCallFwdOnNoAnswer            classic     rows=4
ServiceCallFwdUnconditionalDigitMap classic
ServiceCallFwdOnBusyDigitMap        classic
ServiceCallFwdOnNoAnswerDigitMap    classic
SignalingProtocol                   classic
MgcpServer                          classic
MgcpServerCurrentIpConfig           classic  T
MgcpServerDhcp_v2                   classic  T
MgcpLocalInfo                       classic
MgcpEndPoint                        classic     rows=4
MgcpEndPoint_v2                     classic
MgcpGatewayFqdn_v2                  classic
NcsServer                           classic
NcsServerCurrentIpConfig            classic  T
NcsServerDhcp_v2                    classic  T
NcsLocalInfo                        classic
NcsEndPoint                         classic     rows=4
NcsEndPoint_v2                      classic
NcsGatewayFqdn_v2                   classic
SipServer                           classic
SipServerCurrentIpConfig            classic  T
SipServerDhcp_v2                    classic  T
SipServerProxy                      classic
SipServerProxyCurrentIpConfig       classic  T
SipUA                               classic     walk=1,2,3,4
SipUA_v2                            classic     rows=4
SipAuthentication                   classic     rows=4
SipALG                              classic
H323GatekeeperDHCP                  classic
H323GatekeeperStaticAddress         classic     rows=2
H323GatekeeperCurrentAddress        classic  T  rows=2
H323Aliases                         classic     walk=1.1,1.2,2.1
H323RegistrationMethod              classic
H323RegistrationStatus              classic  T  rows=2
H323IfTelephonyAttributes           classic     rows=4
CorNetPbx                           classic     rows=2
CorNetPbxCurrentIpConfig            classic  T  rows=2
CorNetSystemRegistration            classic     rows=4
CorNetSystemInitialization          classic     rows=1
CorNetSystemSecurity                classic     rows=1
CorNetSystemServicesVariables       classic
CorNetSystemServicesTable           classic     rows=3
CorNetFaultManagement               classic
CorNetFaultManagementHost           classic
CorNetFaultManagementCurrentHostConfig classic T
CorNetFaultManagementStatus         classic  T
SoftwareDownload                    classic
SoftwareDownloadCurrentIpConfig     classic  T
SoftwareDownload_v2                 classic
CurrentSoftwareDownload_v2_IpConfig classic  T
SoftwareDownloadConfig              classic
SoftwareDownloadConfigEx            classic
LastSoftwareDownloadStatus          classic  T
ConfigFileFetching                  classic
ConfigFileFetchingEx                classic
ConfigFileFetchingIpConfig          classic
ConfigFileFetchingCurrentIpConfig   classic  T
StartupConfigurationDownloadDigital classic
StartupConfigurationUploadDigital   classic
FirmwareDownloadDigital             classic
StartupConfigurationDownloadBelvorix classic
FirmwareDownloadBelvorix            classic

HostConfig_gen5                     gen5
UplinkConfig_gen5                   gen5
UplinkStatus_gen5                   gen5     T
PppConfig_gen5                      gen5
NetworkInterfaces_gen5              gen5        walk=1,2,3
NetworkInterfacesStatus_gen5        gen5     T  walk=1,2,3
DefaultGatwayConfig_gen5            gen5
CurrentDefaultGatwayConfig_gen5     gen5     T
DnsSourceConfig_gen5                gen5
DnsConfig_gen5                      gen5        rows=2
CurrentDnsConfig_gen5               gen5     T  rows=2
CurrentDomainConfig_gen5            gen5     T
SntpConfig_gen5                     gen5
SntpCurrentIpConfig_gen5            gen5     T
SipServer_gen5                      gen5
SipUA_gen5                          gen5        rows=8
SipAuthentication_gen5              gen5        walk=1,2,3
TransferConfig_gen5                 gen5
FirmwarePacksConfig_gen5            gen5
ConfiguredFirmwarePacks_gen5        gen5        rows=3
InstalledFirmwarePacks_gen5         gen5     T  walk=1,2
LastInstallationFirmwarePacks_gen5  gen5     T

Stun                                each
CodecActivationG711                 each        rows=2
"""

# Display names of groups; a group not listed shows its structure name with
# spaces before inner capitals.
DISPLAY_NAMES = {
    "UnitVersion": "Unit versions",
    "FleetwardenConfig": "Management server",
    "Syslog": "Syslog",
    "Port": "Ports",
    "SignalingProtocol": "Signaling protocol",
    "ConfigFileFetching": "Configuration file fetching",
    "DownloadStartupConfigDigital": "Download startup configuration",
    "DownloadFirmwareDigital": "Download firmware",
    "UploadStartupConfigDigital": "Upload startup configuration",
    "DownloadConfig": "Download Config. File",
}

# ---------------------------------------------------------------------------
# Enumerations: labels of enumerated members, bound by member name.
# Every boolean member uses BOOLEAN_ENUM.
# ---------------------------------------------------------------------------

ENUMERATIONS = {
    "EnableState": [(0, "Disable"), (1, "Enable")],
    "YesNo": [(0, "No"), (1, "Yes")],
    "PortState": [(0, "Unlocked"), (1, "Locked"), (2, "ShuttingDown")],
    "Codec": [(1, "PCMU"), (2, "PCMA"), (3, "G723"), (4, "G729"), (5, "G726")],
    "Country": [(1, "France"), (2, "Germany"), (3, "NorthAmerica"), (4, "UnitedKingdom")],
    "SignalingProtocol": [(1, "SIP"), (2, "MGCP"), (3, "NCS"), (4, "H323"), (5, "CorNetIP")],
    "Severity": [(0, "Emergency"), (1, "Alert"), (2, "Critical"), (3, "Error"),
                 (4, "Warning"), (5, "Notice"), (6, "Informational"), (7, "Debug")],
    "ConfigSource": [(0, "Static"), (1, "Dhcp")],
    "TransferProtocol": [(1, "TFTP"), (2, "HTTP"), (3, "HTTPS"), (4, "FTP")],
    "TimeUnit": [(1, "Minutes"), (2, "Hours"), (3, "Days")],
    "ServiceStatus": [(0, "Idle"), (1, "Active"), (2, "Error")],
    "Activation": [(0, "Inactive"), (1, "Active")],
    "ConnectionType": [(100, "IpDHCP"), (200, "IpStatic"), (225, "Ip6AutoConfig"), (250, "Ip6Static"),
                       (300, "PppIpcp")],
    "PppProtocol": [(100, "Pap"), (200, "Chap")],
    "LinkStatus": [(100, "Disabled"), (200, "Invalid config"), (225, "Network Conflict"), (250, "Link Down"),
                   (300, "Waiting responce"), (400, "Active")],
    "SourceRule": [(100, "Automatic"), (200, "Static")],
    "UpdatePeriod": [(1, "1"), (2, "2"), (3, "3"), (4, "4"), (6, "6"), (8, "8"), (12, "12")],
    "RestartLevel": [(0, "None"), (1, "Endpoint"), (2, "Gateway")],
    "RegistrationMethod": [(0, "None"), (1, "Gatekeeper"), (2, "Direct")],
    "Restriction": [(0, "None"), (1, "IncomingOnly"), (2, "OutgoingOnly")],
    "HookFlash": [(0, "Local"), (1, "Signaled")],
    "PermissionMode": [(0, "AllowAll"), (1, "DenyAll"), (2, "List")],
    # The fifth generation's transfer settings and firmware packs.
    "TransferProtocolGen5": [(100, "Http"), (200, "Https"), (300, "Tftp"), (400, "Ftp"), (500, "File")],
    "Language": [(100, "English")],
    "InstallResult": [(100, "None"), (200, "Success"), (300, "Fail")],
    "InterfaceConfigStatus": [(100, "Configured"), (200, "NotConfigured")],
    # Configuration file fetching is on at 3.
    "FetchingEnable": [(0, "Disable"), (3, "Enable")],
    "DownloadStatus": [(0, "None"), (1, "InProgress"), (2, "Success"), (3, "Failed")],
    "EndingMethod": [(0, "Timeout"), (1, "EndKey")],
    "ApplyTo": [(100, "Unit"), (200, "EndPoint")],
    "FaultStatus": [(0, "Normal"), (1, "Degraded")],
    "TrapRequest": [(1, "NeedConfig"), (2, "NotNeedConfig")],
    "TrapMode": [(1, "Record"), (2, "Commit")],
    "TrapTransfert": [(1, "Success"), (2, "Fail")],
    "EnableStateRenumbered": [(1, "Enable"), (2, "Disable")],
    "EnableOnly": [(1, "Enable")],
    "SecurityLevel": [(0, "None"), (1, "Standard"), (2, "High")],
    # Dial prefixes of the version-2 dial map rules.
    "PrefixDigit": [(70, "0"), (72, "00"), (79, "9")],
}

BOOLEAN_ENUM = "YesNo"

MEMBER_ENUMS = {
    "lEnable": "EnableState", "lT38FaxEnable": "EnableState", "lSilenceSuppression": "EnableState",
    "lRestartEnable": "EnableState", "lPeriodicEnable": "EnableState", "lPrivacyEnable": "EnableState",
    "lTrapEnable": "EnableState", "lDirectGatewayCallEnable": "EnableState",
    "lPcmu": "EnableState", "lPcma": "EnableState", "lG723": "EnableState", "lG729": "EnableState",
    "lG726_16": "EnableState", "lG726_24": "EnableState", "lG726_32": "EnableState",
    "lG726_40": "EnableState",
    "lCallHoldEnable": "EnableState", "lSecondCallEnable": "EnableState",
    "lAttendedTransferEnable": "EnableState", "lCallWaitingEnable": "EnableState",
    "lCurrentState": "PortState", "lChangeState": "PortState", "lState": "PortState",
    "lVoicePreferredCodec": "Codec",
    "lCountry": "Country",
    "lCurrentSignalingProtocol": "SignalingProtocol",
    "lMsgSeverity": "Severity",
    "nConfigSource": "SourceRule", "lConfigSource": "ConfigSource", "nConfigDomainSource": "SourceRule",
    "lFqdnSource": "ConfigSource", "lCurrentFqdnSource": "ConfigSource", "lProvisionSource": "ConfigSource",
    "lProtocol": "TransferProtocol", "sProtocol": "TransferProtocolGen5",
    "lTimeUnit": "TimeUnit", "lUpdatePeriod": "UpdatePeriod",
    "lStatus": "ServiceStatus", "lCallHoldStatus": "ServiceStatus", "lSecondCallStatus": "ServiceStatus",
    "lAttendedTransferStatus": "ServiceStatus", "lCallWaitingStatus": "ServiceStatus",
    "nConfigStatus": "InterfaceConfigStatus",
    "lActivation": "Activation",
    "nUplinkConnectionType": "ConnectionType", "nInterfaceConnectionType": "ConnectionType",
    "nUplinkPppProtocol": "PppProtocol",
    "nUplinkStatus": "LinkStatus",
    "lMgcpRestartLevel": "RestartLevel", "lNcsRestartLevel": "RestartLevel",
    "lRegistrationMethod": "RegistrationMethod",
    "lRestriction": "Restriction",
    "lProcessing": "HookFlash",
    "lPermissionMode": "PermissionMode",
    "lPrefixDigit": "PrefixDigit",
    "sLanguage": "Language",
    "sLastInstallationResult": "InstallResult",
    "lLastSoftwareDownloadStatus": "DownloadStatus",
    "nEndingMethod": "EndingMethod", "n2StageFlag": "YesNo",
    "nApplyTo": "ApplyTo",
    "lJitterBufferStatus": "FaultStatus", "lPacketLostStatus": "FaultStatus",
    "lSecurityLevel": "SecurityLevel",
}

# Members that one unit type numbers otherwise (their groups are served
# with "each"): the fifth generation numbers the G.711 PCMA activation
# differently and knows no "Disable" for PCMU.
TYPE_MEMBER_ENUMS = {
    "gen5": {"lPcma": "EnableStateRenumbered", "lPcmu": "EnableOnly"},
}

# Members numbered otherwise in one structure than elsewhere.
STRUCT_MEMBER_ENUMS = {
    ("ConfigFileFetching", "lEnable"): "FetchingEnable",
}

# Served values that differ from the generated ones: (struct, member) -> text.
# The generated value of a member depends on its type, its position and the row.
VALUES = {
    ("UnitVersion", "strSoftwareVersion", "classic"): "4.2.1",
    ("UnitVersion", "strSoftwareVersion", "gen5"): "5.0.3",
    ("UnitVersion", "strHardwareVersion", "classic"): "HW-C2",
    ("UnitVersion", "strHardwareVersion", "gen5"): "HW-G5A",
    ("SignalingProtocol", "lCurrentSignalingProtocol", "classic"): "1",
    ("LastResult", "strLastResult", "classic"): "Success",
    ("LastResult", "strLastResult", "gen5"): "Success",
    # In the STUN dialog's range (500 to 10000 ms).
    ("Stun", "lQueryTimeout", "classic"): "2000",
    ("Stun", "lQueryTimeout", "gen5"): "3000",
    # The fifth-generation unit's uplink is its active "Uplink" interface,
    # static IPv4, configured (status 100).
    ("NetworkInterfaces_gen5", "strInterfaceName", "gen5"): "Uplink",
    ("NetworkInterfaces_gen5", "nInterfaceConnectionType", "gen5"): "200",
    ("NetworkInterfaces_gen5", "bInterfaceActivation", "gen5"): "1",
    ("NetworkInterfaces_gen5", "nConfigStatus", "gen5"): "100",
    ("NetworkInterfacesStatus_gen5", "strInterfaceName", "gen5"): "Uplink",
}

# ---------------------------------------------------------------------------
# Unit control: trap-mode items and save commands (scalars under the control
# subtree, on both types), then conditions, actions and markers.
# ---------------------------------------------------------------------------

# name, node, snmp type code, enumeration, served value
CONTROL_OBJECTS = [
    ("TrapRequest", 1, 3, "TrapRequest", "2"),
    ("TrapMode", 2, 3, "TrapMode", "2"),
    ("TrapTransfert", 3, 3, "TrapTransfert", "1"),
    ("SaveCommand", 4, 3, None, "0"),
    ("SaveTarget", 5, 3, None, "0"),
]

# Items other than settings groups. Kinds: 2 action, 3 condition,
# 11 internal value, 13 internal condition.
# Rows: (sub-item name, OID or control object name, type code, value, use value).
# An OID "sysObjectID" is the unit's own sysObjectID; "member:Struct.member"
# is the OID of that member of a scalar group of the type.
ITEMS = [
    # Trap-driven configuration download: one OID, one enumeration each.
    dict(name="TrapRequest", kind=11, types=["classic", "gen5"],
         rows=[("TrapRequest", "control:TrapRequest", 3, "", 0)]),
    dict(name="TrapMode", kind=11, types=["classic", "gen5"],
         rows=[("TrapMode", "control:TrapMode", 3, "", 0)]),
    dict(name="TrapTransfert", kind=11, types=["classic", "gen5"],
         rows=[("TrapTransfert", "control:TrapTransfert", 3, "", 0)]),
    # Auto-detection: the sysObjectID of the model and the firmware generation.
    dict(name="Autodetect", kind=13, types=["classic"],
         rows=[("sysObjectID", ".1.3.6.1.2.1.1.2.0", -1, DEMO_ROOT + ".2.1", 1),
               ("SoftwareVersion", "member:UnitVersion.strSoftwareVersion", -2, "!5.*", 1)]),
    dict(name="Autodetect", kind=13, types=["gen5"],
         rows=[("sysObjectID", ".1.3.6.1.2.1.1.2.0", -1,
                DEMO_ROOT + ".2.2|" + DEMO_ROOT + ".2.3", 1),
               ("SoftwareVersion", "member:UnitVersion.strSoftwareVersion", -2, "5.*", 1)]),
    # Signalling conditions of the classic type.
    dict(name="IsCurrentSignalingProtocolSip", kind=3, types=["classic"],
         rows=[("Protocol", "member:SignalingProtocol.lCurrentSignalingProtocol", -3, "1", 1)]),
    dict(name="IsCurrentSignalingProtocolMgcp", kind=3, types=["classic"],
         rows=[("Protocol", "member:SignalingProtocol.lCurrentSignalingProtocol", -3, "2", 1)]),
    dict(name="IsCurrentSignalingProtocolNcs", kind=3, types=["classic"],
         rows=[("Protocol", "member:SignalingProtocol.lCurrentSignalingProtocol", -3, "3", 1)]),
    # Actions: the unit saves its running configuration; the three save
    # actions are followed by the server's own configuration save.
    dict(name="SaveRunningConfiguration", kind=2, types=["classic", "gen5"],
         rows=[("Target", "control:SaveTarget", 3, "1", 1),
               ("Command", "control:SaveCommand", 3, "1", 1)]),
    dict(name="SaveConfig", kind=2, types=["classic", "gen5"],
         rows=[("Command", "control:SaveCommand", 3, "2", 1)]),
    dict(name="SaveConfigWithSnmpSpecific", kind=2, types=["classic", "gen5"],
         rows=[("Command", "control:SaveCommand", 3, "3", 1)]),
    dict(name="SaveTgxScript", kind=2, types=["classic"],
         rows=[("Command", "control:SaveCommand", 3, "4", 1)]),
    # File-server transfers (the classic type carries their settings groups)
    # and the transfer of the stored configuration file to the unit.
    dict(name="DownloadStartupConfigDigital", kind=2, types=["classic"],
         rows=[("Command", "control:SaveCommand", 3, "5", 1)]),
    dict(name="DownloadFirmwareDigital", kind=2, types=["classic"],
         rows=[("Command", "control:SaveCommand", 3, "6", 1)]),
    dict(name="UploadStartupConfigDigital", kind=2, types=["classic"],
         rows=[("Command", "control:SaveCommand", 3, "7", 1)]),
    dict(name="DownloadConfig", kind=2, types=["classic", "gen5"],
         rows=[("Command", "control:SaveCommand", 3, "8", 1)]),
]

# Capability markers: listed items without OIDs that the client looks for by name.
MARKERS = {
    "classic": [(1, "IDL:VxCore/TelnetSession:1.0"), (3, "IconeFxsEntreprise")],
    "gen5": [(1, "IDL:VxCore/TelnetSession:1.0"), (1, "IDL:VxCore/InternetBrowser:1.0"),
             (3, "SignalingProtocolSip_gen5"), (3, "ExcludeUploadConfig"),
             (3, "ExcludeConfigurationFile"), (3, "ExcludeHardwareVersionInOverview"),
             (3, "ExcludeInMultipleUnitSNMPV3Parametres"), (3, "IconeKestrel")],
}
