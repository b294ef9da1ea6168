#pragma once

#include <string>

#include "VxCore.h"

// Generic access to IDL values through DynAny, so one table can drive every
// structure of the interface.

// Sets every leaf of the value (members of structures, two elements per
// sequence, union branches, enumerators) to a value derived from the running
// counter, so leaves differ from each other and from other structures.
// Returns the text that DescribeValue gives for the filled value.
std::string FillDistinct(DynamicAny::DynAny_ptr dyn, CORBA::ULong& counter, const std::string& path);

// Text of the whole value: member names and values, nested.
std::string DescribeValue(DynamicAny::DynAny_ptr dyn);

// Member names and kinds of a structure type code, "name:kind" separated by
// blanks; a kind is a basic type's name or the named type's name.
std::string StructSignature(CORBA::TypeCode_ptr tc);
