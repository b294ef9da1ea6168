/*
 * Maps message numbers to texts and picks the more severe of two results. While static objects are
 * initialised, g_tableBuilder passes the rows of kRows to CMessageTable::Register, which stores
 * them in the one map behind Table(). Later CResult::GetMessage strips the severity from its code
 * and has CMessageTable::Lookup find the text. A look-up made by another static initialiser before
 * g_tableBuilder has run finds no text. CResult::Combine does not use the table at all.
 */
#include "server/runtime/Result.h"

#include <map>

#include "common/vxcore/VxString.h"
#include "server/runtime/ResultNumbers.h"

namespace {

std::map<int32_t, VxCore::CString>& Table() {
    // Being local to the function, the map is built on the first call. Register can therefore be
    // called from a static initialiser in any source file, whichever order the files are
    // initialised in; a map at namespace scope might not exist yet at that moment.
    static std::map<int32_t, VxCore::CString> table;
    return table;
}

struct Row {
    // The bare number without severity bits, since GetMessage masks them off before the look-up.
    // One row thus serves a warning and an error with the same number.
    int32_t number;
    // Points to a string literal; Register makes a CString from it for the map.
    const char* text;
};

// Texts are used exactly as written, trailing blanks included. The socket
// engine's 2001-2018 and the message threads' 3001-3002 have no text.
const Row kRows[] = {
    {0, "No Error"},
    {15001, "Generic error"},
    {15002, "Invalid local port"},
    {15003, "Unknown host"},
    {15004, "Unknown session"},
    {15005, "Too long"},
    {15006, "No socket"},
    {15007, "Cannot send V2 PDU on V1 session"},
    {15008, "Cannot send V1 PDU on V2 session"},
    {15009, "Bad value for non-repeaters"},
    {15010, "Bad value for max-repetitions"},
    {15011, "Error building ASN.1 representation"},
    {15012, "Failure in sendto"},
    {15013, "Bad parse of ASN.1 type"},
    {15014, "Bad version specified"},
    {15015, "Bad source party specified"},
    {15016, "Bad destination party specified"},
    {15017, "Bad context specified"},
    {15018, "Bad community specified"},
    {15019, "Cannot send noAuth/desPriv"},
    {15020, "Bad ACL definition"},
    {15021, "Bad Party definition"},
    {15022, "Session abort failure"},
    {15023, "Unknown PDU type"},
    {15024, "Timeout"},
    {15025, "Failure in recvfrom"},
    {15026, "Unable to determine contextEngineID"},
    {15027, "Unable to determine securityName"},
    {15028, "Unable to determine securityLevel"},
    {15029, "ASN.1 parse error in message"},
    {15030, "Unknown security model in message"},
    {15031, "Invalid message (e.g. msgFlags)"},
    {15032, "Unknown engine ID"},
    {15033, "Unknown user name"},
    {15034, "Unsupported security level"},
    {15035, "Authentication failure"},
    {15036, "Not in time window"},
    {15037, "Decryption error"},
    {15038, "SCAPI general failure"},
    {15039, "SCAPI sub-system not configured"},
    {15040, "Key tools not available"},
    {15041, "Unknown Report message"},
    {15042, "USM generic error"},
    {15043, "USM unknown security name"},
    {15044, "USM unsupported security level"},
    {15045, "USM encryption error"},
    {15046, "USM authentication failure"},
    {15047, "USM parse error"},
    {15048, "USM unknown engineID"},
    {15049, "USM not in time window"},
    {15050, "USM decryption error"},
    {15051, "MIB not initialized"},
    {15052, "Value out of range"},
    {15053, "Sub-id out of range"},
    {15054, "Bad sub-id in object identifier"},
    {15055, "Object identifier too long"},
    {15056, "Bad value name"},
    {15057, "Bad value notation"},
    {15058, "Unknown Object Identifier"},
    {15059, "No PDU in snmp_send"},
    {15060, "Missing variables in PDU"},
    {15061, "Bad variable type"},
    {15062, "Out of memory (malloc failure)"},
    {15063, "Bad context engine ID value."},
    {15064, "Bad security engine ID value."},
    {15065, "Bad security auth. protocol value."},
    {15066, "Bad security privacy protocol value."},
    {15067, "Bad security level value."},
    {15068, "Error generating Ku from authentication pass phrase."},
    {15069, "Error generating Ku from privacy pass phrase."},
    {15070, "Authentication password must be greater than 8 characters in length."},
    {15071, "Privacy password must be greater than 8 characters in length."},
    {15072, "You can not delete current user."},
    {15073, "Unknown session error"},
    {15074, "Response message would have been too large"},
    {15075, "There is no such variable name in this MIB"},
    {15076, "Bad value"},
    {15077, "This variable is read only"},
    {15078, "A general failure occured"},
    {15079, "No access"},
    {15080, "Wrong type"},
    {15081, "Wrong length"},
    {15082, "Wrong encoding"},
    {15083, "Wrong value"},
    {15084, "No creation"},
    {15085, "Inconsistent value"},
    {15086, "Resource unavailable"},
    {15087, "Commit failed"},
    {15088, "Undo failed"},
    {15089, "Authorization error"},
    {15090, "Not writable"},
    {15091, "Inconsistent name"},
    {15092, "Bad user name"},
    {15093, "Bad old password"},
    {15094, "Error in PDU"},
    {15095, "Snmp error"},
    {fw::result::kTimeout, "Timeout error"},
    {15097, "Error set oid and type in Pdu"},
    {15098, "Error in oid structure"},
    {15099, "Value is too long"},
    {15100, "Unknown Snmp Error"},
    {fw::result::kOtherUnitAnswers, "Ip adress is changed in remote unit"},
    {15102, "Not found Mac adress in snmp ifTable"},
    {15103, "Oid not found in trap data"},
    {15104, "Oid not found in data base"},
    {15105, "Delete config file failed"},
    {15106, "Create upload config file failed"},
    {15107, "Config file not found "},
    {15108, "Convertion to Tgx config script failed"},
    {15109, "No such object "},
    {15110, "No such instance "},
    {15111, "End of MIB view "},
    {15112, "Unknown SNMP preferences "},
    {15113, "Config file format not found "},
    {15114, "Creation of saved config file failed "},
    {15115, "Failed to add SNMP specific settings to configuration file"},
    {15116, "Unit not found in Fleetwarden collection"},
    {15117, "Bad index of unit collection"},
    {15118, "Default snmp pref. not found"},
    {15119, "Unit ID not found"},
    {15121, "Detection failed, Unknown unit ID in BD"},
    {15122, "Internal memory error"},
    {15123, "Internal database error"},
    {15124, "Internal polling error "},
    {15125, "File already exists"},
    {15126, "File creation error"},
    {15127, "File write error"},
    {15128, "File read error"},
    {15129, "File not found"},
    {15130, "Hierarchy name is invalid"},
    {15131, "Filter name is invalid"},
    {15132, "A hierarchy with this name already exists"},
    {15133, "A filter with this name already exists"},
    {fw::result::kSecretUnreadable, "The unit's SNMP community or pass phrase cannot be read (protected with another machine key): set it again in its SNMP preferences"},
    {fw::result::kAddressNotConfirmed, "The unit's new address is not confirmed"},
    {6000, "This error code must not be used."},
    {6001, "Undefined error code."},
    {6002, "File not found."},
    {6003, "Access violation."},
    {6004, "Disk full or allocation exceeded."},
    {6005, "Illegal TFTP operation."},
    {6006, "Unknown transfer ID."},
    {6007, "File already exists."},
    {6008, "No such user."},
    {6009, "Option negotiation has failed."},
    {6010, "Transfer completed."},
    {6011, "Invalid IP Port."},
    {6012, "Connection timed out."},
    {6013, "Tftp module shutting down."},
    {6014, "Cannot Find proper connection handler."},
    {6015, "Could not parse received packet."},
    {6016, "Invalid Blocksize value (RFC's 1350 or 2348)."},
    {6017, "Invalid Timeout value (RFC 2349)."},
    {6018, "Invalid Filesize value."},
    {6019, "Poor line condition. Packets were lost over network."},
    {6020, "Invalid manager for Tftp Service."},
    {6021, "Maximum number of connections reached."},
    {6022, "Second request received from same peer ignored."},
    {16001, "Internal Error (SnmpAbstraction)."},
    {16002, "Unknown MacAddress."},
    {16003, "The structure is a table."},
    {16004, "The structure is not a table."},
    {16005, "Bad abstraction item type."},
    {16006, "Unsupported type."},
    {16007, "Bad index."},
    {16008, "No default value."},
    {16009, "Data already exist."},
    {16010, "Internal Error (DataBaseManager)."},
    {16011, "Internal Error (DATA_INTEGRITY)."},
    {16012, "Data not found."},
    {16013, "OpenRecord failed (DataBaseManager)."},
    {16014, "Internal Error (Snmp Mib)."},
    {16015, "Mib module file not found."},
    {16016, "Could not load MIB module."},
    {16017, "Could not load MIB module."},
};

// Its constructor does the filling, so defining the one object g_tableBuilder is enough to have
// the table loaded during static initialisation. The rows consist of constants and are therefore
// in place before such a constructor runs.
struct TableBuilder {
    TableBuilder() {
        // Rows are entered from top to bottom, so if a number were listed twice the lower row
        // would win. The order is otherwise free, as the map sorts by number; that is why the 6000
        // block can stand after the 15000 block.
        for (const Row& row : kRows) CMessageTable::Register(row.number, row.text);
    }
} g_tableBuilder;

} // namespace

const char* CMessageTable::Lookup(int32_t number) {
    auto& table = Table();
    // Uses find and not the index operator, which would insert an empty row for each unknown
    // number. That would change the map during a look-up, and look-ups run without a lock.
    auto it = table.find(number);
    // An absent number gives "" and not null, so callers can print the result without a test. For
    // example 15120 has no row in kRows and reads as "" unless it is registered elsewhere. A text
    // that is found belongs to the table: callers must not free it, and replacing the row may
    // invalidate it.
    return it == table.end() ? "" : it->second.GetText();
}

void CMessageTable::Register(int32_t number, const char* text) {
    // Assignment through the index operator adds a new number or overwrites the text of a known
    // one, so of two registrations the later one counts. Between source files that order is not
    // fixed, so a number should be registered in one place.
    Table()[number] = VxCore::CString(text);
}

const char* CResult::GetMessage() const {
    // CResult::Error(15096) holds 0x80003AF8; the mask leaves 0x3AF8, which is 15096, and the text
    // is "Timeout error". The masked number has at most 30 bits, so the cast to a signed type
    // cannot turn it negative.
    return CMessageTable::Lookup(static_cast<int32_t>(m_code & kNumberMask));
}

CResult CResult::Combine(const CResult& first, const CResult& second) {
    // Severities are compared in place, as the unsigned top two bits: success 0, warning
    // 0x40000000, error 0x80000000. A warning followed by an error gives the error, and an error
    // followed by a warning stays the error. The comparison must remain strict: with two errors
    // the first is kept, so a chain of CombineWith calls reports the earliest of the most severe
    // results and not a later one.
    return second.GetSeverity() > first.GetSeverity() ? second : first;
}
