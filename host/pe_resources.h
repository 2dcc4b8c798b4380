// Resources read out of a Windows PE file's image, without loading it: how the host learns a
// Windows plug-in's property list before any of its code runs. Plain byte parsing, so the
// Linux host reads a Windows plug-in's resources as well as the Windows host does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxhost {

// Whether the bytes start like a PE image (a DOS header whose PE header is in the file).
bool IsPeFile(const std::vector<uint8_t>& file);

enum class PeResourceResult {
  kFound,
  kMissing,  // the directory is sound and holds no such resource
  kDamaged,  // not a 64-bit PE image, or its resource directory cannot be trusted
};

// The bytes of the resource of user-defined type `type` (a name such as "PIPL", compared
// without regard to ASCII case) and integer id `id`, in US English when the file holds that
// language, else in its first. Anything but kFound comes with a message in *error: the file
// is not a 64-bit PE image, holds no such resource, or its resource directory points outside
// the file or its own bytes, back into itself, or ends inside an entry.
PeResourceResult ReadPeResource(const std::vector<uint8_t>& file, std::string_view type,
                                uint32_t id, std::vector<uint8_t>* data, std::string* error);

}  // namespace kxhost
