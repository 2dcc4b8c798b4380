// The host's handle memory and the handle procedures it lends to plug-ins. A handle is the
// address of a record whose first field is the data pointer, so a plug-in may reach the bytes
// through the handle without locking. Each record keeps its size, lock count and whether it
// was disposed, and outlives its disposal so that late use is caught. New bytes are filled
// with a non-zero pattern: the interface does not promise cleared blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/hostapi/host_api.h"

namespace kxhost {

enum class HandleOp { New, Dispose, GetSize, SetSize, Lock, Unlock, Spare };

// One call of a handle procedure by the plug-in.
struct HandleCall {
  HandleOp op;
  HostHandle handle;  // the result for New
  int32_t size;       // New, SetSize: requested; GetSize: answered
  uint8_t moveHigh;   // Lock
  bool ok;
};

// The forms of the table a host may offer; all but Full send the plug-in to its emulation.
enum class HandleProcsVariant {
  Full,         // version 1, 8 procedures
  Null,         // no table at all
  Version0,
  Version2,     // newer than the plug-in accepts
  Count7,
  NullSetSize,
  NullLock,
  NullUnlock,
};
const char* HandleProcsVariantName(HandleProcsVariant variant);

class HandleStore {
 public:
  static constexpr uint8_t kNewBytePattern = 0xCD;
  // What the old bytes of a moved handle hold afterwards.
  static constexpr uint8_t kMovedBytePattern = 0xDD;

  HandleStore();
  ~HandleStore();
  HandleStore(const HandleStore&) = delete;
  HandleStore& operator=(const HandleStore&) = delete;

  // The table to put into a filter record: NULL for the Null variant.
  HostHandleProcs* Procs();
  void SetVariant(HandleProcsVariant variant);
  HostHandleProcs& Table() { return table_; }  // for edits no variant covers

  // The host's own handle work; the procedures of the table come here too, logged.
  HostHandle New(int32_t size);
  void Dispose(HostHandle h);
  int32_t Size(HostHandle h);
  int16_t SetSize(HostHandle h, int32_t size);
  void* Lock(HostHandle h, uint8_t moveHigh);
  void Unlock(HostHandle h);

  // Observation.
  bool Owns(HostHandle h) const;  // made here, disposed or not
  bool IsDisposed(HostHandle h) const;
  int32_t LockCount(HostHandle h) const;  // -1 for a handle not made here
  int32_t SizeOf(HostHandle h) const;     // -1 for a handle not made here
  size_t LiveHandles() const;
  const std::vector<HandleCall>& Log() const { return log_; }
  size_t CountCalls(HandleOp op) const;
  void ClearLog() { log_.clear(); }
  // Misuse seen: unknown or disposed handles, unlock without lock, spare procedures called.
  const std::vector<std::string>& Violations() const { return violations_; }

  // When on, locking a handle that is not locked moves its bytes (the master pointer follows),
  // so a plug-in that kept an address from an earlier call is caught reading freed memory.
  void SetMoveOnLock(bool move) { moveOnLock_ = move; }

  // When on, every callback the plug-in makes (handle, descriptor and suite procedures,
  // advanceState) first moves every live handle that is not locked: its bytes go to a new
  // address that the master pointer then holds, and the old bytes are filled with
  // kMovedBytePattern. A host may do this at any of its calls, so a plug-in that reads or
  // writes an unlocked block through an address taken before the call is caught at once.
  void SetMoveAtEveryCallback(bool move) { moveAtCallbacks_ = move; }
  bool MovesAtEveryCallback() const { return moveAtCallbacks_; }
  // What the callbacks call first.
  void AtCallback();
  // Moves every live, unlocked handle now; how many moved.
  size_t MoveUnlocked();
  size_t Moves() const { return moves_; }

  // Fault injection: the k-th New (or Lock) from now fails; 0 disarms.
  void FailNewAt(int64_t k) { failNew_ = k; }
  void FailLockAt(int64_t k) { failLock_ = k; }

  // Called by the table's procedures.
  void Record(const HandleCall& call) { log_.push_back(call); }
  void Violation(std::string what) { violations_.push_back(std::move(what)); }

 private:
  struct Block;
  Block* Find(HostHandle h, const char* op);
  const Block* Peek(HostHandle h) const;

  HostHandleProcs table_{};
  bool nullTable_ = false;
  std::unordered_map<HostHandle, std::unique_ptr<Block>> blocks_;
  std::vector<HandleCall> log_;
  std::vector<std::string> violations_;
  int64_t failNew_ = 0;
  int64_t failLock_ = 0;
  bool moveOnLock_ = false;
  bool moveAtCallbacks_ = false;
  size_t moves_ = 0;
  // Old bytes of moved handles, kept (filled with the pattern) for a while so that a stale
  // read finds the pattern rather than whatever the allocator put there next.
  std::vector<std::unique_ptr<uint8_t[]>> moved_;
};

}  // namespace kxhost
