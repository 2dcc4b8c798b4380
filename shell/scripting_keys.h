// A filter's settings as data: one table per filter names each scripting key, the type it
// has in a descriptor, the field of the parameter block that holds it and its default. The
// parameter block's defaults, the descriptor read and write and the tests all walk the table
// instead of repeating the keys.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/hostapi/host_api.h"

struct ScriptingKey {
  uint32_t key;          // four-character code
  uint32_t type;         // kDescTypeInteger: int32 field; kDescTypeFloat: double;
                         // kDescTypeBoolean: uint8
  uint32_t offset;       // of the field in the parameter block
  double defaultValue;
};

// Writes every key's default into its field of block; bytes of no key are left alone.
inline void WriteScriptingDefaults(void* block, std::span<const ScriptingKey> keys) {
  auto* bytes = static_cast<uint8_t*>(block);
  for (const ScriptingKey& k : keys) {
    if (k.type == kDescTypeInteger) {
      const int32_t v = static_cast<int32_t>(k.defaultValue);
      std::memcpy(bytes + k.offset, &v, sizeof v);
    } else if (k.type == kDescTypeBoolean) {
      const uint8_t v = k.defaultValue != 0 ? 1 : 0;
      std::memcpy(bytes + k.offset, &v, sizeof v);
    } else {
      std::memcpy(bytes + k.offset, &k.defaultValue, sizeof k.defaultValue);
    }
  }
}
