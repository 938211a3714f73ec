// The table of handed-out host objects: a token names its object only with its kind and only for the
// agent instance it was handed out to. The objects here are addresses that must never be dereferenced.
#include "agentlink/messages/object_table.h"

#include "testing/loopback_channel.h"

#include "hostapi/fm_api.h"

#include <gtest/gtest.h>

namespace vell::agentlink {
namespace {

class ObjectTable : public ::testing::Test {
protected:
    void SetUp() override { ResetHandedOutObjects(); }
    void TearDown() override { ResetHandedOutObjects(); }

    // Addresses of no object: looking them up is fine, touching them is not.
    const void* first = reinterpret_cast<const void*>(0x1000);
    const void* second = reinterpret_cast<const void*>(0x2000);
};

TEST_F(ObjectTable, TokensAreNotAddressesAndNameTheirObject) {
    const AgentObjectHandle handle = HandOut(first, kKindText);
    EXPECT_NE(testing::TokenOf(handle), 0u);
    EXPECT_NE(testing::TokenOf(handle), reinterpret_cast<uintptr_t>(first));
    EXPECT_EQ(handle.kind, kKindText);
    void* found = nullptr;
    ASSERT_TRUE(LookUpHandedOut(handle, kKindText, found));
    EXPECT_EQ(found, first);
}

TEST_F(ObjectTable, TheSameObjectAndKindKeepTheirToken) {
    const AgentObjectHandle a = HandOut(first, kKindData);
    const AgentObjectHandle b = HandOut(first, kKindData);
    const AgentObjectHandle asText = HandOut(first, kKindText);
    EXPECT_EQ(testing::TokenOf(a), testing::TokenOf(b));
    EXPECT_NE(testing::TokenOf(a), testing::TokenOf(asText));
    EXPECT_EQ(HandedOutObjectCount(), 2u);
}

TEST_F(ObjectTable, RefusesWhatIsNotOneOfItsTokensOfTheKindAsked) {
    const AgentObjectHandle text = HandOut(first, kKindText);
    const AgentObjectHandle data = HandOut(second, kKindData);
    struct Case {
        const char* what;
        AgentObjectHandle handle;
        AgentObjectKind asked;
    } cases[] = {
        {"a token asked for as another kind", text, kKindData},
        {"a token whose handle claims the kind asked for", {text.object, kKindData}, kKindData},
        {"a handle that names the kind of another token", {data.object, kKindText}, kKindText},
        {"a token never handed out", {text.object + 1000, kKindText}, kKindText},
        {"an address instead of a token", {reinterpret_cast<uintptr_t>(first), kKindText}, kKindText},
    };
    for (const Case& c : cases) {
        void* found = reinterpret_cast<void*>(0x1);
        EXPECT_FALSE(LookUpHandedOut(c.handle, c.asked, found)) << c.what;
        EXPECT_EQ(found, nullptr) << c.what;
    }
}

TEST_F(ObjectTable, TokensOfAnEarlierAgentInstanceNameNothing) {
    const AgentObjectHandle earlier = HandOut(first, kKindText);
    ResetHandedOutObjects();
    EXPECT_EQ(HandedOutObjectCount(), 0u);
    void* found = nullptr;
    EXPECT_FALSE(LookUpHandedOut(earlier, kKindText, found));
    // The same object handed out to the new instance gets another token, and the old one stays dead.
    const AgentObjectHandle later = HandOut(first, kKindText);
    EXPECT_NE(testing::TokenOf(later), testing::TokenOf(earlier));
    EXPECT_FALSE(LookUpHandedOut(earlier, kKindText, found));
    EXPECT_TRUE(LookUpHandedOut(later, kKindText, found));
}

TEST_F(ObjectTable, TokenZeroIsTheNullObject) {
    const AgentObjectHandle none = HandOut(nullptr, kKindColor);
    EXPECT_EQ(testing::TokenOf(none), 0u);
    void* found = reinterpret_cast<void*>(0x1);
    EXPECT_TRUE(LookUpHandedOut(AgentObjectHandle{0, kKindText}, kKindText, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(HandedOutObjectCount(), 0u);
}

TEST_F(ObjectTable, OnlyTheAgentsOwnObjectsMayBeDeleted) {
    const AgentObjectHandle borrowed = HandOut(first, kKindText);
    AgentObjectHandle owned{};
    ASSERT_TRUE(HandOutOwned(second, kKindText, owned));
    void* found = nullptr;
    EXPECT_FALSE(LookUpOwnedHandedOut(borrowed, kKindText, found));
    ASSERT_TRUE(LookUpOwnedHandedOut(owned, kKindText, found));
    EXPECT_EQ(found, second);
    WithdrawHandedOut(owned);
    EXPECT_FALSE(LookUpHandedOut(owned, kKindText, found));
    EXPECT_TRUE(LookUpHandedOut(borrowed, kKindText, found));
}

TEST_F(ObjectTable, ObjectsAnEndedAgentMadeAreDeletedOnRelease) {
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    HostText* text = FM_Text_Constructor1(&err);
    ASSERT_NE(text, nullptr);
    AgentObjectHandle owned{};
    ASSERT_TRUE(HandOutOwned(text, kKindText, owned));
    HandOut(first, kKindText); // borrowed: never deleted (touching it would crash)
    ResetHandedOutObjects();
    ReleaseAbandonedObjects(); // deletes the text; the sanitizer build's leak check sees it otherwise
    ReleaseAbandonedObjects(); // nothing is deleted twice
}

TEST_F(ObjectTable, TheTableIsBounded) {
    for (size_t i = 1; i <= kMaxHandedOutObjects; ++i)
        ASSERT_NE(testing::TokenOf(HandOut(reinterpret_cast<const void*>(i * 16), kKindData)), 0u);
    EXPECT_EQ(testing::TokenOf(HandOut(reinterpret_cast<const void*>(0x7FFF0000), kKindData)), 0u);
    AgentObjectHandle owned{};
    EXPECT_FALSE(HandOutOwned(reinterpret_cast<const void*>(0x7FFF0010), kKindData, owned));
    // Objects already in the table keep their tokens.
    EXPECT_NE(testing::TokenOf(HandOut(reinterpret_cast<const void*>(16), kKindData)), 0u);
}

} // namespace
} // namespace vell::agentlink
