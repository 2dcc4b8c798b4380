/*
 * Checks that the resource wrappers reach the host only through a table with version 3, count 4
 * and every procedure set. Each stub records its name in calls, so a case can count how many calls
 * reached the host. For any other table, count gives 0, get gives null, add gives -108 and delete
 * does nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/host_resource_procs.h"

namespace {

// Cleared before each case's wrapper calls.
std::vector<std::string> calls;
// Only ever compared, never dereferenced, so any nonzero address serves.
HostHandle const kResource = reinterpret_cast<HostHandle>(uintptr_t(0x1000));

int16_t Count(int32_t) {
  calls.push_back("count");
  return 3;
}
HostHandle Get(int32_t, int16_t) {
  calls.push_back("get");
  return kResource;
}
void Delete(int32_t, int16_t) { calls.push_back("delete"); }
int16_t Add(int32_t, HostHandle) {
  calls.push_back("add");
  return 0;
}

TEST(ResourceProcs, OnlyACompleteVersionThreeTableIsForwardedTo) {
  const HostResourceProcs full{3, 4, Count, Get, Delete, Add};
  const struct {
    int16_t version, count;
    bool nullAdd;
    bool usable, newer;
  } cases[] = {
      {3, 4, false, true, false}, {2, 4, false, false, false}, {3, 3, false, false, false},
      {3, 4, true, false, false}, {4, 4, false, false, true},
  };
  const int32_t type = int32_t(HostFourCC("PIPL"));
  for (const auto& c : cases) {
    HostResourceProcs t = full;
    t.version = c.version;
    t.count = c.count;
    if (c.nullAdd) t.addResource = nullptr;
    bool newer = false;
    EXPECT_EQ(ResourceProcsAvailable(&t, &newer), c.usable) << c.version;
    // Version 4 reports newer while unusable; a count of 3 or a null add does not.
    EXPECT_EQ(newer, c.newer) << c.version;
    calls.clear();
    EXPECT_EQ(CountHostResources(&t, type), c.usable ? 3 : 0);
    EXPECT_EQ(GetHostResource(&t, type, 1), c.usable ? kResource : nullptr);
    DeleteHostResource(&t, type, 1);
    EXPECT_EQ(AddHostResource(&t, type, kResource), c.usable ? 0 : -108);
    EXPECT_EQ(calls.size(), c.usable ? 4u : 0u) << c.version;
  }
  // A null table is unusable, and adding through it gives -108.
  EXPECT_FALSE(ResourceProcsAvailable(nullptr));
  EXPECT_EQ(AddHostResource(nullptr, type, kResource), -108);
}

}  // namespace
