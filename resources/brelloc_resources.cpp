/*
 * Describes the Brelloc library for LibraryResources: its names, the order in which its property
 * keys are written, and its three terminology parameters.
 */
#include "platform/hostapi/host_api.h"
#include "resources/resource_model.h"

namespace kx {

// Each listed key must be one that MakeProperty knows, or building throws. The scope must be 36
// characters. The upper-cased library name gives the resource names "BRELLOCPARAM" and
// "BRELLOCMENU".
LibraryDescription BrellocDescription() {
  return {
      .libraryName = "Brelloc",
      .menuName = "Brel 2.0",
      .category = "Trellmark",
      .scope = "98b5a608-46ce-11d3-bd6b-Quelbrantdc4",
      .propertyOrder = {HostFourCC("kind"), HostFourCC("name"), HostFourCC("catg"),
                        HostFourCC("vers"), HostFourCC("8664"), HostFourCC("hstm"),
                        HostFourCC("mode"), HostFourCC("enbl"), HostFourCC("ms32"),
                        HostFourCC("wnsc"), HostFourCC("fici")},
      .terminologyParameters =
          {{"Horizontal", HostFourCC("Hrzn"), HostFourCC("long"), "horizontal position", 0},
           {"Vertical", HostFourCC("Vrtc"), HostFourCC("long"), "vertical position", 0},
           {"Intensity", HostFourCC("Intn"), HostFourCC("doub"), "Intensity", 0}},
      .aboutLastLine = "Brel",
  };
}

}  // namespace kx
