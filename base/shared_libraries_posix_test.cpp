// Libraries loaded on first use: symbols come from the first library that has them, and a library that
// cannot be loaded fails the whole load, naming it.
#include "base/shared_libraries.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vell {
namespace {

TEST(SharedLibraries, ResolvesEachSymbolFromTheFirstLibraryThatHasIt) {
    Result<SharedLibraries> libraries = SharedLibraries::Load({"libz.so.1", "libm.so.6"});
    ASSERT_TRUE(libraries.ok()) << libraries.status();
    using Cosine = double (*)(double);
    auto cosine = reinterpret_cast<Cosine>(libraries->Symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(libraries->Symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_GT(std::strlen(version()), 0u);
    EXPECT_EQ(libraries->Symbol("no_such_function_anywhere"), nullptr);
}

TEST(SharedLibraries, AMissingLibraryFailsTheLoadAndIsNamed) {
    Result<SharedLibraries> libraries = SharedLibraries::Load({"libz.so.1", "libvell-missing.so.9"});
    ASSERT_FALSE(libraries.ok());
    EXPECT_EQ(libraries.code(), err::kFeatureUnsupported);
    EXPECT_NE(libraries.status().message().find("libvell-missing.so.9"), std::string::npos)
        << libraries.status().message();
}

} // namespace
} // namespace vell
