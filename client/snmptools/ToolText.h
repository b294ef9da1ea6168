#pragma once

#include <string>

#include <QString>

// The tools' texts come from the unit and the MIB files as std::string.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
