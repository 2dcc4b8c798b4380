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

// The bytes of the resource of user-defined type `type` (a name such as "PIPL", compared
// without regard to ASCII case) and integer id `id`, in US English when the file holds that
// language, else in its first. False with a message in *error when the file is not a 64-bit
// PE image, its resource directory is damaged or lies outside the file, or holds no such
// resource.
bool ReadPeResource(const std::vector<uint8_t>& file, std::string_view type, uint32_t id,
                    std::vector<uint8_t>* data, std::string* error);

}  // namespace kxhost
