#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"

// ORB options shared by every Fleetwarden program: UTF-8 is the native char
// code set on both sides of the remote interface. A non-empty endPoint (an
// omniORB endpoint URI such as "giop:tcp::1002" or "giop:tcp:127.0.0.1:0")
// is added as the listening endpoint.
std::vector<std::pair<std::string, std::string>> BuildOrbOptions(const std::string& endPoint = std::string());

// CORBA::ORB_init with BuildOrbOptions(endPoint); -ORB arguments in argv
// are honoured as well. The caller owns the returned reference.
CORBA::ORB_ptr InitOrb(int& argc, char** argv, const std::string& endPoint = std::string());
