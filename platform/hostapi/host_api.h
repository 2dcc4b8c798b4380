// The editor's filter plug-in interface as our plug-ins and our test host see it: the
// records, callback tables, suites, selectors and result codes. Both sides compile against
// this one header, so the field order is ours; names and types are the interface's.
#pragma once

#include <cstdint>

extern "C" {

// A handle is pointer-sized and points at its data pointer: dereferencing it once gives the
// address of the handle's bytes, with or without a lock.
typedef void** HostHandle;

// Four-character codes: the first character is the most significant byte.
constexpr uint32_t HostFourCC(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
         (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// ---- Selectors ---------------------------------------------------------------------------
enum : int16_t {
  kSelectorAbout = 0,
  kSelectorParameters = 1,
  kSelectorPrepare = 2,
  kSelectorStart = 3,
  kSelectorContinue = 4,
  kSelectorFinish = 5,
};

// ---- Result codes ------------------------------------------------------------------------
enum : int16_t {
  kResultOk = 0,
  kResultFailure = -1,
  kResultParamError = -50,           // a missing destination handle address
  kResultNoMemory = -108,
  kResultKeyMissing = -1715,         // descriptor close: a requested key was absent
  kResultMissingSuite = -30900,      // a required suite or callback is missing
  kResultShowErrorText = -30904,     // the host shows the plug-in's error text
};

// ---- Geometry ----------------------------------------------------------------------------
struct HostPoint16 {
  int16_t v, h;
};
struct HostRect16 {
  int16_t top, left, bottom, right;
};
struct HostPoint {
  int32_t v, h;
};
struct HostRect {
  int32_t top, left, bottom, right;
};

// ---- Handle procedures -------------------------------------------------------------------
typedef HostHandle (*HostNewHandleProc)(int32_t size);
typedef void (*HostDisposeHandleProc)(HostHandle h);
typedef int32_t (*HostGetSizeProc)(HostHandle h);
typedef int16_t (*HostSetSizeProc)(HostHandle h, int32_t size);
typedef void* (*HostLockHandleProc)(HostHandle h, uint8_t moveHigh);
typedef void (*HostUnlockHandleProc)(HostHandle h);
typedef void (*HostSpareHandleProc)(HostHandle h);

struct HostHandleProcs {
  int16_t version;  // 1
  int16_t count;    // 8
  HostNewHandleProc newHandle;
  HostDisposeHandleProc dispose;
  HostGetSizeProc getSize;
  HostSetSizeProc setSize;
  HostLockHandleProc lock;
  HostUnlockHandleProc unlock;
  HostSpareHandleProc spare1;  // present, never tested or called
  HostSpareHandleProc spare2;
};

// ---- Suites ------------------------------------------------------------------------------
struct HostBasicSuite {
  int32_t (*acquire)(const char* name, int32_t version, const void** suite);
  int32_t (*release)(const char* name, int32_t version);
};

struct HostBufferSuite {
  void (*dispose)(void** buffer);
};

struct HostChannelPortsSuite {
  void* opaque;  // only acquired and tested for NULL
};

// The two suites every filter instance acquires once, by these names and versions.
constexpr const char kChannelPortsSuiteName[] = "Photoshop ChannelPorts Suite for Plug-ins";
constexpr int32_t kChannelPortsSuiteVersion = 3;
constexpr const char kBufferSuiteName[] = "Photoshop Buffer Suite for Plug-ins";
constexpr int32_t kBufferSuiteVersion = 2;

// The access suite answers which module holds a plug-in the host has loaded. Of its
// procedures the shell calls two: the plug-in's access reference (2), then that reference's
// platform record (6), whose first two fields are module handles.
typedef struct HostPluginRecord* HostPluginRef;
typedef struct HostAccessRecord* HostAccessRef;
struct HostPlatformAccess {
  void* firstModule;
  void* secondModule;  // preferred when present
};
typedef void (*HostAccessUnusedProc)(void);
struct HostAccessSuite {
  HostAccessUnusedProc unused0, unused1;                                    // 0, 1
  int32_t (*getPluginAccess)(HostPluginRef plugin, HostAccessRef* access);  // 2
  HostAccessUnusedProc unused3, unused4, unused5;                           // 3..5
  int32_t (*getPlatformAccess)(HostAccessRef access, HostPlatformAccess* platform);  // 6
};
constexpr const char kAccessSuiteName[] = "SP Access Suite";
constexpr int32_t kAccessSuiteVersion = 3;

// Of the GetFileList suite the shell calls only the fourth procedure, which asks the host to
// open a web address (in the user's browser, as the host sees fit).
struct HostGetFileListSuite {
  HostAccessUnusedProc unused0, unused1, unused2;  // 0..2
  int32_t (*browseUrl)(const char* address);       // 3
};
constexpr const char kGetFileListSuiteName[] = "Photoshop GetFileList Suite for Plug-ins";
constexpr int32_t kGetFileListSuiteVersion = 4;

// ---- Scripting descriptors ---------------------------------------------------------------
typedef void* DescriptorReadToken;
typedef void* DescriptorWriteToken;
typedef void (*DescriptorUnusedProc)(void);

struct DescriptorReadProcs {
  int16_t version;  // 0
  int16_t count;    // 18
  DescriptorReadToken (*open)(HostHandle descriptor, const uint32_t* keyArray);  // 1
  int16_t (*close)(DescriptorReadToken token);                                   // 2
  uint8_t (*getKey)(DescriptorReadToken token, uint32_t* key, uint32_t* type,
                    int32_t* flags);                                             // 3
  int16_t (*getInteger)(DescriptorReadToken token, int32_t* value);              // 4
  int16_t (*getFloat)(DescriptorReadToken token, double* value);                 // 5
  DescriptorUnusedProc unused6;                                                  // 6
  int16_t (*getBoolean)(DescriptorReadToken token, uint8_t* value);              // 7
  DescriptorUnusedProc unused[11];                                               // 8..18
};

struct DescriptorWriteProcs {
  int16_t version;  // 0
  int16_t count;    // 16
  DescriptorWriteToken (*open)(void);                                             // 1
  int16_t (*close)(DescriptorWriteToken token, HostHandle* descriptor);           // 2
  int16_t (*putInteger)(DescriptorWriteToken token, uint32_t key, int32_t value); // 3
  int16_t (*putFloat)(DescriptorWriteToken token, uint32_t key, const double* value); // 4
  DescriptorUnusedProc unused5;                                                   // 5
  int16_t (*putBoolean)(DescriptorWriteToken token, uint32_t key, uint8_t value); // 6
  DescriptorUnusedProc unused7_11[5];                                             // 7..11
  int16_t (*putObject)(DescriptorWriteToken token, uint32_t key, uint32_t type,
                       HostHandle object);                                        // 12
  DescriptorUnusedProc unused13_16[4];                                            // 13..16
};

struct HostDescriptorParams {
  int16_t version;  // 0
  int16_t playInfo;  // 1 asks for a dialog
  int16_t recordInfo;
  HostHandle descriptor;
  DescriptorWriteProcs* writeProcs;
  DescriptorReadProcs* readProcs;
};

// Descriptor value types.
constexpr uint32_t kDescTypeInteger = HostFourCC("long");
constexpr uint32_t kDescTypeFloat = HostFourCC("doub");
constexpr uint32_t kDescTypeBoolean = HostFourCC("bool");

// ---- Buffer and resource procedures (shell library routines only) -------------------------
typedef void* HostBufferId;
struct HostBufferProcs {
  int16_t version;  // 2
  int16_t count;    // 8
  int16_t (*allocate)(int32_t size, HostBufferId* id);
  void* (*lock)(HostBufferId id, uint8_t moveHigh);
  void (*unlock)(HostBufferId id);
  void (*free)(HostBufferId id);
  int32_t (*space)(void);
  void (*spare6)(void);
  int16_t (*allocate64)(int64_t size, HostBufferId* id);
  int64_t (*space64)(void);
};

struct HostResourceProcs {
  int16_t version;  // 3
  int16_t count;    // 4
  int16_t (*countResources)(int32_t type);
  HostHandle (*getResource)(int32_t type, int16_t index);
  void (*deleteResource)(int32_t type, int16_t index);
  int16_t (*addResource)(int32_t type, HostHandle data);
};

// ---- Colour services (shell library routines only) ----------------------------------------
struct ColourServicesInfo {
  int32_t infoSize;  // 56
  int16_t selector;  // 0 pick, 1 convert
  int16_t sourceSpace;
  int16_t resultSpace;
  uint8_t spare[2];
  void* sourceInfo;
  void* resultInfo;
  int16_t components[4];
  void* extra;
  const void* prompt;
};
static_assert(sizeof(ColourServicesInfo) == 56, "the host's colour-services record is 56 bytes");
typedef int16_t (*ColourServicesProc)(ColourServicesInfo* info);

// ---- Records -----------------------------------------------------------------------------
struct HostPlatformData {
  void* hostWindow;
};

struct HostAboutRecord {
  HostPlatformData* platformData;
  HostBasicSuite* basicSuite;
};

struct HostBigDocument {
  int32_t BigDocumentUses32Bit;
  HostPoint imageSize32;
  HostRect filterRect32;
  HostRect inRect32;
  HostRect outRect32;
  HostRect maskRect32;
  HostPoint floatCoord32;
  HostPoint wholeSize32;
};

typedef int16_t (*HostAdvanceStateProc)(void);

struct HostFilterRecord {
  HostHandle parameters;
  HostPoint16 imageSize;
  int16_t imagePlanes;
  HostRect16 filterRect;
  HostRect16 inRect;
  HostRect16 outRect;
  HostRect16 maskRect;
  HostPoint16 floatCoord;
  HostPoint16 wholeSize;
  int16_t inLoPlane, inHiPlane;
  int16_t outLoPlane, outHiPlane;
  void* inData;
  void* outData;
  int32_t inRowBytes;
  int32_t outRowBytes;
  HostHandleProcs* handleProcs;
  HostAdvanceStateProc advanceState;
  HostDescriptorParams* descriptorParameters;
  void* documentInfo;
  HostBasicSuite* basicSuite;
  int32_t depth;
  HostBigDocument* bigDocumentData;
  // Tables that only the shell's library routines reach.
  HostBufferProcs* bufferProcs;
  HostResourceProcs* resourceProcs;
  ColourServicesProc colourServices;
};

// The one export of every plug-in.
typedef void (*PluginEntryProc)(int16_t selector, void* block, intptr_t* data, int16_t* result);

}  // extern "C"

// Checked on every build that sees the records.
#include "platform/hostapi/host_api_layout.h"
