// Brelloc.8bf through the test host: a small document and a damaged descriptor per input.
#include "fuzz/plugin_fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kxhost::Plugin plugin(std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf");
  static const std::vector<uint32_t> own = kxfuzz::Codes(kxfuzz::kBrellocKeys);
  static const std::vector<uint32_t> other = kxfuzz::Codes(kxfuzz::kOmbrivaneKeys);
  kxfuzz::RunOneInput(plugin, own, other, data, size);
  return 0;
}
