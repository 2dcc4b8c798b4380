/*
 * Learns which settings a plug-in takes and checks a user's KEY=VALUE text against them.
 * RecordFreshSettings runs a new instance through the parameters and finish selectors and reads
 * back the descriptor it recorded. SettingKeys turns each recorded item into a key with its type
 * and default, named from the parameters that DeclaredParameters parses from the terminology. A
 * user's text then goes through SplitSetting and CheckSetting. CheckSetting classifies the value
 * once with ParseValue and builds its messages from KindText, Wanted and Shortened.
 */
#include "host/plugin_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/plugin_scan.h"

namespace kxhost {

namespace {

// What a value's text is, whatever the key: the words of the messages below.
enum class ValueKind { Boolean, Integer, WideInteger, Float, NotANumber };

struct ParsedValue {
  ValueKind kind = ValueKind::NotANumber;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0.0;  // for every kind but Boolean and NotANumber
};

// "true" and "false" are the only booleans. Otherwise the text is read as a base-10 integer and
// then as a double, and each reading counts only when it consumes the whole text; a successful
// integer reading decides the kind. So "12" is Integer with number 12.0, "1.5" stops strtoll at
// the '.' and is Float, "3000000000" is WideInteger, and "12 " is NotANumber. strtod also accepts
// forms such as "inf" and "nan", which come out Float.
ParsedValue ParseValue(const std::string& text) {
  ParsedValue v;
  if (text == "true" || text == "false") {
    v.kind = ValueKind::Boolean;
    v.boolean = text == "true";
    return v;
  }
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return v;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(begin, &end, 10);
  if (end != begin && *end == 0) {
    const bool fits = errno != ERANGE && n >= std::numeric_limits<int32_t>::min() &&
                      n <= std::numeric_limits<int32_t>::max();
    v.kind = fits ? ValueKind::Integer : ValueKind::WideInteger;
    v.integer = n;
  }
  // end is overwritten, so the double reading is judged on its own, and number is filled for both
  // integer kinds too.
  const double d = std::strtod(begin, &end);
  if (end != begin && *end == 0) {
    if (v.kind == ValueKind::NotANumber) v.kind = ValueKind::Float;
    v.number = d;
  }
  return v;
}

const char* KindText(ValueKind kind) {
  switch (kind) {
    case ValueKind::Boolean: return "a boolean";
    case ValueKind::Integer: return "an integer";
    case ValueKind::WideInteger: return "an integer beyond 32 bits";
    case ValueKind::Float: return "a float";
    case ValueKind::NotANumber: break;
  }
  return "not a number";
}

// What a key of the type takes, for the messages.
std::string Wanted(uint32_t type) {
  switch (type) {
    case kDescTypeInteger: return "an integer";
    case kDescTypeFloat: return "a float";
    case kDescTypeBoolean: return "a boolean (true or false)";
  }
  return "a value of type " + SettingTypeName(type);
}

// A user's text as a message quotes it: whole up to 60 bytes, else its first 57 and "...", so
// that a file pasted in by mistake does not flood the terminal. The cut never splits a UTF-8
// character.
std::string Shortened(const std::string& text) {
  constexpr size_t kWhole = 60, kKept = 57;
  if (text.size() <= kWhole) return text;
  size_t end = kKept;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

std::optional<Descriptor> RecordFreshSettings(Host& host, const Plugin& plugin,
                                              std::string* error) {
  // The instance lives only in this function; the first selector not answering kResultOk ends the
  // recording before anything is read.
  Instance instance(host, plugin);
  for (int16_t selector : {kSelectorParameters, kSelectorFinish}) {
    const int16_t result = instance.Call(selector);
    if (result != kResultOk) {
      Fail(error, std::string("the ") + (selector == kSelectorFinish ? "finish" : "parameters") +
                      " selector answered " + std::to_string(result) +
                      " when asked for the settings it records");
      return std::nullopt;
    }
  }
  std::optional<Descriptor> recorded = host.descriptors.Contents(instance.descriptorParams().descriptor);
  // When no descriptor is recorded, the message is set and the empty result is returned as it is.
  if (!recorded) Fail(error, "the plug-in records no settings");
  return recorded;
}

std::vector<SettingKey> SettingKeys(const Descriptor& recorded,
                                    const std::vector<TerminologyParameter>& declared) {
  std::vector<SettingKey> keys;
  for (const DescriptorItem& item : recorded) {
    SettingKey k{item.key, item.type(), {}, item.value};
    // The inner loop does not stop at a match, so a key declared twice takes the last
    // declaration's name, and an undeclared key keeps an empty name.
    for (const TerminologyParameter& p : declared)
      if (p.key == item.key) k.name = p.name;
    keys.push_back(std::move(k));
  }
  return keys;
}

std::vector<TerminologyParameter> DeclaredParameters(const PluginScan& scan) {
  Terminology t;
  // The parse error is dropped: an unreadable terminology only leaves the keys unnamed.
  if (scan.terminology.empty() || !ParseTerminology(scan.terminology, &t, nullptr)) return {};
  return t.parameters;
}

std::optional<std::vector<SettingKey>> LearnSettingKeys(Host& host, const Plugin& plugin,
                                                        const PluginScan& scan,
                                                        std::string* error) {
  const std::optional<Descriptor> recorded = RecordFreshSettings(host, plugin, error);
  if (!recorded) return std::nullopt;
  return SettingKeys(*recorded, DeclaredParameters(scan));
}

std::string SettingTypeName(uint32_t type) {
  switch (type) {
    case kDescTypeInteger: return "integer";
    case kDescTypeFloat: return "float";
    case kDescTypeBoolean: return "boolean";
  }
  std::string quoted(1, '\'');
  quoted += CodeText(type);
  quoted += '\'';
  return quoted;
}

std::string SettingKeysText(const std::vector<SettingKey>& keys) {
  std::string text;
  for (const SettingKey& k : keys)
    text += (text.empty() ? "" : ", ") + CodeText(k.key) + " (" + SettingTypeName(k.type) + ")";
  return text;
}

bool SplitSetting(const std::string& text, SettingText* setting, std::string* error) {
  const size_t eq = text.find('=');
  // The first '=' must be at index 4, so the key cannot hold '=' and the check only refuses
  // spaces: "CHNL=3" splits into CHNL and 3, while "AB=3" and "CH L=3" are refused. The value may
  // be empty or hold more '='.
  if (eq != 4 || text.substr(0, 4).find_first_of(" =") != std::string::npos)
    return Fail(error, "setting '" + Shortened(text) +
                           "' is not KEY=VALUE with a four-character key");
  setting->key = text.substr(0, 4);
  setting->value = text.substr(5);
  return true;
}

bool CheckSetting(const SettingText& setting, const std::vector<SettingKey>& keys,
                  DescriptorItem* item, std::string* error) {
  const SettingKey* key = nullptr;
  // Keys are matched by their four characters as CodeText renders them; with no break, the last of
  // duplicate keys is used.
  for (const SettingKey& k : keys)
    if (CodeText(k.key) == setting.key) key = &k;
  if (!key) {
    if (keys.empty()) return Fail(error, "setting " + setting.key + ": the plug-in takes no settings");
    return Fail(error, "setting " + setting.key + " is not a key of the plug-in; its keys are " +
                           SettingKeysText(keys));
  }
  const ParsedValue v = ParseValue(setting.value);
  const std::string value = Shortened(setting.value);
  const std::string wrong = "setting " + setting.key + "=" + value + ": " + setting.key +
                            " takes " + Wanted(key->type) + ", and '" + value + "' is " +
                            KindText(v.kind);
  // The key is written before the value is checked, so a refused setting leaves item with this key
  // and its old value.
  item->key = key->key;
  switch (key->type) {
    case kDescTypeInteger:
      // A WideInteger is refused here rather than narrowed, so the cast below keeps the value.
      if (v.kind != ValueKind::Integer) return Fail(error, wrong);
      item->value = int32_t(v.integer);
      return true;
    case kDescTypeFloat:
      // An integer is taken as the float it names.
      if (v.kind != ValueKind::Integer && v.kind != ValueKind::WideInteger &&
          v.kind != ValueKind::Float)
        return Fail(error, wrong);
      // number is strtod's reading of the whole text, so "2" stores 2.0, and an integer beyond 32
      // bits stores its nearest double.
      item->value = v.number;
      return true;
    case kDescTypeBoolean:
      if (v.kind != ValueKind::Boolean) return Fail(error, wrong);
      item->value = v.boolean;
      return true;
  }
  // Keys of any other type cannot take a value from text and always fail with the mismatch
  // message.
  return Fail(error, wrong);
}

}  // namespace kxhost
