#include "idl/OrbInit.h"

#include <memory>

std::vector<std::pair<std::string, std::string>> BuildOrbOptions(const std::string& endPoint)
{
    std::vector<std::pair<std::string, std::string>> options;
    options.emplace_back("nativeCharCodeSet", "UTF-8");
    // The unit list of a large fleet passes the ORB's default 2 MB message
    // bound (100,000 units take about 2.4 MB); 64 MB still bounds what a
    // peer can make either side allocate.
    options.emplace_back("giopMaxMsgSize", "67108864");
    if (!endPoint.empty()) {
        options.emplace_back("endPoint", endPoint);
    }
    return options;
}

CORBA::ORB_ptr InitOrb(int& argc, char** argv, const std::string& endPoint)
{
    const auto options = BuildOrbOptions(endPoint);
    // ORB_init takes a table of name/value pairs ended by a null pair.
    std::unique_ptr<const char*[][2]> table(new const char*[options.size() + 1][2]);
    for (size_t i = 0; i < options.size(); ++i) {
        table[i][0] = options[i].first.c_str();
        table[i][1] = options[i].second.c_str();
    }
    table[options.size()][0] = nullptr;
    table[options.size()][1] = nullptr;
    return CORBA::ORB_init(argc, argv, "omniORB4", table.get());
}
