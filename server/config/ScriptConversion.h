#pragma once

#include <string>
#include <vector>

#include "server/runtime/Result.h"

// Turns a unit's XML configuration file into its script with the style
// sheet (Xalan-C over Xerces-C, set up and torn down around each call), into
// a temp file beside the script. False, with the library's reason, when the
// transformation fails or throws.
bool TransformWithStyleSheet(const std::string& xmlPath, const std::string& styleSheetPath,
                             const std::string& outputPath, std::string& why);

// Whether the bytes form a well-formed XML document (Xerces-C, no
// validation, nothing loaded from outside); `why` names the first fault.
bool IsWellFormedXml(const std::string& bytes, std::string& why);

// The clean-up of a transformation's output: lines holding "<?xml" are
// dropped, the others kept with CR LF ends; each line holding "#WARNING"
// gives a warning of its text after the first eight characters.
std::string CleanScript(const std::string& raw, std::vector<std::string>& warnings);
