#pragma once

#include <string>
#include <vector>

// The result texts' colour tags: "<r>" red, "<b>" blue, "<g>" green, "<d>"
// dark blue, "<n>" normal. A tag colours the text after it; anything else
// in angle brackets is plain text.
enum class EMarkupColour { kRed = 0, kBlue = 1, kGreen = 2, kDarkBlue = 3, kNormal = 4 };

struct CMarkupSegment {
    EMarkupColour colour;
    std::string text;
    bool operator==(const CMarkupSegment& o) const { return colour == o.colour && text == o.text; }
};

// Position of the first tag at or after `from`, or npos; `colour` tells which.
size_t FindNextTag(const std::string& text, size_t from, EMarkupColour& colour);
// The non-empty runs of text with their colours; the first run is normal.
std::vector<CMarkupSegment> SplitMarkup(const std::string& text);
// The text without its tags.
std::string StripMarkup(const std::string& text);
