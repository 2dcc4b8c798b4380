// The layout of every record a host passes to a plug-in, fixed in numbers. A host built by
// anyone else lays these records out by the same rules, so the numbers must not move between
// our two builds: Linux is LP64 and Windows x64 is LLP64, which is why no record holds a
// `long`. Every file that sees the records checks the table.
#pragma once

#include <cstddef>

#include "platform/hostapi/host_api.h"

// The 16-bit point and rectangle are two and four int16 with no padding; the 32-bit forms double
// that, to 8 and 16 bytes.
static_assert(sizeof(HostPoint16) == 4, "host record layout");
static_assert(sizeof(HostRect16) == 8, "host record layout");
static_assert(sizeof(HostPoint) == 8, "host record layout");
static_assert(sizeof(HostRect) == 16, "host record layout");
// Two int16 fields take 4 bytes, padded to 8 for the first pointer; eight 8-byte pointers then end
// at 8 + 64 = 72.
static_assert(sizeof(HostHandleProcs) == 72, "host record layout");
static_assert(offsetof(HostHandleProcs, newHandle) == 8, "host record layout");
static_assert(offsetof(HostHandleProcs, spare2) == 64, "host record layout");
static_assert(sizeof(HostBasicSuite) == 16, "host record layout");
// Seven procedure pointers, unused slots included, give 56: getPluginAccess is index 2, at 16, and
// getPlatformAccess is index 6, at 48.
static_assert(sizeof(HostAccessSuite) == 56, "host record layout");
static_assert(offsetof(HostAccessSuite, getPluginAccess) == 16, "host record layout");
static_assert(offsetof(HostAccessSuite, getPlatformAccess) == 48, "host record layout");
static_assert(sizeof(HostPlatformAccess) == 16, "host record layout");
// An 8-byte header is followed by 18 pointers, the seven slots up to getBoolean plus 11 unused: 8
// + 144 = 152.
static_assert(sizeof(DescriptorReadProcs) == 152, "host record layout");
static_assert(offsetof(DescriptorReadProcs, open) == 8, "host record layout");
// getFloat is the fifth pointer, at 8 + 4 × 8 = 40; getBoolean is the seventh, at 56.
static_assert(offsetof(DescriptorReadProcs, getFloat) == 40, "host record layout");
static_assert(offsetof(DescriptorReadProcs, getBoolean) == 56, "host record layout");
// Sixteen pointers follow the header, 8 + 128 = 136; putBoolean is the sixth, at 48, and putObject
// the twelfth, at 8 + 11 × 8 = 96.
static_assert(sizeof(DescriptorWriteProcs) == 136, "host record layout");
static_assert(offsetof(DescriptorWriteProcs, open) == 8, "host record layout");
static_assert(offsetof(DescriptorWriteProcs, putBoolean) == 48, "host record layout");
static_assert(offsetof(DescriptorWriteProcs, putObject) == 96, "host record layout");
// Three int16 fields take 6 bytes, padded to 8. Three pointers follow, at 8, 16 and 24, for 32 in
// all.
static_assert(sizeof(HostDescriptorParams) == 32, "host record layout");
static_assert(offsetof(HostDescriptorParams, descriptor) == 8, "host record layout");
static_assert(offsetof(HostDescriptorParams, readProcs) == 24, "host record layout");
// The header is padded to 8, then eight pointers reach 72; allocate64 is the seventh, at 8 + 6 × 8
// = 56.
static_assert(sizeof(HostBufferProcs) == 72, "host record layout");
static_assert(offsetof(HostBufferProcs, allocate) == 8, "host record layout");
static_assert(offsetof(HostBufferProcs, allocate64) == 56, "host record layout");
static_assert(sizeof(HostResourceProcs) == 40, "host record layout");
static_assert(offsetof(HostResourceProcs, countResources) == 8, "host record layout");
static_assert(offsetof(HostResourceProcs, addResource) == 32, "host record layout");
// infoSize and four 2-byte fields reach 12, padded to 16 for sourceInfo. resultInfo sits at 24,
// the four int16 components fill 32 to 40, extra is at 40 and prompt at 48.
static_assert(sizeof(ColourServicesInfo) == 56, "host record layout");
static_assert(offsetof(ColourServicesInfo, sourceInfo) == 16, "host record layout");
static_assert(offsetof(ColourServicesInfo, components) == 32, "host record layout");
static_assert(offsetof(ColourServicesInfo, prompt) == 48, "host record layout");
static_assert(sizeof(HostPlatformData) == 8, "host record layout");
static_assert(sizeof(HostAboutRecord) == 16, "host record layout");
static_assert(offsetof(HostAboutRecord, basicSuite) == 8, "host record layout");
// Every member is 4-byte aligned, so there is no padding: the int32, three points of 8 and four
// rects of 16 give 4 + 24 + 64 = 92, not rounded to 8.
static_assert(sizeof(HostBigDocument) == 92, "host record layout");
static_assert(offsetof(HostBigDocument, imageSize32) == 4, "host record layout");
static_assert(offsetof(HostBigDocument, filterRect32) == 12, "host record layout");
static_assert(offsetof(HostBigDocument, wholeSize32) == 84, "host record layout");
static_assert(sizeof(HostFilterRecord) == 168, "host record layout");
static_assert(offsetof(HostFilterRecord, parameters) == 0, "host record layout");
// After the 8-byte handle, the 16-bit fields pack at 2-byte alignment: imageSize at 8, imagePlanes
// at 12, four rects from 14 to 46, two points to 54, then four plane numbers to 62.
static_assert(offsetof(HostFilterRecord, imageSize) == 8, "host record layout");
static_assert(offsetof(HostFilterRecord, imagePlanes) == 12, "host record layout");
static_assert(offsetof(HostFilterRecord, filterRect) == 14, "host record layout");
static_assert(offsetof(HostFilterRecord, inRect) == 22, "host record layout");
static_assert(offsetof(HostFilterRecord, outRect) == 30, "host record layout");
static_assert(offsetof(HostFilterRecord, maskRect) == 38, "host record layout");
static_assert(offsetof(HostFilterRecord, floatCoord) == 46, "host record layout");
static_assert(offsetof(HostFilterRecord, wholeSize) == 50, "host record layout");
static_assert(offsetof(HostFilterRecord, inLoPlane) == 54, "host record layout");
static_assert(offsetof(HostFilterRecord, outHiPlane) == 60, "host record layout");
// outHiPlane ends at 62, so two padding bytes bring inData to the 8-byte boundary at 64.
static_assert(offsetof(HostFilterRecord, inData) == 64, "host record layout");
static_assert(offsetof(HostFilterRecord, outData) == 72, "host record layout");
static_assert(offsetof(HostFilterRecord, inRowBytes) == 80, "host record layout");
static_assert(offsetof(HostFilterRecord, outRowBytes) == 84, "host record layout");
static_assert(offsetof(HostFilterRecord, handleProcs) == 88, "host record layout");
static_assert(offsetof(HostFilterRecord, advanceState) == 96, "host record layout");
static_assert(offsetof(HostFilterRecord, descriptorParameters) == 104, "host record layout");
static_assert(offsetof(HostFilterRecord, documentInfo) == 112, "host record layout");
static_assert(offsetof(HostFilterRecord, basicSuite) == 120, "host record layout");
static_assert(offsetof(HostFilterRecord, depth) == 128, "host record layout");
// depth is an int32 at 128 ending at 132; four padding bytes put this pointer at 136.
static_assert(offsetof(HostFilterRecord, bigDocumentData) == 136, "host record layout");
static_assert(offsetof(HostFilterRecord, bufferProcs) == 144, "host record layout");
static_assert(offsetof(HostFilterRecord, resourceProcs) == 152, "host record layout");
static_assert(offsetof(HostFilterRecord, colourServices) == 160, "host record layout");
