// This program carries a version block of its own (cases.h, version_block.rc) and identifies
// itself as the host, through the system's own executable name and version-information
// functions, as a plug-in identifies the program that loaded it.
#include <gtest/gtest.h>

#include <cstring>

#include "cases.h"
#include "shell/counted_text.h"
#include "shell/host_identification.h"

namespace {

struct Expected {
  const char* signature;  // NULL: not recognised
  uint8_t major, minor, fix, stage, platform;
  const char* asked;
  uint32_t answer;
  const char* askedOutside;
};
constexpr Expected kExpected = KX_HOST_EXPECT;

int32_t Code(const char* text) { return text ? FourCharCodeFromText(text) : 0; }

TEST(ExecutableVersionBlock, GivesTheHostRecord) {
  HostVersionRecord r;
  std::memset(&r, 0x77, sizeof r);
  ASSERT_EQ(ReadHostVersion(&r), 0);
  EXPECT_EQ(r.signature, Code(kExpected.signature)) << KX_HOST_INTERNAL_NAME;
  EXPECT_EQ(r.major, kExpected.major) << KX_HOST_FILE_VERSION;
  EXPECT_EQ(r.minor, kExpected.minor) << KX_HOST_FILE_VERSION;
  EXPECT_EQ(r.fix, kExpected.fix) << KX_HOST_FILE_VERSION;
  EXPECT_EQ(r.stage, kExpected.stage);
  EXPECT_EQ(r.spare, 0);
  EXPECT_EQ(r.platform, kExpected.platform);
}

TEST(ExecutableVersionBlock, AnswersForTheHostsFamilyOnly) {
  EXPECT_EQ(HostVersionForSignature(Code(kExpected.asked)), kExpected.answer);
  EXPECT_EQ(HostVersionForSignature(Code(kExpected.askedOutside)), 0u);
  EXPECT_TRUE(HostVersionCache.read);
}

}  // namespace
