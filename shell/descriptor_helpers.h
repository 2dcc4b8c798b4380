// Small routines around the host's scripting descriptor and its callback tables: whether the
// descriptor procedures can be used, whether the host asks for a dialog, how a read or write
// token is closed and what becomes of the descriptor handles, and the version-and-count tests
// of two other callback tables and of single callbacks.
//
// Every availability test takes an optional newer flag (may be NULL): it is set to true when
// the test meets a version above the supported one and is left alone otherwise.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

// The descriptor parameters (version 0) with both tables of version 0, a read table of at
// least 18 and a write table of at least 16 procedures, all of them present. A negative
// count is below the minimum.
bool DescriptorProcsAvailable(const HostDescriptorParams* p, bool* newer = nullptr);

// Only a playInfo of 1 asks for the dialog.
bool PlayInfoShowsDialog(const HostDescriptorParams* p);

// Closes the reader and disposes of the descriptor handle, even when the close reports an
// error; the descriptor field and the token become NULL. The close's result.
int16_t CloseDescriptorReader(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorReadToken& token);

// Disposes of any descriptor left in p, closes the writer into a new handle (NULL when the
// host gives none) that replaces it, clears recordInfo and the token. Always 0: the close's
// result is not examined.
int16_t CloseDescriptorWriter(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorWriteToken& token);

// Puts object under key; on success the object has been copied by the host and is disposed
// of here (object becomes NULL), on an error the caller keeps it. The putObject result.
int16_t PutObjectAndDispose(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                            DescriptorWriteToken token, uint32_t key, uint32_t type,
                            HostHandle& object);

// Host callback tables of n procedures after the usual version and count words; version 1 is
// the supported one.
template <int n>
struct HostProcTable {
  int16_t version;
  int16_t count;
  DescriptorUnusedProc procs[n];
};
bool ProcTable2Available(const HostProcTable<2>* t, bool* newer = nullptr);
bool ProcTable3Available(const HostProcTable<3>* t, bool* newer = nullptr);

// A single host callback is usable when it is there.
template <typename Proc>
inline bool CallbackPresent(Proc* callback) {
  return callback != nullptr;
}
