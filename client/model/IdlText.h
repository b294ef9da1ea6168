#pragma once

#include "VxCore.h"

// The text of an IDL string member; an absent string reads as "".
inline const char* IdlText(const CORBA::String_member& text)
{
    return text.in() != nullptr ? text.in() : "";
}
