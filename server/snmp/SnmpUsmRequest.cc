/*
 * Turns user and group administration into SNMP requests on the unit's USM and VACM tables. The
 * operations hand SendBuilt a callback that fills the variable list, and the callbacks form row
 * OIDs with UsmIndexOid or VacmIndexOid, which share AppendText for the user name. A key change
 * takes a longer path: both pass phrases are localised to the engine, combined into a change value
 * and sent as hex, so neither pass phrase nor key goes into the request itself. USM rows need the
 * engine ID of the open session, while VACM rows are found by security model and user alone.
 */
#include "server/snmp/SnmpUsmRequest.h"

#include <openssl/crypto.h>

using namespace SnmpAdminOids;

namespace {
// Type code whose low byte is the library's hex-string letter: key change
// values are binary.
constexpr int32_t kHexStringType = 'x';
// A localised key has the length of the hash output, 16 octets with MD5 but 20 with SHA, so a
// privacy key has to be cut to this size.
constexpr size_t kDesKeyLength = 16;

// Writes the text as a variable-length index: its length first, then one number per byte. "ab"
// becomes ".2.97.98" and an empty text becomes ".0".
void AppendText(std::string& oidText, const VxCore::CString& text)
{
    oidText += '.';
    oidText += std::to_string(text.GetLength());
    // The unsigned type matters: a byte above 127 must come out as 128 to 255, since a
    // sub-identifier cannot be negative.
    for (unsigned char c : text.str()) {
        oidText += '.';
        oidText += std::to_string(c);
    }
}

// Gives two digits per byte, high half first, so 0x0A becomes "0A". The leading zero has to stay,
// or the receiver would pair the digits wrongly.
std::string ToHex(const u_char* bytes, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

// Ku of the pass phrase localised to the engine: the stored key of the user.
bool LocalisedKey(const oid* hash, size_t hashLength, const VxCore::CString& passPhrase,
                  const std::vector<u_char>& engineId, u_char* key, size_t& keyLength)
{
    u_char ku[USM_AUTH_KU_LEN];
    // Both length variables go in as buffer sizes and come back as the number of octets written,
    // so the caller must set keyLength to the size of key beforehand.
    size_t kuLength = sizeof(ku);
    // The chain stops at the first failure: an empty pass phrase is refused before any hashing,
    // and key is only written once Ku exists.
    bool ok = passPhrase.GetLength() > 0 &&
              generate_Ku(hash, static_cast<u_int>(hashLength),
                          reinterpret_cast<const u_char*>(passPhrase.GetText()),
                          static_cast<size_t>(passPhrase.GetLength()), ku,
                          &kuLength) == SNMPERR_SUCCESS &&
              generate_kul(hash, static_cast<u_int>(hashLength), engineId.data(), engineId.size(),
                           ku, kuLength, key, &keyLength) == SNMPERR_SUCCESS;
    // Ku would yield this user's key on any engine, so it is wiped on success and failure alike.
    // OPENSSL_cleanse is used because a plain memset of a dying buffer may be optimised away.
    OPENSSL_cleanse(ku, sizeof(ku));
    return ok;
}
} // namespace

// The engine ID and the user name are both variable-length index parts, so each carries its
// length. Engine 80 00 01 (hex) and user "ab" give column + ".3.128.0.1.2.97.98".
VxCore::CString SnmpUsmRequest::UsmIndexOid(const char* column, const std::vector<u_char>& engineId,
                                            const VxCore::CString& user)
{
    std::string text = column;
    text += '.';
    text += std::to_string(engineId.size());
    for (u_char b : engineId) {
        text += '.';
        text += std::to_string(b);
    }
    AppendText(text, user);
    return VxCore::CString(std::string_view(text));
}

// The model is a plain integer index and gets no length in front, unlike the user name. Model 3
// and user "ab" give column + ".3.2.97.98".
VxCore::CString SnmpVacmRequest::VacmIndexOid(const char* column, int32_t model,
                                              const VxCore::CString& user)
{
    std::string text = column;
    text += '.';
    text += std::to_string(model);
    AppendText(text, user);
    return VxCore::CString(std::string_view(text));
}

CResult SnmpUsmRequest::CloneUser(const VxCore::CString& newUser, const VxCore::CString& sourceUser)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            // Read inside the callback and not before SendBuilt, because the ID belongs to the
            // open session.
            std::vector<u_char> engine = GetOpenContextEngineId();
            // RowStatus 4 is createAndGo: the row is created and made active by this one SET, so
            // the clone source has to travel in the same request.
            list.emplace_back(UsmIndexOid(kUsmUserStatus, engine, newUser).GetText(),
                              kSnmpTypeInteger, "4");
            // The value is itself an OID, a pointer to the source user's row. It names the
            // security name column because the index columns before it are not accessible.
            list.emplace_back(UsmIndexOid(kUsmUserCloneFrom, engine, newUser).GetText(),
                              kSnmpTypeObjectId,
                              UsmIndexOid(kUsmUserSecurityName, engine, sourceUser).GetText());
            return true;
        },
        true);
}

CResult SnmpUsmRequest::DeleteUser(const VxCore::CString& user)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            // RowStatus 6 is destroy, which removes the whole row whatever its other columns hold.
            list.emplace_back(
                UsmIndexOid(kUsmUserStatus, GetOpenContextEngineId(), user).GetText(),
                kSnmpTypeInteger, "6");
            return true;
        },
        true);
}

CResult SnmpUsmRequest::ChangeAuthKey(const VxCore::CString&, const VxCore::CString& oldPassPhrase,
                                      const VxCore::CString& newPassPhrase)
{
    return ChangeKey(kUsmUserAuthKeyChange, false, oldPassPhrase, newPassPhrase);
}

CResult SnmpUsmRequest::ChangePrivKey(const VxCore::CString&, const VxCore::CString& oldPassPhrase,
                                      const VxCore::CString& newPassPhrase)
{
    return ChangeKey(kUsmUserPrivKeyChange, true, oldPassPhrase, newPassPhrase);
}

// Derives the old and new localised keys, encodes the step between them and writes it to the given
// column of the session user's row. Returning false from the callback reports that no request
// could be built.
CResult SnmpUsmRequest::ChangeKey(const char* column, bool privacy,
                                    const VxCore::CString& oldPassPhrase,
                                    const VxCore::CString& newPassPhrase)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            netsnmp_session* session = GetLibrarySession();
            std::vector<u_char> engine = GetOpenContextEngineId();
            if (session == nullptr || engine.empty())
                return false;
            // Both keys are made with the session's authentication hash.
            const oid* hash = session->securityAuthProto;
            // The length is tied to the hash OID, so both are replaced together when the session
            // names no protocol and MD5 is assumed.
            size_t hashLength = session->securityAuthProtoLen;
            if (hash == nullptr) {
                hash = usmHMACMD5AuthProtocol;
                hashLength = OID_LENGTH(usmHMACMD5AuthProtocol);
            }
            u_char oldKey[USM_AUTH_KU_LEN];
            u_char newKey[USM_AUTH_KU_LEN];
            u_char change[2 * USM_AUTH_KU_LEN];
            // Each length starts as its buffer's capacity and is overwritten with the real size by
            // the calls below.
            size_t oldLength = sizeof(oldKey);
            size_t newLength = sizeof(newKey);
            size_t changeLength = sizeof(change);
            // With a failed old key the new one is not derived, and ok then keeps the later steps
            // from using unset buffers.
            bool ok = LocalisedKey(hash, hashLength, oldPassPhrase, engine, oldKey, oldLength) &&
                      LocalisedKey(hash, hashLength, newPassPhrase, engine, newKey, newLength);
            if (ok && privacy) {
                // A DES key is the first 16 octets of the localised key.
                ok = oldLength >= kDesKeyLength && newLength >= kDesKeyLength;
                oldLength = newLength = kDesKeyLength;
            }
            // The change value holds a random part and a masked difference, each as long as the
            // key. Two 16-octet keys thus give 32 octets, sent as 64 hex digits.
            ok = ok && encode_keychange(hash, static_cast<u_int>(hashLength), oldKey, oldLength,
                                        newKey, newLength, change,
                                        &changeLength) == SNMPERR_SUCCESS;
            if (ok) {
                list.emplace_back(
                    UsmIndexOid(column, engine, Settings().securityName).GetText(),
                    kHexStringType, ToHex(change, changeLength).c_str());
            }
            // Reached on failure too, since the steps above clear ok instead of returning early. A
            // new early return after the buffers are declared would skip this wiping.
            OPENSSL_cleanse(oldKey, sizeof(oldKey));
            OPENSSL_cleanse(newKey, sizeof(newKey));
            OPENSSL_cleanse(change, sizeof(change));
            return ok;
        },
        true);
}

CResult SnmpUsmRequest::SetNoAuth(const VxCore::CString&)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            // The protocol is switched off by writing the "no authentication" OID as the column's
            // value; no key is involved.
            list.emplace_back(UsmIndexOid(kUsmUserAuthProtocol, GetOpenContextEngineId(),
                                          Settings().securityName)
                                  .GetText(),
                              kSnmpTypeObjectId, kUsmNoAuthProtocol);
            return true;
        },
        true);
}

CResult SnmpUsmRequest::SetNoPriv(const VxCore::CString&)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            list.emplace_back(UsmIndexOid(kUsmUserPrivProtocol, GetOpenContextEngineId(),
                                          Settings().securityName)
                                  .GetText(),
                              kSnmpTypeObjectId, kUsmNoPrivProtocol);
            return true;
        },
        true);
}

CResult SnmpVacmRequest::CreateGroupMember(int32_t model, const VxCore::CString& user,
                                           const VxCore::CString& group)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            // Status and group name go in one SET, so the new row becomes active with its group
            // already filled in.
            list.emplace_back(VacmIndexOid(kVacmSecurityToGroupStatus, model, user).GetText(),
                              kSnmpTypeInteger, "4");
            list.emplace_back(VacmIndexOid(kVacmGroupName, model, user).GetText(),
                              kSnmpTypeOctetStr, group.GetText());
            return true;
        },
        true);
}

CResult SnmpVacmRequest::DeleteGroupMember(int32_t model, const VxCore::CString& user)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            list.emplace_back(VacmIndexOid(kVacmSecurityToGroupStatus, model, user).GetText(),
                              kSnmpTypeInteger, "6");
            return true;
        },
        true);
}

CResult SnmpVacmRequest::GetUserGroup(const VxCore::CString& user, VxCore::CString& group)
{
    CResult result = SendBuilt(
        SNMP_MSG_GET,
        [&](CSnmpVariableList& list) {
            // A GET carries no value, so the type is left at 0.
            list.emplace_back(VacmIndexOid(kVacmGroupName, kSecurityModelUsm, user).GetText(), 0);
            return true;
        },
        true);
    // group is changed only when a variable came back; otherwise the caller's text stays as it
    // was, so the result should be checked first.
    if (result.IsSuccess() && !Results().empty())
        group = Results().front().GetValue();
    return result;
}

CResult SnmpVacmRequest::SetUserGroup(const VxCore::CString& user, const VxCore::CString& group)
{
    return SendBuilt(
        SNMP_MSG_SET,
        [&](CSnmpVariableList& list) {
            // Only the name column is written, without a row status, so this addresses a mapping
            // that already exists; CreateGroupMember makes a new one.
            list.emplace_back(VacmIndexOid(kVacmGroupName, kSecurityModelUsm, user).GetText(),
                              kSnmpTypeOctetStr, group.GetText());
            return true;
        },
        true);
}
