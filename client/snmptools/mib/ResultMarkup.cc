/*
 * Cuts colour-tagged result text into coloured runs: SplitMarkup asks FindNextTag for one tag
 * after another, and StripMarkup joins the runs again without their colours.
 */
#include "client/snmptools/mib/ResultMarkup.h"

namespace {

// Indexed by the values of EMarkupColour, so both orders must match. Each tag is three characters
// long, which the compare below and the skip in SplitMarkup rely on.
const char* const kTags[] = {"<r>", "<b>", "<g>", "<d>", "<n>"};

} // namespace

size_t FindNextTag(const std::string& text, size_t from, EMarkupColour& colour)
{
    for (size_t pos = text.find('<', from); pos != std::string::npos; pos = text.find('<', pos + 1)) {
        for (int i = 0; i < 5; ++i) {
            if (text.compare(pos, 3, kTags[i]) == 0) {
                colour = static_cast<EMarkupColour>(i);
                return pos;
            }
        }
    }
    return std::string::npos;
}

std::vector<CMarkupSegment> SplitMarkup(const std::string& text)
{
    std::vector<CMarkupSegment> segments;
    EMarkupColour current = EMarkupColour::kNormal;
    size_t pos = 0;
    while (pos <= text.size()) {
        EMarkupColour next = current;
        const size_t tag = FindNextTag(text, pos, next);
        // With one letter before a red tag, the tag is at 1: the letter goes out as normal, pos
        // becomes 4 and the rest is red.
        const std::string run = text.substr(pos, tag == std::string::npos ? std::string::npos : tag - pos);
        if (!run.empty()) segments.push_back({current, run});
        if (tag == std::string::npos) break;
        current = next;
        pos = tag + 3;
    }
    return segments;
}

std::string StripMarkup(const std::string& text)
{
    std::string plain;
    for (const CMarkupSegment& s : SplitMarkup(text)) plain += s.text;
    return plain;
}
