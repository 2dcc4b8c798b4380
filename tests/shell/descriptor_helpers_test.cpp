#include "shell/descriptor_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/descriptor_host_fake.h"

namespace {

// What the fake host's procedures saw.
struct HostLog {
  std::vector<HostHandle> disposed;
  int16_t readCloseResult = 0;
  HostHandle writeCloseHandle = nullptr;
  int16_t putObjectResult = 0;
  int readCloses = 0, writeCloses = 0;
};
HostLog* gLog = nullptr;

void Unused() {}
HostHandle NewHandle(int32_t) { return nullptr; }
void Dispose(HostHandle h) { gLog->disposed.push_back(h); }
int32_t GetSize(HostHandle) { return 0; }
int16_t SetSize(HostHandle, int32_t) { return 0; }
void* Lock(HostHandle h, uint8_t) { return *h; }
void Unlock(HostHandle) {}

DescriptorReadToken ReadOpen(HostHandle, const uint32_t*) { return nullptr; }
int16_t ReadClose(DescriptorReadToken) {
  ++gLog->readCloses;
  return gLog->readCloseResult;
}
uint8_t GetKey(DescriptorReadToken, uint32_t*, uint32_t*, int32_t*) { return 0; }
int16_t GetInteger(DescriptorReadToken, int32_t*) { return 0; }
int16_t GetFloat(DescriptorReadToken, double*) { return 0; }
int16_t GetBoolean(DescriptorReadToken, uint8_t*) { return 0; }

DescriptorWriteToken WriteOpen() { return nullptr; }
int16_t WriteClose(DescriptorWriteToken, HostHandle* h) {
  ++gLog->writeCloses;
  *h = gLog->writeCloseHandle;
  return -1;  // ignored by the helper
}
int16_t PutInteger(DescriptorWriteToken, uint32_t, int32_t) { return 0; }
int16_t PutFloat(DescriptorWriteToken, uint32_t, const double*) { return 0; }
int16_t PutBoolean(DescriptorWriteToken, uint32_t, uint8_t) { return 0; }
int16_t PutObject(DescriptorWriteToken, uint32_t, uint32_t, HostHandle) {
  return gLog->putObjectResult;
}

// The procedure slots of a table as an array, to knock out one at a time.
template <typename Table>
DescriptorUnusedProc* Slots(Table& t) {
  return reinterpret_cast<DescriptorUnusedProc*>(reinterpret_cast<char*>(&t) + 8);
}

template <typename Table>
void FillWithStubs(Table& t, int16_t count) {
  t = {};
  t.count = count;
  for (int i = 0; i < count; ++i) Slots(t)[i] = Unused;
}

class DescriptorHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &log_;
    handleProcs_ = {1, 8, NewHandle, Dispose, GetSize, SetSize, Lock, Unlock, nullptr, nullptr};
    FillWithStubs(read_, 18);
    read_.open = ReadOpen;
    read_.close = ReadClose;
    read_.getKey = GetKey;
    read_.getInteger = GetInteger;
    read_.getFloat = GetFloat;
    read_.getBoolean = GetBoolean;
    FillWithStubs(write_, 16);
    write_.open = WriteOpen;
    write_.close = WriteClose;
    write_.putInteger = PutInteger;
    write_.putFloat = PutFloat;
    write_.putBoolean = PutBoolean;
    write_.putObject = PutObject;
    params_ = {0, 0, 7, descriptorHandle_, &write_, &read_};
  }
  void TearDown() override { gLog = nullptr; }

  HostLog log_;
  HostHandleProcs handleProcs_{};
  DescriptorReadProcs read_{};
  DescriptorWriteProcs write_{};
  void* descriptorData_ = nullptr;
  HostHandle descriptorHandle_ = &descriptorData_;
  HostDescriptorParams params_{};
};

TEST_F(DescriptorHelpers, ProcsAvailableOnlyForSupportedCompleteTables) {
  EXPECT_TRUE(DescriptorProcsAvailable(&params_));
  EXPECT_FALSE(DescriptorProcsAvailable(nullptr));

  struct Case {
    const char* what;
    int16_t* field;
    int16_t value;
    bool newer;  // whether the newer flag is set
  };
  const Case cases[] = {
      {"params version 1", &params_.version, 1, true},
      {"params version -1", &params_.version, -1, false},
      {"read version 1", &read_.version, 1, true},
      {"read version -1", &read_.version, -1, false},
      {"write version 2", &write_.version, 2, true},
      {"read count 17", &read_.count, 17, false},
      {"read count -1", &read_.count, -1, false},
      {"read count -32768", &read_.count, -32768, false},
      {"write count 15", &write_.count, 15, false},
      {"write count -16", &write_.count, -16, false},
  };
  for (const Case& c : cases) {
    const int16_t saved = *c.field;
    *c.field = c.value;
    bool newer = false;
    EXPECT_FALSE(DescriptorProcsAvailable(&params_, &newer)) << c.what;
    EXPECT_EQ(newer, c.newer) << c.what;
    *c.field = saved;
  }
  bool newer = false;
  read_.count = 40;
  write_.count = 40;
  EXPECT_TRUE(DescriptorProcsAvailable(&params_, &newer));
  EXPECT_FALSE(newer);

  params_.readProcs = nullptr;
  EXPECT_FALSE(DescriptorProcsAvailable(&params_));
  params_.readProcs = &read_;
  params_.writeProcs = nullptr;
  EXPECT_FALSE(DescriptorProcsAvailable(&params_));
}

TEST_F(DescriptorHelpers, ProcsAvailableFailsOnAnyMissingProcedure) {
  for (int i = 0; i < 18; ++i) {
    DescriptorUnusedProc saved = Slots(read_)[i];
    Slots(read_)[i] = nullptr;
    EXPECT_FALSE(DescriptorProcsAvailable(&params_)) << "read position " << i + 1;
    Slots(read_)[i] = saved;
  }
  for (int i = 0; i < 16; ++i) {
    DescriptorUnusedProc saved = Slots(write_)[i];
    Slots(write_)[i] = nullptr;
    EXPECT_FALSE(DescriptorProcsAvailable(&params_)) << "write position " << i + 1;
    Slots(write_)[i] = saved;
  }
  EXPECT_TRUE(DescriptorProcsAvailable(&params_));
}

TEST_F(DescriptorHelpers, OnlyPlayInfoOneShowsTheDialog) {
  for (int16_t play : {-1, 0, 1, 2, 3}) {
    params_.playInfo = play;
    EXPECT_EQ(PlayInfoShowsDialog(&params_), play == 1) << play;
  }
}

TEST_F(DescriptorHelpers, ReaderCloseDisposesTheDescriptorEvenOnError) {
  for (int16_t closeResult : {int16_t(0), int16_t(-1715), int16_t(-1)}) {
    log_ = {};
    log_.readCloseResult = closeResult;
    params_.descriptor = descriptorHandle_;
    int token = 0;
    DescriptorReadToken t = &token;
    EXPECT_EQ(CloseDescriptorReader(&params_, &handleProcs_, t), closeResult);
    EXPECT_EQ(log_.readCloses, 1);
    EXPECT_EQ(log_.disposed, std::vector<HostHandle>{descriptorHandle_});
    EXPECT_EQ(params_.descriptor, nullptr);
    EXPECT_EQ(t, nullptr);
  }
  log_ = {};
  DescriptorReadToken t = nullptr;
  EXPECT_EQ(CloseDescriptorReader(&params_, &handleProcs_, t), 0);
  EXPECT_TRUE(log_.disposed.empty()) << "no descriptor, nothing to dispose of";
}

TEST_F(DescriptorHelpers, WriterCloseReplacesTheDescriptor) {
  void* newData = nullptr;
  for (HostHandle fresh : {HostHandle(&newData), HostHandle(nullptr)}) {
    log_ = {};
    log_.writeCloseHandle = fresh;
    params_.descriptor = descriptorHandle_;
    params_.recordInfo = 5;
    int token = 0;
    DescriptorWriteToken t = &token;
    EXPECT_EQ(CloseDescriptorWriter(&params_, &handleProcs_, t), 0);
    EXPECT_EQ(log_.disposed, std::vector<HostHandle>{descriptorHandle_});
    EXPECT_EQ(log_.writeCloses, 1);
    EXPECT_EQ(params_.descriptor, fresh);
    EXPECT_EQ(params_.recordInfo, 0);
    EXPECT_EQ(t, nullptr);
  }
  log_ = {};
  params_.descriptor = nullptr;
  DescriptorWriteToken t = nullptr;
  CloseDescriptorWriter(&params_, &handleProcs_, t);
  EXPECT_TRUE(log_.disposed.empty());
}

TEST_F(DescriptorHelpers, PutObjectDisposesOnlyOnSuccess) {
  void* objectData = nullptr;
  HostHandle object = &objectData;
  log_.putObjectResult = -1;
  EXPECT_EQ(PutObjectAndDispose(&params_, &handleProcs_, nullptr, HostFourCC("OBJC"), 0, object), -1);
  EXPECT_EQ(object, HostHandle(&objectData));
  EXPECT_TRUE(log_.disposed.empty());

  log_.putObjectResult = 0;
  EXPECT_EQ(PutObjectAndDispose(&params_, &handleProcs_, nullptr, HostFourCC("OBJC"), 0, object), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(log_.disposed, std::vector<HostHandle>{HostHandle(&objectData)});
}

TEST(ProcTables, VersionCountAndProcedures) {
  struct Case {
    int16_t version, count;
    bool first, second, third;
    bool available2, available3, newer;
  };
  const Case cases[] = {
      {1, 2, true, true, false, true, false, false},
      {1, 3, true, true, true, true, true, false},
      {1, 1, true, true, true, false, false, false},
      {1, -3, true, true, true, false, false, false},
      {1, 3, true, false, true, false, false, false},
      {1, 3, true, true, false, true, false, false},
      {0, 3, true, true, true, false, false, false},
      {-1, 3, true, true, true, false, false, false},
      {2, 3, true, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    DescriptorUnusedProc p1 = c.first ? Unused : nullptr, p2 = c.second ? Unused : nullptr,
                         p3 = c.third ? Unused : nullptr;
    const HostProcTable<2> two{c.version, c.count, {p1, p2}};
    const HostProcTable<3> three{c.version, c.count, {p1, p2, p3}};
    bool newer2 = false, newer3 = false;
    EXPECT_EQ(ProcTable2Available(&two, &newer2), c.available2) << c.version << " " << c.count;
    EXPECT_EQ(ProcTable3Available(&three, &newer3), c.available3) << c.version << " " << c.count;
    EXPECT_EQ(newer2, c.newer);
    EXPECT_EQ(newer3, c.newer);
  }
  EXPECT_FALSE(ProcTable2Available(nullptr));
  EXPECT_FALSE(ProcTable3Available(nullptr));
}

TEST(Callbacks, PresentWhenNotNull) {
  EXPECT_TRUE(CallbackPresent(Unused));
  EXPECT_FALSE(CallbackPresent(static_cast<ColourServicesProc>(nullptr)));
}

}  // namespace

// ---- Settings through the descriptor, walked from a key table ------------------------------


namespace {

struct Settings {
  uint8_t queryDialog;
  uint8_t pad[3];
  int32_t count;
  double amount;
  double radius;
  uint8_t on;
};

const ScriptingKey kSettingsKeys[] = {
    {HostFourCC("CNT "), kDescTypeInteger, offsetof(Settings, count), 3.0},
    {HostFourCC("AMNT"), kDescTypeFloat, offsetof(Settings, amount), 50.0},
    {HostFourCC("RADS"), kDescTypeFloat, offsetof(Settings, radius), 2.0},
    {HostFourCC("ON  "), kDescTypeBoolean, offsetof(Settings, on), 0.0},
};

class ScriptedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteScriptingDefaults(&settings_, kSettingsKeys);
    settings_.queryDialog = 7;
    record_.descriptorParameters = &host_.params;
    record_.handleProcs = &host_.handleProcs;
    g_.result = &result_;
    g_.filterRecord = &record_;
  }
  int16_t Load(std::span<const uint32_t> order = {}, ScriptedFloats floats = ScriptedFloats::AsGiven) {
    return LoadScriptedKeys(&g_, &settings_.queryDialog, &settings_, kSettingsKeys, order, floats);
  }

  FakeDescriptorHost host_;
  Settings settings_{};
  HostFilterRecord record_{};
  PluginGlobals g_{};
  int16_t result_ = 0;
};

TEST_F(ScriptedKeys, ReadsTheKeysPresentSkipsOthersAndConsumesTheDescriptor) {
  HostHandle d = host_.MakeDescriptor({FakeDescriptorHost::Float("RADS", 25.0),
                                       FakeDescriptorHost::Integer("XTRA", 99),
                                       FakeDescriptorHost::Boolean("ON  ", 1)});
  host_.params.descriptor = d;
  host_.params.playInfo = 1;
  EXPECT_EQ(Load(), kResultKeyMissing);
  EXPECT_EQ(result_, 0) << "-1715 is not an error";
  EXPECT_EQ(settings_.radius, 25.0);
  EXPECT_EQ(settings_.on, 1);
  EXPECT_EQ(settings_.count, 3);
  EXPECT_EQ(settings_.amount, 50.0);
  EXPECT_EQ(settings_.queryDialog, 1);
  EXPECT_EQ(host_.keyList, (std::vector<uint32_t>{HostFourCC("CNT "), HostFourCC("AMNT"),
                                                   HostFourCC("RADS"), HostFourCC("ON  ")}));
  EXPECT_EQ(host_.keysGot, (std::vector<uint32_t>{HostFourCC("RADS"), HostFourCC("ON  ")}));
  EXPECT_FALSE(host_.Live(d));
  EXPECT_EQ(host_.params.descriptor, nullptr);
  EXPECT_EQ(host_.unexpectedCalls, 0);
}

TEST_F(ScriptedKeys, FloatsAsGivenOrRoundedToSingle) {
  for (ScriptedFloats floats : {ScriptedFloats::AsGiven, ScriptedFloats::RoundedToSingle}) {
    host_.params.descriptor = host_.MakeDescriptor({FakeDescriptorHost::Float("AMNT", 0.1),
                                                    FakeDescriptorHost::Float("RADS", 33.3)});
    Load({}, floats);
    if (floats == ScriptedFloats::AsGiven) {
      EXPECT_EQ(settings_.amount, 0.1);
      EXPECT_EQ(settings_.radius, 33.3);
    } else {
      EXPECT_EQ(settings_.amount, 0.100000001490116119384765625);
      EXPECT_EQ(settings_.radius, 33.299999237060546875);
    }
  }
}

TEST_F(ScriptedKeys, AFailedFloatGetterLeavesTheField) {
  for (ScriptedFloats floats : {ScriptedFloats::AsGiven, ScriptedFloats::RoundedToSingle}) {
    settings_.amount = 50.0;
    // An integer entry under a float key: the fake's getFloat fails and writes nothing.
    host_.params.descriptor = host_.MakeDescriptor({FakeDescriptorHost::Integer("AMNT", 5)});
    Load({}, floats);
    EXPECT_EQ(settings_.amount, 50.0);
  }
}

TEST_F(ScriptedKeys, ReadOrderAndCloseErrors) {
  const uint32_t order[] = {HostFourCC("ON  "), HostFourCC("RADS"), HostFourCC("AMNT"), HostFourCC("CNT ")};
  host_.params.descriptor = host_.MakeDescriptor({});
  host_.closeOverride = -1;
  EXPECT_EQ(Load(order), -1);
  EXPECT_EQ(result_, -1) << "a close error other than -1715 reaches the result word";
  EXPECT_EQ(host_.keyList, std::vector<uint32_t>(std::begin(order), std::end(order)));
}

TEST_F(ScriptedKeys, NoUsableProceduresOrNoReaderLeaveTheSettings) {
  HostHandle d = host_.MakeDescriptor({FakeDescriptorHost::Float("AMNT", 1.0)});
  host_.params.descriptor = d;
  host_.params.playInfo = 1;
  host_.params.version = 1;
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(settings_.queryDialog, 7) << "unusable procedures keep the dialog state";
  EXPECT_EQ(host_.readOpens, 0);
  record_.descriptorParameters = nullptr;
  EXPECT_EQ(Load(), 0);
  record_.descriptorParameters = &host_.params;

  host_.params.version = 0;
  host_.failReadOpen = true;
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(settings_.amount, 50.0);
  EXPECT_EQ(settings_.queryDialog, 1) << "the play-info test is taken without a reader";
  EXPECT_TRUE(host_.Live(d)) << "nothing opened, nothing disposed of";
  EXPECT_EQ(host_.readCloses, 0);
  EXPECT_EQ(result_, 0);
}

TEST_F(ScriptedKeys, StoreWritesEveryKeyInTableOrder) {
  HostHandle old = host_.MakeDescriptor({});
  host_.params.descriptor = old;
  host_.params.recordInfo = 3;
  settings_.count = -4;
  settings_.amount = 0.25;
  settings_.on = 1;
  EXPECT_EQ(StoreScriptedKeys(&g_, &settings_, kSettingsKeys), 0);
  EXPECT_FALSE(host_.Live(old));
  ASSERT_NE(host_.params.descriptor, nullptr);
  EXPECT_EQ(host_.params.recordInfo, 0);
  const auto& e = host_.Entries(host_.params.descriptor);
  ASSERT_EQ(e.size(), 4u);
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].key, kSettingsKeys[i].key);
    EXPECT_EQ(e[i].type, kSettingsKeys[i].type);
  }
  EXPECT_EQ(e[0].i, -4);
  EXPECT_EQ(e[1].f, 0.25);
  EXPECT_EQ(e[2].f, 2.0);
  EXPECT_EQ(e[3].b, 1);

  // A writer that cannot be opened leaves the descriptor the host has.
  HostHandle kept = host_.params.descriptor;
  host_.failWriteOpen = true;
  EXPECT_EQ(StoreScriptedKeys(&g_, &settings_, kSettingsKeys), 0);
  EXPECT_EQ(host_.params.descriptor, kept);
  EXPECT_TRUE(host_.Live(kept));
}

}  // namespace
