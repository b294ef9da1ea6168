#pragma once

#include <string>
#include <vector>

#include <omniORB4/CORBA.h>
#include <omniORB4/dynAny.h>

// Settings-group structures seen member by member, as the engine sees them.

// The process ORB's dynamic-any factory.
DynamicAny::DynAnyFactory_ptr DynAnyFactoryForTests();
// Each member's value in the engine's text form.
std::vector<std::string> MemberTexts(const CORBA::Any& any);
// Every member changed: booleans flipped, numbers raised, texts extended.
CORBA::Any Changed(const CORBA::Any& any);
