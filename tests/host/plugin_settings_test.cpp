// The settings a plug-in takes as the host learns them (terminology, recorded descriptor) and
// the check of a user's KEY=VALUE against them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/plugin.h"
#include "host/plugin_scan.h"
#include "host/plugin_settings.h"
#include "host/terminology.h"

namespace kxhost {
namespace {

std::string PluginPath(const char* file) { return std::string(KX_PLUGIN_DIR) + "/" + file; }

// gtest's ASSERT macros compile only in functions returning void, so a failed scan is reported by
// EXPECT and the partly filled result is still returned.
PluginScan Scan(const char* file) {
  PluginScan scan;
  std::string error;
  EXPECT_TRUE(ScanPlugin(PluginPath(file), &scan, &error)) << error;
  return scan;
}

TEST(Terminology, ReadsTheDeclaredParametersOfBothPlugins) {
  Terminology t;
  std::string error;
  ASSERT_TRUE(ParseTerminology(Scan("Brelloc.8bf").terminology, &t, &error)) << error;
  EXPECT_EQ(t.suiteName, "Trellmark");
  EXPECT_EQ(t.eventName, "Brel 2.0");
  EXPECT_EQ(t.eventCode, HostFourCC("sdK1"));
  ASSERT_EQ(t.parameters.size(), 3u);
  const struct {
    const char* name;
    uint32_t key, type;
  } expected[] = {{"Horizontal", HostFourCC("Hrzn"), kDescTypeInteger},
                  {"Vertical", HostFourCC("Vrtc"), kDescTypeInteger},
                  {"Intensity", HostFourCC("Intn"), kDescTypeFloat}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.parameters[i].name, expected[i].name);
    EXPECT_EQ(t.parameters[i].key, expected[i].key);
    EXPECT_EQ(t.parameters[i].type, expected[i].type);
  }

  // t still holds Brelloc's three parameters here, so an empty list shows the parse replaces them
  // rather than appending.
  ASSERT_TRUE(ParseTerminology(Scan("Ombrivane.8bf").terminology, &t, &error)) << error;
  EXPECT_EQ(t.eventName, "ZJ Velmora");
  EXPECT_TRUE(t.parameters.empty());
}

TEST(Terminology, EveryCutShortCopyIsRefused) {
  const std::vector<uint8_t> whole = Scan("Brelloc.8bf").terminology;
  Terminology t;
  // Every prefix from empty up to six bytes short of the whole is refused, each with an error
  // naming the terminology; for Brelloc's 215 bytes that covers copies of 0 to 208 bytes.
  for (size_t n = 0; n < whole.size(); ++n) {
    // The three counts after the last parameter are not needed for the parameters.
    if (n >= whole.size() - 6) break;
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    std::string error;
    EXPECT_FALSE(ParseTerminology(cut, &t, &error)) << n << " bytes";
    EXPECT_NE(error.find("terminology"), std::string::npos) << n;
  }
}

// Keys of the three types, one declared by a terminology.
const std::vector<SettingKey> kKeys = {
    {HostFourCC("CHNL"), kDescTypeInteger, "", int32_t(1)},
    {HostFourCC("DRAM"), kDescTypeFloat, "Dark amount", 100.0},
    {HostFourCC("AUTO"), kDescTypeBoolean, "", false},
};

TEST(SettingKeys, NamedFromTheTerminologyInTheRecordedOrder) {
  const Descriptor recorded{{HostFourCC("DRAM"), 5.0}, {HostFourCC("CHNL"), int32_t(0)}};
  const std::vector<TerminologyParameter> declared = {
      {"Horizontal", HostFourCC("Hrzn"), kDescTypeInteger, "", 0},
      {"Channel mode", HostFourCC("CHNL"), kDescTypeInteger, "", 0}};
  // Keys follow the recorded order, DRAM first, and only recorded keys appear: Hrzn, declared but
  // not recorded, is left out, and DRAM, recorded but not declared, gets an empty name.
  const std::vector<SettingKey> keys = SettingKeys(recorded, declared);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, HostFourCC("DRAM"));
  EXPECT_EQ(keys[0].type, kDescTypeFloat);
  EXPECT_EQ(keys[0].name, "");
  EXPECT_EQ(keys[0].recorded, DescriptorValue(5.0));
  EXPECT_EQ(keys[1].name, "Channel mode");
  EXPECT_EQ(SettingKeysText(keys), "DRAM (float), CHNL (integer)");
}

TEST(SplitSetting, OnlyKeyEqualsValueWithAFourCharacterKey) {
  const struct {
    const char* text;
    bool ok;
    const char* key;
    const char* value;
  } cases[] = {
      {"DRAM=150.0", true, "DRAM", "150.0"}, {"CNT =3", false, "", ""},
      {"DRAM=", true, "DRAM", ""},          {"DRAM==1", true, "DRAM", "=1"},
      {"DARKAMOUNT=1.0", false, "", ""},    {"DRA=1", false, "", ""},
      {"DRAM", false, "", ""},              {"DR M=1", false, "", ""},
  };
  // A key is exactly the four characters before the first '=', none of them a space; everything
  // after that '=' is the value, which may be empty or hold further '=' signs.
  for (const auto& c : cases) {
    SettingText s;
    std::string error;
    EXPECT_EQ(SplitSetting(c.text, &s, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(s.key, c.key);
      EXPECT_EQ(s.value, c.value);
    } else {
      EXPECT_NE(error.find("four-character key"), std::string::npos) << error;
    }
  }
}

TEST(CheckSetting, EachValueMustFitItsKeysType) {
  const struct {
    const char* key;
    const char* value;
    std::optional<DescriptorValue> taken;  // nullopt: refused
    std::vector<const char*> message;      // parts of the refusal
  } cases[] = {
      {"DRAM", "150.5", 150.5, {}},
      {"DRAM", "150", 150.0, {}},  // an integer for a float key is that float
      {"DRAM", "-1e3", -1000.0, {}},
      {"DRAM", "4294967296", 4294967296.0, {}},
      {"DRAM", "true", std::nullopt, {"DRAM takes a float", "'true' is a boolean"}},
      {"DRAM", "much", std::nullopt, {"DRAM takes a float", "'much' is not a number"}},
      {"DRAM", "", std::nullopt, {"is not a number"}},
      {"DRAM", " 1", std::nullopt, {"is not a number"}},
      {"CHNL", "0", int32_t(0), {}},
      {"CHNL", "-7", int32_t(-7), {}},
      {"CHNL", "1.0", std::nullopt, {"CHNL takes an integer", "'1.0' is a float"}},
      {"CHNL", "true", std::nullopt, {"CHNL takes an integer", "'true' is a boolean"}},
      {"CHNL", "4294967296", std::nullopt, {"integer beyond 32 bits"}},
      {"CHNL", "0x10", std::nullopt, {"CHNL takes an integer", "is a float"}},
      {"AUTO", "true", true, {}},
      {"AUTO", "false", false, {}},
      {"AUTO", "1", std::nullopt, {"AUTO takes a boolean (true or false)", "'1' is an integer"}},
      {"DRAN", "300.0", std::nullopt,
       {"DRAN is not a key", "CHNL (integer), DRAM (float), AUTO (boolean)"}},
      {"dram", "1.0", std::nullopt, {"dram is not a key"}},
  };
  // An integer is taken for a float key, 4294967296 = 2^32 fits a float but not a 32-bit integer,
  // a decimal point makes a float, booleans are only 'true' and 'false', and keys match
  // case-sensitively. An unknown key lists every key with its type in kKeys order.
  for (const auto& c : cases) {
    DescriptorItem item;
    std::string error;
    const bool ok = CheckSetting({c.key, c.value}, kKeys, &item, &error);
    const std::string what = std::string(c.key) + "=" + c.value;
    // ASSERT, since reading item after a wrong outcome would compare stale values.
    ASSERT_EQ(ok, c.taken.has_value()) << what << ": " << error;
    if (ok) {
      EXPECT_EQ(CodeText(item.key), c.key);
      EXPECT_EQ(item.value, *c.taken) << what;
    }
    for (const char* part : c.message) EXPECT_NE(error.find(part), std::string::npos) << error;
  }

  DescriptorItem item;
  std::string error;
  ASSERT_TRUE(CheckSetting({"DRAM", "nan"}, kKeys, &item, &error));
  // NaN is accepted for a float key and checked with isnan, because NaN never compares equal to
  // itself.
  EXPECT_TRUE(std::isnan(std::get<double>(item.value)));
  // With an empty key list any setting is refused with its own message.
  EXPECT_FALSE(CheckSetting({"DRAM", "1"}, {}, &item, &error));
  EXPECT_NE(error.find("takes no settings"), std::string::npos) << error;
}

// A value pasted by mistake (a file, a runaway script) is quoted in part, never whole: up to
// 60 bytes as it is, a longer one as its first 57 and "...", never cut inside a character.
TEST(SettingMessages, QuoteAtMostSixtyBytesOfAValue) {
  const std::string a56(56, 'a'), x57(57, 'x');
  const struct {
    std::string value;
    std::string quoted;
  } cases[] = {
      {std::string(60, 'x'), std::string(60, 'x')},
      {std::string(61, 'x'), x57 + "..."},
      {std::string(100000, 'x'), x57 + "..."},
      {a56 + "\xC3\xA9" + std::string(20, 'b'), a56 + "..."},  // an e with an acute accent
      {x57 + "\xC3\xA9" + std::string(20, 'b'), x57 + "..."},
  };
  // 61 bytes become 57 + "..." = 60. In the fourth case the two-byte character sits at bytes 56
  // and 57, so a 57-byte cut would split it and the quote stops at 56; in the fifth it starts at
  // 57, after the cut.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.size());
    std::string error;
    DescriptorItem item;
    // No value here is a number, so each is refused for the integer key CHNL and quoted in the
    // error.
    ASSERT_FALSE(CheckSetting({"CHNL", c.value}, kKeys, &item, &error));
    EXPECT_NE(error.find("CHNL=" + c.quoted + ": "), std::string::npos) << error;
    EXPECT_NE(error.find("'" + c.quoted + "' is not a number"), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u);

    SettingText setting;
    // Without '=' the text is no setting, so SplitSetting fails and must quote its start within
    // bounds too.
    const std::string text = "DARKAMOUNT" + c.value;
    ASSERT_FALSE(SplitSetting(text, &setting, &error));
    EXPECT_LT(error.size(), 150u) << error;
    EXPECT_NE(error.find("'DARKAMOUNT"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kxhost
