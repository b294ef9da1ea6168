#pragma once

#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

// Settings-group structures seen member by member, as the engine sees them.

// Each member's value in the engine's text form.
std::vector<std::string> MemberTexts(const CORBA::Any& any);
// Every member changed: booleans flipped, numbers raised, texts extended.
CORBA::Any Changed(const CORBA::Any& any);
