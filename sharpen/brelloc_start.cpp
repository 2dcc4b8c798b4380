#include "sharpen/brelloc_start.h"

#include "image/no_memory_error.h"
#include "image/row_transfer.h"
#include "sharpen/brelloc_entry.h"
#include "sharpen/brelloc_scripting.h"
#include "shell/host_coordinates.h"

namespace {

// Samples per pixel requested: red, green and blue of a colour image; the grey plane alone
// otherwise, so nothing asks for a plane the image lacks. 0 for an image without planes.
int32_t RequestedPlanes(int16_t imagePlanes) {
  if (imagePlanes >= 3) return 3;
  return imagePlanes >= 1 ? 1 : 0;
}

// One advanceState for the rows just requested, then the run on them.
void RequestAndSharpen(PluginGlobals* g, HostBufferDesc desc, const SharpenSettings& settings) {
  HostFilterRecord* record = g->filterRecord;
  if (const int16_t err = record->advanceState()) {
    *g->result = err;
    return;
  }
  if (!record->inData || !record->outData) {
    *g->result = kResultFailure;
    return;
  }
  desc.inData = record->inData;
  desc.outData = record->outData;
  desc.inRowBytes = record->inRowBytes;
  desc.outRowBytes = record->outRowBytes;
  RunSharpen(&desc, &settings);
}

}  // namespace

SharpenSettings SharpenSettingsOf(const BrelParameters& p) {
  return {p.channelMode,
          float(p.darkAmount),
          float(p.darkRadius),
          float(p.darkThreshold),
          float(p.lightAmount),
          float(p.lightRadius),
          float(p.lightThreshold),
          float(p.shadows),
          float(p.midtones),
          float(p.highlights),
          float(p.opacity)};
}

void OnStart(PluginGlobals* g) {
  if (!EnsureParameterBlock(g)) return;
  LoadScriptedParameters(g);
  HostFilterRecord* record = g->filterRecord;
  g->documentInfo = record->documentInfo;
  ReleaseHostBuffers(g);
  if (*g->result != 0) return;

  HostBufferDesc desc;
  desc.planeCount = RequestedPlanes(record->imagePlanes);
  if (!HostDepthCodeOf(record->depth, &desc.depthCode) || desc.planeCount == 0) {
    *g->result = kResultFailure;
    return;
  }
  if (!record->advanceState) {
    *g->result = kResultMissingSuite;
    return;
  }

  const HostRect rect = ReadFilterRect();
  WriteInRect(rect);
  WriteOutRect(rect);
  record->inLoPlane = 0;
  record->inHiPlane = int16_t(desc.planeCount - 1);
  record->outLoPlane = 0;
  record->outHiPlane = int16_t(desc.planeCount - 1);
  desc.width = rect.right - rect.left;
  desc.height = rect.bottom - rect.top;
  if (desc.width <= 0 || desc.height <= 0) return;  // nothing to sharpen

  // Taken through the master pointer as it is now, before the host's call: the block is never
  // locked, so the host may have moved it during the descriptor calls and may move it again.
  const SharpenSettings settings = SharpenSettingsOf(*EnsureParameterBlock(g));
  try {
    RequestAndSharpen(g, desc, settings);
  } catch (const NO_MEMORY_ERROR&) {
    *g->result = kResultNoMemory;
  }
}

void OnContinue() {
  const HostRect empty{0, 0, 0, 0};
  WriteInRect(empty);
  WriteOutRect(empty);
}
