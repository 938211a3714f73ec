/*
 * Exercises the pointer list with std::string elements owned by the fixture or the test, so the
 * list only ever borrows their addresses. RecordDisposal copies each disposed element into the
 * global disposed vector, which SetUp clears, so a test can see the order in which elements were
 * handed over. Elements walks the list only through the accessor functions.
 */
#include "media/bodies/metadata/pointer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell::bodies {
namespace {

// Global, because a plain function pointer callback carries no context to record into.
std::vector<std::string> disposed;

void RecordDisposal(void* element) {
    disposed.push_back(*static_cast<std::string*>(element));
}

// Differs from RecordDisposal only by its address, which is enough for a splice between the two
// lists to be refused.
void OtherCallback(void*) {}

std::vector<std::string> Elements(const PointerList& list) {
    std::vector<std::string> out;
    for (PointerListNode* n = PointerListFirst(&list); n; n = PointerListNext(n))
        out.push_back(*static_cast<std::string*>(PointerListElement(n)));
    return out;
}

class PointerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        disposed.clear();
        PointerListInit(&a, RecordDisposal);
        PointerListInit(&b, RecordDisposal);
    }
    // An ASSERT_EQ failure inside this void helper returns from Fill only, not from the calling
    // test.
    void Fill(PointerList& list, std::vector<std::string>& values) {
        for (std::string& v : values)
            ASSERT_EQ(PointerListAppend(&list, &v).code(), 0);
    }
    // Declared before a and b, so the lists are destroyed first and never outlive the strings they
    // point at.
    std::vector<std::string> one{"a1", "a2"}, two{"b1", "b2"};
    PointerList a, b;
};

TEST_F(PointerListTest, AppendKeepsOrderAndRefusesMissingArguments) {
    Fill(a, one);
    EXPECT_EQ(Elements(a), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(PointerListCount(&a), 2u);
    EXPECT_EQ(PointerListCount(nullptr), 0u);
    EXPECT_EQ(PointerListAppend(nullptr, &one[0]).code(), -50);
    EXPECT_EQ(PointerListAppend(&a, nullptr).code(), -50);
}

TEST_F(PointerListTest, SpliceIntoEveryPosition) {
    struct Case {
        const char* name;
        bool destEmpty;
        int afterIndex; // -1: in front
        std::vector<std::string> expected;
    } cases[] = {
        {"into an empty list", true, -1, {"b1", "b2"}},
        {"in front", false, -1, {"b1", "b2", "a1", "a2"}},
        {"after the first", false, 0, {"a1", "b1", "b2", "a2"}},
        {"after the last", false, 1, {"a1", "a2", "b1", "b2"}},
    };
    for (const Case& c : cases) {
        PointerList dest, src;
        PointerListInit(&dest, RecordDisposal);
        PointerListInit(&src, RecordDisposal);
        if (!c.destEmpty)
            Fill(dest, one);
        Fill(src, two);
        // after walks afterIndex steps from the first node; for index 1 on a1,a2 it stops at a2,
        // the tail, so the splice must also move dest's last to b2.
        PointerListNode* after = PointerListFirst(&dest);
        if (c.afterIndex < 0)
            after = nullptr;
        for (int i = 0; after && i < c.afterIndex; ++i)
            after = PointerListNext(after);
        PointerListSplice(&dest, &src, after);
        EXPECT_EQ(Elements(dest), c.expected) << c.name;
        EXPECT_EQ(PointerListCount(&dest), c.expected.size()) << c.name;
        EXPECT_EQ(PointerListCount(&src), 0u) << c.name;
        EXPECT_EQ(PointerListFirst(&src), nullptr) << c.name;
        EXPECT_EQ(src.callback, nullptr) << c.name;
        // The end is kept right: appending goes after the last node.
        std::string tail = "tail";
        ASSERT_EQ(PointerListAppend(&dest, &tail).code(), 0);
        EXPECT_EQ(Elements(dest).back(), "tail") << c.name;
    }
}

TEST_F(PointerListTest, SpliceNeedsTheSameCallback) {
    Fill(a, one);
    PointerList other;
    PointerListInit(&other, OtherCallback);
    std::string x = "x";
    ASSERT_EQ(PointerListAppend(&other, &x).code(), 0);
    // Refused without any answer: both lists keep their nodes and counts.
    PointerListSplice(&a, &other, nullptr);
    EXPECT_EQ(PointerListCount(&a), 2u);
    EXPECT_EQ(PointerListCount(&other), 1u);
}

TEST_F(PointerListTest, DisposeAllHandsEveryElementToTheCallbackInOrder) {
    Fill(a, one);
    PointerListDisposeAll(&a);
    EXPECT_EQ(disposed, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(PointerListCount(&a), 0u);
    EXPECT_EQ(a.callback, nullptr);
}

TEST_F(PointerListTest, ALongListIsFreedWithoutDeepRecursion) {
    std::string element = "e";
    // Every node points at the same string; the list is freed at teardown, and the test passes if
    // that finishes without exhausting the stack.
    for (int i = 0; i < 1000000; ++i)
        ASSERT_EQ(PointerListAppend(&a, &element).code(), 0);
    EXPECT_EQ(PointerListCount(&a), 1000000u);
}

} // namespace
} // namespace vell::bodies
