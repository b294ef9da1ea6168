/*
 * Builds the text for an ORB failure: the name, with the minor code's text if there is one, or a
 * fatal exception's message.
 */
#include "client/session/CorbaException.h"

CCorbaException::CCorbaException(const CORBA::SystemException& e) : m_system(true)
{
    m_text = e._name();
    if (const char* minor = e.NP_minorString()) {
        m_text += std::string(" (") + minor + ")";
    }
    m_repositoryId = e._rep_id();
}

CCorbaException::CCorbaException(const omniORB::fatalException& e) : m_fatal(true)
{
    m_text = std::string("omniORB::fatalException:") + (e.errmsg() ? e.errmsg() : "");
}
