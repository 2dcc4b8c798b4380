#include <algorithm>

#include "image/no_memory_error.h"
#include "shell/host_coordinates.h"
#include "tonalmask/ombrivane_entry.h"
#include "tonalmask/tonal_mask_run.h"

namespace {

// The layer-mask plane: Ombrivane's only output, whatever the input planes.
constexpr int16_t kLayerMaskPlane = 4;

// Input planes read: grey (with or without its transparency plane) is one plane, colour the
// first three.
int16_t InputPlaneCount(int16_t imagePlanes) {
  if (imagePlanes == 2) return 1;
  return std::min<int16_t>(imagePlanes, 3);
}

TonalMaskSettings SettingsOf(const OmbrivaneParameters& p) {
  return {float(p.centre), float(p.level), float(p.gain),        float(p.radius),
          float(p.blurSigma), p.mode,      uint8_t(p.autoLevels ? 1 : 0)};
}

// Asks the host once for the rows just requested and runs on them.
void RequestAndRun(PluginGlobals* g, const HostBufferDesc& shape,
                   const TonalMaskSettings& settings) {
  HostFilterRecord* record = g->filterRecord;
  if (const int16_t err = record->advanceState()) {
    *g->result = err;
    return;
  }
  if (!record->inData || !record->outData) {
    *g->result = kResultFailure;
    return;
  }
  HostBufferDesc desc = shape;
  desc.inData = record->inData;
  desc.outData = record->outData;
  desc.inRowBytes = record->inRowBytes;
  desc.outRowBytes = record->outRowBytes;
  RunTonalMask(&desc, &settings);
}

}  // namespace

void OnStart(PluginGlobals* g) {
  if (!EnsureParameterBlock(g)) return;
  LoadScriptedParameters(g);
  HostFilterRecord* record = g->filterRecord;
  g->documentInfo = record->documentInfo;
  ReleaseHostBuffers(g);
  if (*g->result != 0) return;

  // Only what the run can scale and read is requested at all.
  HostBufferDesc shape;
  shape.planeCount = InputPlaneCount(record->imagePlanes);
  if (!HostDepthCodeOf(record->depth, &shape.depthCode) || shape.planeCount < 1) {
    *g->result = kResultFailure;
    return;
  }
  if (!record->advanceState) {
    *g->result = kResultMissingSuite;
    return;
  }

  // The host delivers the rows of the rectangle requested, which is the image without a
  // selection and the selection's bounds with one: the run covers exactly those rows.
  const HostRect rect = ReadFilterRect();
  WriteInRect(rect);
  WriteOutRect(rect);
  shape.width = rect.right - rect.left;
  shape.height = rect.bottom - rect.top;
  record->inLoPlane = 0;
  record->inHiPlane = int16_t(shape.planeCount - 1);
  record->outLoPlane = kLayerMaskPlane;
  record->outHiPlane = kLayerMaskPlane;
  if (shape.width <= 0 || shape.height <= 0) return;  // nothing to compute

  // Taken through the master pointer as it is now, before the host's call: the block is never
  // locked, so the host may have moved it during the descriptor calls and may move it again.
  const TonalMaskSettings settings = SettingsOf(*EnsureParameterBlock(g));
  try {
    RequestAndRun(g, shape, settings);
  } catch (const NO_MEMORY_ERROR&) {
    *g->result = kResultNoMemory;
  }
}

void OnContinue() {
  const HostRect empty{0, 0, 0, 0};
  WriteInRect(empty);
  WriteOutRect(empty);
}
