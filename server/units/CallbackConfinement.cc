#include "server/units/CallbackConfinement.h"

#include <algorithm>
#include <mutex>

#include <omniORB4/CORBA.h>
#include <omniORB4/omniIOR.h>
#include <omniORB4/omniInterceptors.h>
#include <omniORB4/giopEndpoint.h>
// The reply status of a call is only on the ORB's own stream class.
#include <giopStrand.h>
#include <giopStream.h>
#include <GIOP_C.h>

#include "server/units/LoginGuard.h"

namespace {

thread_local CCallbackConfinement* t_current = nullptr;

// The addresses a reference names, joined for a log line.
std::string AddressesOf(CORBA::Object_ptr obj)
{
    if (CORBA::is_nil(obj)) {
        return "a nil reference";
    }
    std::string out;
    omniIOR* ior = obj->_PR_getobj()->_getIOR();
    if (ior == nullptr) {
        return "unknown";
    }
    try {
        for (const omni::giopAddress* address : ior->getIORInfo()->addresses()) {
            std::string host;
            out += out.empty() ? "" : ", ";
            out += HostOfTcpEndpoint(address->address(), host) ? host : std::string(address->address());
        }
    } catch (...) {
        out.clear();
    }
    ior->release();
    return out.empty() ? "unknown" : out;
}

CORBA::Boolean OnReply(omni::omniInterceptors::clientReceiveReply_T::info_T& info)
{
    CCallbackConfinement* confinement = CCallbackConfinement::Current();
    const GIOP::ReplyStatusType status = info.giop_c.replyStatus();
    if (confinement == nullptr || (status != GIOP::LOCATION_FORWARD && status != GIOP::LOCATION_FORWARD_PERM)) {
        return true;
    }
    // Read where the forward points, for the log only; the call ends here
    // whatever the body holds.
    std::string target = "unknown";
    try {
        cdrStream& s = info.giop_c;
        if (info.giop_c.version().minor >= 2) {
            s.alignInput(omni::ALIGN_8);  // a GIOP 1.2 reply body starts aligned
        }
        CORBA::Object_var forward = CORBA::Object::_unmarshalObjRef(s);
        target = AddressesOf(forward);
    } catch (...) {
    }
    confinement->Refuse(target);
    throw CORBA::NO_PERMISSION(0, CORBA::COMPLETED_NO);
}

CORBA::Boolean OnSend(omni::omniInterceptors::clientSendRequest_T::info_T& info)
{
    CCallbackConfinement* confinement = CCallbackConfinement::Current();
    if (confinement == nullptr) {
        return true;
    }
    // Called before the request leaves and before a new connection is
    // opened: the strand knows the address it goes to, and whether it has
    // carried calls before.
    const omni::giopStrand& strand = info.giop_c.strand();
    confinement->NoteConnection(!strand.first_use);
    const omni::giopAddress* address = strand.address;
    const std::string endpoint = address ? address->address() : "";
    if (!confinement->Allows(endpoint)) {
        std::string host;
        confinement->Refuse(HostOfTcpEndpoint(endpoint, host) ? host : (endpoint.empty() ? "unknown" : endpoint));
        throw CORBA::NO_PERMISSION(0, CORBA::COMPLETED_NO);
    }
    return true;
}

}  // namespace

void CCallbackConfinement::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        omni::omniInterceptors* interceptors = omniORB::getInterceptors();
        interceptors->clientReceiveReply.add(OnReply);
        interceptors->clientSendRequest.add(OnSend);
    });
}

CCallbackConfinement::CCallbackConfinement(std::vector<std::string> allowedHosts)
    : m_allowed(std::move(allowedHosts)), m_outer(t_current)
{
    t_current = this;
}

CCallbackConfinement::~CCallbackConfinement()
{
    t_current = m_outer;
}

CCallbackConfinement* CCallbackConfinement::Current()
{
    return t_current;
}

bool CCallbackConfinement::Allows(const std::string& endpoint) const
{
    std::string host;
    return HostOfTcpEndpoint(endpoint, host) && std::find(m_allowed.begin(), m_allowed.end(), host) != m_allowed.end();
}

void CCallbackConfinement::Refuse(const std::string& target)
{
    if (!m_refused) {
        m_refused = true;
        m_target = target;
    }
}
