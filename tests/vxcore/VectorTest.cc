/*
 * Checks the growing array: when it takes new storage, what survives a move to that storage, and
 * that elements are built and destroyed in pairs. Most tests hold strings, whose own storage makes
 * a wrong copy visible, while one uses a counting element type with a static counter that the test
 * resets first. Exact capacities are asserted, so the growth by single slots is part of what is
 * fixed here.
 */
#include "common/vxcore/VxString.h"
#include "common/vxcore/VxVector.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using VxCore::CString;
using VxCore::CVector;

namespace {

// Counts live instances, so a missed or doubled destruction shows.
struct Counted {
    // Goes up in both constructors and down in the destructor. Assignment leaves it alone, since
    // no object begins or ends there; the declared copy constructor also means there is no
    // implicit move that could slip past the count.
    static int live;
    int value;
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(CVector, AppendGrowsByOneSlotAndReturnsTheCount) {
    CVector<CString> v;
    EXPECT_EQ(v.GetCapacity(), 0);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(v.Add(CString(std::to_string(i).c_str())), i);
        EXPECT_EQ(v.GetCapacity(), i);
    }
    EXPECT_EQ(v[4], "5");
}

TEST(CVector, RemoveAllLeavesRoomForTheGivenCapacity) {
    CVector<CString> v;
    v.Add("a");
    v.Add("b");
    // The argument is the room to keep, not a number of elements: four more fit into it, and the
    // fifth grows it to 5.
    v.RemoveAll(4);
    EXPECT_EQ(v.GetCount(), 0);
    EXPECT_EQ(v.GetCapacity(), 4);
    for (int i = 0; i < 4; ++i) v.Add("x");
    EXPECT_EQ(v.GetCapacity(), 4);
    v.Add("y");
    EXPECT_EQ(v.GetCapacity(), 5);
}

TEST(CVector, AppendingItsOwnElementWhileFull) {
    CVector<CString> v;
    v.Add("first");
    ASSERT_EQ(v.GetCount(), v.GetCapacity());
    // The argument refers into the full array, so it must be copied before the old storage is
    // released.
    v.Add(v[0]);  // the source lives in the array being regrown
    EXPECT_EQ(v[0], "first");
    EXPECT_EQ(v[1], "first");
}

TEST(CVector, ReserveAndRemoveRange) {
    CVector<CString> v;
    for (const char* t : {"a", "b", "c", "d", "e"}) v.Add(t);
    v.Reserve(3);
    EXPECT_EQ(v.GetCapacity(), 5);
    v.Reserve(10);
    EXPECT_EQ(v.GetCapacity(), 10);
    EXPECT_EQ(v[4], "e");

    // The end is exclusive: (1, 3) removes "b" and "c", and "d" moves down to index 1.
    v.RemoveRange(1, 3);
    ASSERT_EQ(v.GetCount(), 3);
    EXPECT_EQ(v[0], "a");
    EXPECT_EQ(v[1], "d");
    EXPECT_EQ(v[2], "e");
    v.RemoveRange(2, 99);  // clamped to the count
    EXPECT_EQ(v.GetCount(), 2);
    v.RemoveRange(1, 1);  // empty range
    EXPECT_EQ(v.GetCount(), 2);
}

TEST(CVector, AssignmentCopiesElementsAndTakesCapacityOnlyWhenNeeded) {
    CVector<CString> big;
    big.RemoveAll(8);
    for (const char* t : {"a", "b", "c"}) big.Add(t);

    CVector<CString> small;
    small.Add("old");
    small = big;
    // The one slot is too few for three elements, so the target takes the source's capacity of 8,
    // not its count of 3.
    EXPECT_EQ(small.GetCapacity(), 8);
    ASSERT_EQ(small.GetCount(), 3);
    EXPECT_EQ(small[2], "c");

    CVector<CString> roomy;
    roomy.RemoveAll(20);
    roomy = big;
    EXPECT_EQ(roomy.GetCapacity(), 20);
    EXPECT_EQ(roomy.GetCount(), 3);

    big[0].Append("!", 1);
    EXPECT_EQ(small[0], "a");  // copies are independent

    small = small;
    EXPECT_EQ(small.GetCount(), 3);
}

TEST(CVector, EveryElementIsDestroyedOnce) {
    Counted::live = 0;
    {
        CVector<Counted> v;
        for (int i = 0; i < 10; ++i) v.Add(Counted(i));
        EXPECT_EQ(Counted::live, 10);
        // Indexes 2, 3 and 4 go, leaving 10 - 3 = 7 alive, and the value 5 slides into index 2.
        v.RemoveRange(2, 5);
        EXPECT_EQ(Counted::live, 7);
        EXPECT_EQ(v[2].value, 5);
        v.RemoveAll(2);
        // Room for two is kept, yet nothing is alive: spare slots are raw storage, not
        // default-built elements.
        EXPECT_EQ(Counted::live, 0);
        v.Add(Counted(1));
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(CVector, CopyConstructIntoRawStorage) {
    const CString source[] = {"one", "two"};
    alignas(CString) unsigned char raw[2 * sizeof(CString)];
    CString* target = reinterpret_cast<CString*>(raw);
    CVector<CString>::CopyConstruct(target, source, 2);
    EXPECT_EQ(target[0], "one");
    EXPECT_EQ(target[1], "two");
    // The byte array knows nothing of the strings built in it, so they must be destroyed by hand.
    target[0].~CString();
    target[1].~CString();
}

} // namespace
