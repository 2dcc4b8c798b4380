// The settings a plug-in takes, as the host learns them, and a user's KEY=VALUE settings
// checked against them.
//
// A plug-in's terminology need not declare the keys it reads (neither of ours does), so the
// host asks the plug-in itself, as an editor recording an action does: a fresh instance is
// sent the parameters and finish selectors, and the descriptor it records holds every key it
// keeps, with its type and default, in the plug-in's order. The terminology gives the keys
// it declares their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/descriptor_host.h"
#include "host/terminology.h"

namespace kxhost {

class Host;
class Plugin;
struct PluginScan;

struct SettingKey {
  uint32_t key = 0;
  uint32_t type = 0;       // 'long', 'doub', 'bool' or an object's type
  std::string name;        // from the terminology; empty when it does not declare the key
  DescriptorValue recorded;  // the value a fresh instance records: the plug-in's default
};

// The descriptor a fresh instance of plugin records at finish after the parameters selector.
// nullopt with a message in *error when a selector fails or nothing is recorded.
std::optional<Descriptor> RecordFreshSettings(Host& host, const Plugin& plugin,
                                              std::string* error);

// The keys of a recorded descriptor, in its order, named from the terminology's parameters.
std::vector<SettingKey> SettingKeys(const Descriptor& recorded,
                                    const std::vector<TerminologyParameter>& declared);

// The parameters the scanned terminology declares; none when it has no terminology or one
// that does not parse.
std::vector<TerminologyParameter> DeclaredParameters(const PluginScan& scan);

// The keys a plug-in takes: RecordFreshSettings named by the DeclaredParameters of its scan.
// nullopt with a message when the plug-in records none.
std::optional<std::vector<SettingKey>> LearnSettingKeys(Host& host, const Plugin& plugin,
                                                        const PluginScan& scan,
                                                        std::string* error);

// "integer", "float", "boolean" or the type's four characters.
std::string SettingTypeName(uint32_t type);
// "CHNL (integer), DRAM (float), ..."
std::string SettingKeysText(const std::vector<SettingKey>& keys);

// A user's setting split at its '=': a four-character key and the value's text. False with a
// message when the text is not KEY=VALUE with a four-character key.
struct SettingText {
  std::string key;
  std::string value;
};
bool SplitSetting(const std::string& text, SettingText* setting, std::string* error);

// The setting as the descriptor item for its key's type: an integer key takes a 32-bit
// integer, a float key a number (an integer among them), a boolean key true or false. False
// with a message naming what is wrong: a key the plug-in does not take (the message lists
// those it does) or a value that does not fit the key's type (naming both).
bool CheckSetting(const SettingText& setting, const std::vector<SettingKey>& keys,
                  DescriptorItem* item, std::string* error);

}  // namespace kxhost
