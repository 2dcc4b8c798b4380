/*
 * Supplies Ombrivane's library description: its names, category, scope, the order its property
 * list stores keys in, no terminology parameters, and the About text's last line.
 */
#include "platform/hostapi/host_api.h"
#include "resources/resource_model.h"

namespace kx {

LibraryDescription OmbrivaneDescription() {
  // Designated initializers must follow LibraryDescription's declaration order, as C++ requires.
  return {
      .libraryName = "Ombrivane",
      .menuName = "ZJ Velmora",
      .category = "ZJ",
      .scope = "98b5a608-46ce-11d3-bd6b-Ombri0a13dc4",
      // 'wnsc' before 'ms32', unlike Brelloc.
      .propertyOrder = {HostFourCC("kind"), HostFourCC("name"), HostFourCC("catg"),
                        HostFourCC("vers"), HostFourCC("8664"), HostFourCC("hstm"),
                        HostFourCC("mode"), HostFourCC("enbl"), HostFourCC("wnsc"),
                        HostFourCC("ms32"), HostFourCC("fici")},
      .terminologyParameters = {},
      .aboutLastLine = "ZJ Velmora 1.0.002",
  };
}

}  // namespace kx
