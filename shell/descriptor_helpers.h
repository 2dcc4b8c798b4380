// Small routines around the host's scripting descriptor and its callback tables: whether the
// descriptor procedures can be used, whether the host asks for a dialog, how a read or write
// token is closed and what becomes of the descriptor handles, and the version-and-count tests
// of two other callback tables and of single callbacks.
//
// Every availability test takes an optional newer flag (may be NULL): it is set to true when
// the test meets a version above the supported one and is left alone otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hostapi/host_api.h"
#include "shell/plugin_globals.h"
#include "shell/scripting_keys.h"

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

// ---- A filter's settings through the descriptor, walked from its key table ----------------

// How a float key's value reaches its double field: as the host gave it, or rounded to the
// nearest single-precision number (the float the run computes with) and widened again.
enum class ScriptedFloats { AsGiven, RoundedToSingle };

// The longest key table the routines below accept.
constexpr size_t kMaxScriptedKeys = 16;

// The start selector's read into the parameter block behind the handle block. When the
// descriptor procedures are usable: opens the descriptor with the key list readOrder (keys' own
// order when readOrder is empty) and a 0 after it, reads every key of the table that the
// descriptor holds into its field (other keys are skipped), closes and disposes of the
// descriptor, then sets the byte at queryDialogOffset to the play-info test. A close code other
// than 0 and -1715 (a listed key was absent) goes into the result word. Returns the close code,
// 0 when nothing was opened.
// The block is never locked, so the host may move it during any of its calls: every getter
// writes into a local that goes into the field through the master pointer as it stands after
// the call. Integers and booleans, and floats taken AsGiven, go into their fields whatever the
// getter answered, so a getter that fails leaves there whatever it wrote. A float
// RoundedToSingle is stored only when its getter succeeds: a failed getter's output is not
// trusted, and the field keeps its value.
int16_t LoadScriptedKeys(PluginGlobals* g, HostHandle block, size_t queryDialogOffset,
                         std::span<const ScriptingKey> keys, std::span<const uint32_t> readOrder,
                         ScriptedFloats floats);

// The finish selector's write: every key of the table in table order, each value taken through
// the block's master pointer as it stands at that put, into a new descriptor that replaces the
// old one (recordInfo 0). Nothing is written when the procedures are not usable or the writer
// cannot be opened. Always 0.
int16_t StoreScriptedKeys(PluginGlobals* g, HostHandle block, std::span<const ScriptingKey> keys);
