// The descriptor helpers against the test host's own descriptor and handle procedures, the
// ones every plug-in run meets.
#include "shell/descriptor_helpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "host/host.h"

namespace {

using kxhost::Descriptor;
using kxhost::DescriptorObject;
using kxhost::DescriptorOp;
using kxhost::HandleOp;

// Four-character keys for the descriptor entries in these tests; "CNT " is padded with a space to
// make four characters, and kTYPE is only the object type handed to putObject.
constexpr uint32_t kAMNT = HostFourCC("AMNT"), kRADS = HostFourCC("RADS"),
                   kCNT = HostFourCC("CNT "), kOBJC = HostFourCC("OBJC"),
                   kTYPE = HostFourCC("Typ ");

// A non-null procedure of the right shape, used to fill table slots and to stand in as a present
// callback; none of these tests expects it to run.
void Unused() {}

// The procedure slots of a table as an array, to knock out one at a time.
template <typename Table>
DescriptorUnusedProc* Slots(Table& t) {
  // Treats the table from 8 bytes in as back-to-back procedure pointers, so index i is the table's
  // procedure i + 1, which is how the failure messages below count them.
  return reinterpret_cast<DescriptorUnusedProc*>(reinterpret_cast<char*>(&t) + 8);
}

// The host's tables are copied, so that a case may break a copy without touching the host.
class DescriptorHelpers : public ::testing::Test {
 protected:
  // Points the parameters at the fixture's own copies, so every helper under test sees the copies
  // and a case may null or renumber them freely.
  DescriptorHelpers() {
    params_.readProcs = &read_;
    params_.writeProcs = &write_;
    params_.recordInfo = 7;
  }
  // Each case must finish with no violation recorded by either side of the host, on top of its own
  // expectations.
  void TearDown() override {
    EXPECT_TRUE(host_.handles.Violations().empty());
    EXPECT_TRUE(host_.descriptors.Violations().empty());
  }
  bool Disposed(HostHandle h) const { return host_.handles.IsDisposed(h); }

  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  // Members are built in declaration order, so host_ exists before these copies are taken from it;
  // declaring host_ after them would read a host not yet built.
  DescriptorReadProcs read_ = *host_.descriptors.ReadProcs();
  DescriptorWriteProcs write_ = *host_.descriptors.WriteProcs();
  HostDescriptorParams params_ = host_.descriptors.NewParams();
  const HostHandleProcs* handleProcs_ = host_.handles.Procs();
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
  // Each row changes one field of an otherwise passing setup, and the check must fail; newer must
  // come back true only for rows that raise a version, never for a negative version or a bad
  // count.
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
    // Saved and restored so that the next row again starts from the passing setup.
    const int16_t saved = *c.field;
    *c.field = c.value;
    // Reset before each call so that a true left over from an earlier row cannot satisfy a row
    // expecting false.
    bool newer = false;
    EXPECT_FALSE(DescriptorProcsAvailable(&params_, &newer)) << c.what;
    EXPECT_EQ(newer, c.newer) << c.what;
    *c.field = saved;
  }
  bool newer = false;
  // Counts above the 18 read and 16 write procedures the check needs still pass, and newer stays
  // false.
  read_.count = 40;
  write_.count = 40;
  EXPECT_TRUE(DescriptorProcsAvailable(&params_, &newer));
  EXPECT_FALSE(newer);

  // A missing read or write table fails the check on its own.
  params_.readProcs = nullptr;
  EXPECT_FALSE(DescriptorProcsAvailable(&params_));
  params_.readProcs = &read_;
  params_.writeProcs = nullptr;
  EXPECT_FALSE(DescriptorProcsAvailable(&params_));
}

TEST_F(DescriptorHelpers, ProcsAvailableFailsOnAnyMissingProcedure) {
  // Each of the 18 read and then 16 write procedure slots is nulled in turn and restored; a single
  // gap anywhere must fail the check.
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
  // Passing again here shows that every slot was put back.
  EXPECT_TRUE(DescriptorProcsAvailable(&params_));
}

TEST_F(DescriptorHelpers, OnlyPlayInfoOneShowsTheDialog) {
  // Play info 1 is the only value that shows the dialog; 0, 2, 3 and -1 do not.
  for (int16_t play : {-1, 0, 1, 2, 3}) {
    params_.playInfo = play;
    EXPECT_EQ(PlayInfoShowsDialog(&params_), play == 1) << play;
  }
}

TEST_F(DescriptorHelpers, ReaderCloseDisposesTheDescriptorEvenOnError) {
  struct Case {
    std::vector<uint32_t> keys;  // the key array, with its 0
    std::optional<int16_t> injected;
    int16_t expected;
  };
  // The descriptor always holds AMNT. Row one asks for AMNT only and closes with 0. Row two also
  // asks for RADS, which is absent, and the missing-key result is passed back. Row three injects
  // -1 into the close, and that -1 is passed back unchanged.
  const Case cases[] = {
      {{kAMNT, 0}, std::nullopt, 0},
      {{kAMNT, kRADS, 0}, std::nullopt, kResultKeyMissing},
      {{kAMNT, 0}, int16_t(-1), -1},
  };
  for (const Case& c : cases) {
    HostHandle d = host_.descriptors.NewDescriptor({{kAMNT, 1.0}});
    params_.descriptor = d;
    DescriptorReadToken t = read_.open(d, c.keys.data());
    ASSERT_NE(t, nullptr);
    uint32_t key, type;
    int32_t flags;
    // Draining the reader first means every present key has been met before the close.
    while (read_.getKey(t, &key, &type, &flags)) {
    }
    host_.descriptors.faults.readCloseResult = c.injected;
    // Cleared so that the Dispose count covers only the close.
    host_.handles.ClearLog();
    EXPECT_EQ(CloseDescriptorReader(&params_, handleProcs_, t), c.expected);
    // Whatever the close reports, the helper disposes of the held descriptor exactly once, nulls
    // the parameters' descriptor and clears the caller's token through its reference.
    EXPECT_TRUE(Disposed(d)) << c.expected;
    EXPECT_EQ(host_.handles.CountCalls(HandleOp::Dispose), 1u);
    EXPECT_EQ(params_.descriptor, nullptr);
    EXPECT_EQ(t, nullptr);
  }
  // Three closes for three rows: the read close is called even when it goes on to report an error.
  EXPECT_EQ(host_.descriptors.CountCalls(DescriptorOp::ReadClose), 3u);

  // A reader whose descriptor the parameters no longer hold: nothing to dispose of.
  host_.descriptors.faults.readCloseResult.reset();
  // After the loop params_.descriptor is null, so this reader belongs to a descriptor the
  // parameters do not hold; the close returns 0 and leaves d alive.
  const uint32_t keys[] = {0};
  HostHandle d = host_.descriptors.NewDescriptor({});
  DescriptorReadToken t = read_.open(d, keys);
  host_.handles.ClearLog();
  EXPECT_EQ(CloseDescriptorReader(&params_, handleProcs_, t), 0);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::Dispose), 0u);
  EXPECT_FALSE(Disposed(d));
}

TEST_F(DescriptorHelpers, WriterCloseReplacesTheDescriptor) {
  // In both rows the old descriptor is disposed of, recordInfo goes to 0, the token is cleared and
  // 0 comes back; the rows differ only in whether a new descriptor lands in the parameters.
  for (bool hostGivesOne : {true, false}) {
    HostHandle old = host_.descriptors.NewDescriptor({});
    params_.descriptor = old;
    params_.recordInfo = 5;
    DescriptorWriteToken t = write_.open();
    ASSERT_NE(t, nullptr);
    write_.putInteger(t, kCNT, 4);
    if (!hostGivesOne) host_.handles.FailNewAt(1);  // the close finds no memory for it
    EXPECT_EQ(CloseDescriptorWriter(&params_, handleProcs_, t), 0) << "the close's error is not passed on";
    EXPECT_TRUE(Disposed(old));
    if (hostGivesOne) {
      ASSERT_NE(params_.descriptor, nullptr);
      // The new descriptor holds exactly what was put: one integer 4 under CNT.
      EXPECT_EQ(host_.descriptors.Contents(params_.descriptor), (Descriptor{{kCNT, int32_t(4)}}));
    } else {
      EXPECT_EQ(params_.descriptor, nullptr);
    }
    EXPECT_EQ(params_.recordInfo, 0);
    EXPECT_EQ(t, nullptr);
  }

  // With no descriptor held there is nothing to dispose of, but the new descriptor is still
  // stored.
  params_.descriptor = nullptr;
  DescriptorWriteToken t = write_.open();
  host_.handles.ClearLog();
  CloseDescriptorWriter(&params_, handleProcs_, t);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::Dispose), 0u);
  EXPECT_NE(params_.descriptor, nullptr);
}

TEST_F(DescriptorHelpers, PutObjectDisposesOnlyOnSuccess) {
  // A three-byte handle holding "abc"; made keeps the handle's value because the helper may null
  // object through its reference.
  HostHandle object = host_.handles.New(3);
  std::memcpy(*object, "abc", 3);
  const HostHandle made = object;
  DescriptorWriteToken t = write_.open();

  // An injected put failure comes back as -1 and leaves ownership with the caller. After the fault
  // is reset, the same call returns 0, disposes of the handle and nulls the caller's copy.
  host_.descriptors.faults.putObjectResult = -1;
  EXPECT_EQ(PutObjectAndDispose(&params_, handleProcs_, t, kOBJC, kTYPE, object), -1);
  EXPECT_EQ(object, made) << "on an error the caller keeps the object";
  EXPECT_FALSE(Disposed(made));

  host_.descriptors.faults.putObjectResult.reset();
  EXPECT_EQ(PutObjectAndDispose(&params_, handleProcs_, t, kOBJC, kTYPE, object), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_TRUE(Disposed(made));

  CloseDescriptorWriter(&params_, handleProcs_, t);
  const Descriptor written{{kOBJC, DescriptorObject{kTYPE, {'a', 'b', 'c'}}}};
  EXPECT_EQ(host_.descriptors.Contents(params_.descriptor), written)
      << "the host copied the object before it was disposed of";
}

TEST(ProcTables, VersionCountAndProcedures) {
  struct Case {
    int16_t version, count;
    bool first, second, third;
    bool available2, available3, newer;
  };
  // Each row gives a table version and count, says which of three procedures are present, then
  // gives the expected results. Version 1 is the only one accepted here: 0 and -1 fail, and 2
  // fails with newer set. The count must reach the table's size, so 2 passes the two-slot table
  // but not the three-slot one, while 1 and -3 fail both. A null second procedure fails both
  // tables; a null third fails only the three-slot table, which is the only one that has it.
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
    // Unused fills a present slot and nullptr marks an absent one.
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
  // Presence depends only on whether the pointer is non-null.
  EXPECT_TRUE(CallbackPresent(Unused));
  EXPECT_FALSE(CallbackPresent(static_cast<ColourServicesProc>(nullptr)));
}

}  // namespace

// ---- Settings through the descriptor, walked from a key table ------------------------------

namespace {

// The settings block the key table writes into; queryDialog at offset 0 is handed to the loader as
// the byte that receives the play-info result.
struct Settings {
  uint8_t queryDialog;
  uint8_t pad[3];
  int32_t count;
  double amount;
  double radius;
  uint8_t on;
};

constexpr uint32_t kON = HostFourCC("ON  "), kXTRA = HostFourCC("XTRA");

// Each row gives a key, its descriptor type, the field's offset in Settings and the default that
// WriteScriptingDefaults stores there: count 3, amount 50, radius 2, on 0. When no order is given,
// this row order is also the key array handed to read open.
const ScriptingKey kSettingsKeys[] = {
    {kCNT, kDescTypeInteger, offsetof(Settings, count), 3.0},
    {kAMNT, kDescTypeFloat, offsetof(Settings, amount), 50.0},
    {kRADS, kDescTypeFloat, offsetof(Settings, radius), 2.0},
    {kON, kDescTypeBoolean, offsetof(Settings, on), 0.0},
};

class ScriptedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Defaults go in first; queryDialog is then set to 7 so a test can tell whether the loader
    // wrote it.
    WriteScriptingDefaults(&settings_, kSettingsKeys);
    settings_.queryDialog = 7;
    // The loader reaches the descriptor parameters and the handle procedures only through the
    // filter record hung off the globals, and it reports errors through result_.
    record_.descriptorParameters = &params_;
    record_.handleProcs = host_.handles.Procs();
    g_.result = &result_;
    g_.filterRecord = &record_;
  }
  void TearDown() override {
    EXPECT_TRUE(host_.handles.Violations().empty());
    EXPECT_TRUE(host_.descriptors.Violations().empty());
  }
  int16_t Load(std::span<const uint32_t> order = {}, ScriptedFloats floats = ScriptedFloats::AsGiven) {
    // An empty order means the table's own order, and floats are stored as given unless the caller
    // asks otherwise.
    return LoadScriptedKeys(&g_, settingsHandle_, offsetof(Settings, queryDialog), kSettingsKeys,
                            order, floats);
  }
  // Stores the new descriptor in the parameters, where the loader and the storer look for it, and
  // returns it so a test can later check whether it was disposed of.
  HostHandle Give(const Descriptor& d) { return params_.descriptor = host_.descriptors.NewDescriptor(d); }
  // The keys whose getter the plug-in called, in order.
  std::vector<uint32_t> KeysGot() const {
    std::vector<uint32_t> keys;
    // Only the integer, float and boolean getters count; opens and key walks are left out.
    for (const kxhost::DescriptorCall& c : host_.descriptors.Log()) {
      if (c.op == DescriptorOp::GetInteger || c.op == DescriptorOp::GetFloat ||
          c.op == DescriptorOp::GetBoolean)
        keys.push_back(c.key);
    }
    return keys;
  }
  size_t Calls(DescriptorOp op) const { return host_.descriptors.CountCalls(op); }
  bool Live(HostHandle h) const { return !host_.handles.IsDisposed(h); }

  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HostDescriptorParams params_ = host_.descriptors.NewParams();
  kxhost::DescriptorHost::Faults& faults_ = host_.descriptors.faults;
  Settings settings_{};
  // The settings as a parameters handle: the address of their master pointer.
  void* settingsPointer_ = &settings_;
  // The loader writes through this handle straight into settings_, so both must stay alive
  // together.
  HostHandle settingsHandle_ = &settingsPointer_;
  HostFilterRecord record_{};
  PluginGlobals g_{};
  int16_t result_ = 0;
};

TEST_F(ScriptedKeys, ReadsTheKeysPresentSkipsOthersAndConsumesTheDescriptor) {
  HostHandle d = Give({{kRADS, 25.0}, {kXTRA, int32_t(99)}, {kON, true}});
  params_.playInfo = 1;
  // CNT and AMNT were asked for but are absent, so the close reports the missing-key result and
  // Load returns it. Those two fields keep their defaults, and XTRA, which is not in the table,
  // gets no getter call.
  EXPECT_EQ(Load(), kResultKeyMissing);
  EXPECT_EQ(result_, 0) << "-1715 is not an error";
  EXPECT_EQ(settings_.radius, 25.0);
  EXPECT_EQ(settings_.on, 1);
  EXPECT_EQ(settings_.count, 3);
  EXPECT_EQ(settings_.amount, 50.0);
  EXPECT_EQ(settings_.queryDialog, 1);
  EXPECT_EQ(host_.descriptors.LastKeyArray(), (std::vector<uint32_t>{kCNT, kAMNT, kRADS, kON}));
  EXPECT_EQ(KeysGot(), (std::vector<uint32_t>{kRADS, kON}));
  EXPECT_FALSE(Live(d));
  EXPECT_EQ(params_.descriptor, nullptr);
}

TEST_F(ScriptedKeys, FloatsAsGivenOrRoundedToSingle) {
  for (ScriptedFloats floats : {ScriptedFloats::AsGiven, ScriptedFloats::RoundedToSingle}) {
    // Neither 0.1 nor 33.3 is exact in binary. Rounded to single and widened back, they become
    // 0.100000001490116119384765625 and 33.299999237060546875, and only the rounding mode may
    // produce those values.
    Give({{kAMNT, 0.1}, {kRADS, 33.3}});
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
  // An integer entry under a float key: a strict host's getFloat fails and writes nothing;
  // a host whose getters all fail writes nothing either.
  for (bool strict : {true, false}) {
    faults_.strictTypes = strict;
    faults_.getterError = strict ? 0 : -1;
    for (ScriptedFloats floats : {ScriptedFloats::AsGiven, ScriptedFloats::RoundedToSingle}) {
      // Reset before each pass, so a write from either host or either float mode would show as a
      // change from 50.
      settings_.amount = 50.0;
      Give({{kAMNT, int32_t(5)}});
      Load({}, floats);
      EXPECT_EQ(settings_.amount, 50.0) << strict;
    }
  }
}

TEST_F(ScriptedKeys, ReadOrderAndCloseErrors) {
  // A given order replaces the table order in the key array passed to read open.
  const uint32_t order[] = {kON, kRADS, kAMNT, kCNT};
  Give({});
  // An injected -1 from the close becomes Load's return value.
  faults_.readCloseResult = -1;
  EXPECT_EQ(Load(order), -1);
  EXPECT_EQ(result_, -1) << "a close error other than -1715 reaches the result word";
  EXPECT_EQ(host_.descriptors.LastKeyArray(), std::vector<uint32_t>(std::begin(order), std::end(order)));
}

TEST_F(ScriptedKeys, NoUsableProceduresOrNoReaderLeaveTheSettings) {
  // Version 1 parameters are not usable, so Load returns 0 without opening a reader and
  // queryDialog keeps its 7; a record with no parameters at all also returns 0.
  HostHandle d = Give({{kAMNT, 1.0}});
  params_.playInfo = 1;
  params_.version = 1;
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(settings_.queryDialog, 7) << "unusable procedures keep the dialog state";
  EXPECT_EQ(Calls(DescriptorOp::ReadOpen), 0u);
  record_.descriptorParameters = nullptr;
  EXPECT_EQ(Load(), 0);
  record_.descriptorParameters = &params_;

  // Back at version 0 but with read open failing: one open is tried and no close follows. The
  // settings keep their defaults, the descriptor stays live and result_ stays 0.
  params_.version = 0;
  faults_.readOpenFails = true;
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(Calls(DescriptorOp::ReadOpen), 1u);
  EXPECT_EQ(settings_.amount, 50.0);
  EXPECT_EQ(settings_.queryDialog, 1) << "the play-info test is taken without a reader";
  EXPECT_TRUE(Live(d)) << "nothing opened, nothing disposed of";
  EXPECT_EQ(Calls(DescriptorOp::ReadClose), 0u);
  EXPECT_EQ(result_, 0);
}

TEST_F(ScriptedKeys, StoreWritesEveryKeyInTableOrder) {
  // The storer writes every table key in table order, including radius, which still holds its
  // default 2.0. It also disposes of the old descriptor and sets recordInfo to 0.
  HostHandle old = Give({});
  params_.recordInfo = 3;
  settings_.count = -4;
  settings_.amount = 0.25;
  settings_.on = 1;
  EXPECT_EQ(StoreScriptedKeys(&g_, settingsHandle_, kSettingsKeys), 0);
  EXPECT_FALSE(Live(old));
  ASSERT_NE(params_.descriptor, nullptr);
  EXPECT_EQ(params_.recordInfo, 0);
  const Descriptor expected{{kCNT, int32_t(-4)}, {kAMNT, 0.25}, {kRADS, 2.0}, {kON, true}};
  EXPECT_EQ(host_.descriptors.Contents(params_.descriptor), expected);

  // A writer that cannot be opened leaves the descriptor the host has.
  HostHandle kept = params_.descriptor;
  // With write open failing, the storer still returns 0 and leaves the held descriptor in place
  // and live.
  faults_.writeOpenFails = true;
  EXPECT_EQ(StoreScriptedKeys(&g_, settingsHandle_, kSettingsKeys), 0);
  EXPECT_EQ(params_.descriptor, kept);
  EXPECT_TRUE(Live(kept));
}

}  // namespace
