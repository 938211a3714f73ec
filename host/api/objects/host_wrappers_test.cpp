/*
 * Tests of the C++ wrappers over the host's C objects. Host error codes become typed exceptions,
 * and a failing call throws without changing its target. Non-owning views can wrap the raw
 * pointers a handler receives. Owners are move-only, and release hands ownership back to the
 * caller.
 */
#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <new>
#include <type_traits>

namespace {

TEST(Check, MapsTheTwoHostCodesToExceptions) {
    // An out-of-memory code maps to an exception that is also a std::bad_alloc, and a general
    // error maps to one that is also a std::runtime_error.
    EXPECT_THROW(host::Check({kHostErrorVersion, kHostErrorOutOfMemory}), host::OutOfMemory);
    EXPECT_THROW(host::Check({kHostErrorVersion, kHostErrorOutOfMemory}), std::bad_alloc);
    EXPECT_THROW(host::Check({kHostErrorVersion, kHostErrorGeneral}), host::HostError);
    EXPECT_THROW(host::Check({kHostErrorVersion, kHostErrorGeneral}), std::runtime_error);
    // Only the two mapped codes throw; zero, other host codes and proxy transport codes pass
    // through silently.
    for (int32_t code : {0, 3, -1, 268435459}) { // no error, other host codes, transport codes of the proxy
        EXPECT_NO_THROW(host::Check({-1, code})) << code;
    }
}

TEST(Wrappers, AFailingOperationThrowsAndNothingElseChanges) {
    host::DataVect parms;
    // Reading index 0 of an empty vector is an error and surfaces as a thrown HostError.
    EXPECT_THROW(parms.AtAsText(0), host::HostError);
    host::Text text("keep");
    EXPECT_THROW(text.Assign("x", 30), host::HostError);
    // The failed Assign left the text exactly as it was.
    EXPECT_EQ(text.ToUTF8(), "keep");
}

TEST(Wrappers, ViewsOfHandlerArgumentsReadParameters) {
    host::DataVect parms;
    host::Data first;
    first.SetAsText("Gr\xC3\xBC\xC3\x9F"
                    "e",
                    host::Locale(kLocaleCurrent));
    parms.PushBack(first);
    host::Data result;

    // What a handler receives: raw pointers.
    const HostDataVect* rawParms = parms.get();
    HostData* rawResult = result.get();
    // These views wrap the handler's raw pointers without owning them, so the parms and result
    // owners still delete the objects.
    host::ConstDataVectRef view(rawParms);
    host::DataRef out(rawResult);
    // Passing the result's own locale keeps it unchanged. The call reports a status instead of
    // throwing.
    EXPECT_EQ(out.SetAsText("Hello " + view.AtAsText(0).ToUTF8(), out.GetLocale()), kHostStatusNoError);
    EXPECT_EQ(result.GetAsText().ToUTF8(), "Hello Gr\xC3\xBC\xC3\x9F"
                                           "e");
    EXPECT_EQ(result.GetNativeType(), kNativeText);
}

TEST(Wrappers, OwnersAreMoveOnlyAndReleaseTheirObject) {
    static_assert(!std::is_copy_constructible_v<host::Text>);
    static_assert(!std::is_copy_assignable_v<host::Data>);
    static_assert(std::is_nothrow_move_constructible_v<host::BinaryData>);
    static_assert(std::is_copy_constructible_v<host::ConstTextRef>);

    host::Text a("moved");
    const HostText* raw = a.get();
    host::Text b(std::move(a));
    EXPECT_EQ(b.get(), raw);
    // A moved-from owner holds no object and tests false.
    EXPECT_FALSE(static_cast<bool>(a)); // NOLINT(bugprone-use-after-move): the moved-from owner is empty
    // Operations on an empty owner throw instead of reaching the host with a null pointer.
    EXPECT_THROW(a.GetSize(), host::HostError);

    host::Text c("other");
    c = std::move(b);
    EXPECT_EQ(c.ToUTF8(), "moved");

    // After release the owner no longer deletes the object, so the raw pointer must be deleted
    // with FM_Text_Delete.
    HostText* released = c.release();
    EXPECT_EQ(released, raw);
    host::TextRef(released).Assign("still here");
    HostExceptionRecord err{1, 0};
    // "still here" has 10 characters.
    EXPECT_EQ(FM_Text_GetSize(released, &err), 10u);
    FM_Text_Delete(released, &err);
}

} // namespace
