// Ombrivane.8bf through the test host: a small document and a damaged descriptor per input.
#include "fuzz/plugin_fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kxhost::Plugin plugin(std::string(KX_PLUGIN_DIR) + "/Ombrivane.8bf");
  static const std::vector<uint32_t> own = kxfuzz::Codes(kxfuzz::kOmbrivaneKeys);
  static const std::vector<uint32_t> other = kxfuzz::Codes(kxfuzz::kBrellocKeys);
  kxfuzz::RunOneInput(plugin, own, other, data, size);
  return 0;
}
