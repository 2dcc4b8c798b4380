/*
 * Tests LoadResourceToHandle and LoadStringResource, which read resources from the module DllMain
 * recorded, here the test program itself, on both handle sides. A string resource becomes a
 * counted string with a length byte, the characters and a zero, so its size is the length plus 2.
 * Any other type is copied byte for byte, matching what FindResourceA and LockResource give. A
 * missing resource, or a handle that cannot be made or locked, yields null and size 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "counted_text_fixture.h"
#include "handle_sides_fixture.h"
#include "platform/win32/module_handle.h"
#include "platform/win32/resources.h"
#include "shell/counted_text.h"
#include "shell/host_handles.h"
#include "shell/library_load.h"
#include "shell/resource_loader.h"

namespace {

using kxtest::Counted;
using kxtest::GuardedCounted;
using kxtest::Holds;

// This test program carries Brelloc's resources, so it plays the library whose own
// resources the loader reads.
const char kString16990[] = "An integer is required between ^1 and ^2.";
constexpr int32_t kPipl = int32_t(HostFourCC("PIPL"));

class ResourceLoader : public kxtest::HandleSidesTest {
 protected:
  // DllMain records this program's module as ModuleInstance so the loader finds these resources,
  // and TearDown restores the earlier value.
  void SetUp() override {
    saved_ = ModuleInstance;
    DllMain(OwnModuleHandle(), DLL_PROCESS_ATTACH, nullptr);
    HandleSidesTest::SetUp();
  }
  void TearDown() override {
    ModuleInstance = saved_;
    HandleSidesTest::TearDown();
  }
  std::string BytesAndDispose(HostHandle h) {
    std::string bytes(static_cast<const char*>(*h), size_t(HostHandleSize(procs_, h)));
    DisposeHostHandle(procs_, h);
    return bytes;
  }
  // The resource's bytes as the platform hands them out.
  static std::string Resource(const char* type, const char* name) {
    HMODULE m = OwnModuleHandle();
    HRSRC r = FindResourceA(m, name, type);
    // Gives an empty string when the resource is absent, which the caller then asserts against.
    if (!r) return "";
    return std::string(static_cast<const char*>(LockResource(LoadResource(m, r))),
                       SizeofResource(m, r));
  }

  HINSTANCE saved_ = nullptr;
};

TEST_P(ResourceLoader, AStringBecomesLengthCharactersAndZero) {
  int64_t size = -1;
  HostHandle h = LoadResourceToHandle(procs_, kStringResourceType, 16990, &size);
  ASSERT_NE(h, nullptr);
  const size_t n = std::strlen(kString16990);
  // The 41-character text gives a size of 43 and a leading length byte of 41.
  EXPECT_EQ(size, int64_t(n + 2));
  EXPECT_EQ(BytesAndDispose(h), char(n) + std::string(kString16990) + '\0');
}

TEST_P(ResourceLoader, OtherTypesAreCopiedAsStored) {
  const std::string pipl = Resource("PIPL", "#16000");
  ASSERT_FALSE(pipl.empty());
  int64_t size = -1;
  HostHandle h = LoadResourceToHandle(procs_, kPipl, 16000, &size);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(size, int64_t(pipl.size()));
  EXPECT_EQ(BytesAndDispose(h), pipl);
}

TEST_P(ResourceLoader, MissingResourcesGiveNullAndSizeZero) {
  const struct {
    int32_t type, id;
  } cases[] = {{kStringResourceType, 12345}, {kPipl, 16001}, {int32_t(HostFourCC("NONE")), 16000},
               {kPipl, -16000}};
  for (const auto& c : cases) {
    int64_t size = -1;
    EXPECT_EQ(LoadResourceToHandle(procs_, c.type, c.id, &size), nullptr) << c.id;
    EXPECT_EQ(size, 0);
  }
}

// A handle that could not be filled was once returned unfilled.
TEST_P(ResourceLoader, AHandleThatCannotBeMadeOrFilledGivesNull) {
  for (int32_t type : {kStringResourceType, kPipl}) {
    const int32_t id = type == kPipl ? 16000 : 16990;
    int64_t size = -1;
    FailNextNew();
    EXPECT_EQ(LoadResourceToHandle(procs_, type, id, &size), nullptr);
    EXPECT_EQ(size, 0);
    // Continues when this handle side cannot be made to fail a lock.
    if (!FailNextLock()) continue;
    size = -1;
    EXPECT_EQ(LoadResourceToHandle(procs_, type, id, &size), nullptr);
    EXPECT_EQ(size, 0);
  }
}

TEST_P(ResourceLoader, LoadStringResourceFillsACountedString) {
  GuardedCounted s("junk");
  LoadStringResource(procs_, 16990, s.data());
  EXPECT_TRUE(Holds(s, kString16990));

  const Counted p1("1"), p2("10");
  SubstituteParams(s.data(), nullptr, p1.data(), p2.data());
  EXPECT_TRUE(Holds(s, "An integer is required between 1 and 10."));

  GuardedCounted missing("junk");
  // A missing id overwrites the old text with an empty counted string.
  LoadStringResource(procs_, 12345, missing.data());
  EXPECT_TRUE(Holds(missing, ""));
}

KX_INSTANTIATE_ON_BOTH_HANDLE_SIDES(ResourceLoader);

}  // namespace
