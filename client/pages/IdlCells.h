#pragma once

#include <QString>

#include "client/model/IdlText.h"

// Texts between the dialogs' controls and IDL string members (UTF-8 both).
inline QString IdlQString(const CORBA::String_member& text)
{
    return QString::fromUtf8(IdlText(text));
}

// A new IDL string for a member, which takes it over.
inline char* DupIdlString(const QString& text)
{
    return CORBA::string_dup(text.toUtf8().constData());
}
