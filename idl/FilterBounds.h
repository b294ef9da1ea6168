#pragma once

#include <cstddef>
#include <string>

#include "VxCore.h"

// What a filter may hold, the same for the server that keeps filters and
// the client that reads them. The editor adds one level per click and a
// real filter has a few levels and a few dozen nodes; these bounds leave
// room for any such filter and keep a hostile one far below the ORB's
// message bound and within what the editor's tree of nodes can show.
namespace FilterBounds {

// Nodes on the way from the root down to a node, both counted: a lone
// leaf is one level.
constexpr int kMostLevels = 256;
// Bytes of the form the server stores (a filter of 256 levels takes about
// 4 KB of them).
constexpr size_t kMostBytes = 256 * 1024;

// The server's refusals, as minor codes of its own set (README.md):
// BAD_PARAM for a filter given to it, IMP_LIMIT for a stored one.
constexpr CORBA::ULong kTooDeep = 0x46570009u;
constexpr CORBA::ULong kTooLarge = 0x4657000Au;

// The deepest level of the nodes, as a client nests them: each node is a
// child of the nearest logical node before it whose depth is smaller.
int Levels(const VxCore::SeqFilterCondition& nodes);

// The reason, in words, of a refusal with one of the codes above; empty
// for any other code.
std::string RefusalText(CORBA::ULong minor);

}  // namespace FilterBounds
