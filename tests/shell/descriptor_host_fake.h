// A host's descriptor side in miniature, for unit tests that link the shell directly: handle
// procedures over a small store, descriptor parameters of version 0 with complete read and
// write tables over an ordered list of (key, type, value), a log of what the plug-in did,
// and injected failures. One fake is current at a time (the host's procedures take no
// context of their own).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/hostapi/host_api.h"

// One descriptor entry; type says which of f, i and b holds the value, and the other two stay
// zero.
struct FakeDescriptorEntry {
  uint32_t key = 0;
  uint32_t type = 0;
  double f = 0.0;
  int32_t i = 0;
  uint8_t b = 0;
};

class FakeDescriptorHost;
// Set by the constructor and cleared by the destructor; the static procedures find their fake only
// through this pointer, so a fake must be alive whenever the shell calls any of them.
inline FakeDescriptorHost* gFakeDescriptorHost = nullptr;

class FakeDescriptorHost {
 public:
  // Injected behaviour.
  bool failReadOpen = false;
  bool failWriteOpen = false;
  // Checked before the key check, so a non-zero value is returned even when every requested key
  // was seen.
  int16_t closeOverride = 0;  // non-zero: what the read close reports
  int16_t getterError = -1;   // what a getter of the wrong type reports (output untouched)

  // What the plug-in did.
  std::vector<uint32_t> keyList;  // as passed to read open, without the 0
  // These count calls, failed opens included.
  int readOpens = 0, readCloses = 0, writeOpens = 0, writeCloses = 0;
  std::vector<uint32_t> keysGot;  // keys whose getter was called
  std::vector<HostHandle> disposed;

  HostHandleProcs handleProcs{};
  DescriptorReadProcs readProcs{};
  DescriptorWriteProcs writeProcs{};
  HostDescriptorParams params{};

  FakeDescriptorHost() {
    gFakeDescriptorHost = this;
    // The last two handle procedures are left null.
    handleProcs = {1, 8, NewHandle, DisposeHandle, GetSize, SetSize, Lock, Unlock, nullptr, nullptr};
    readProcs.count = 18;
    // Every unused slot gets Unexpected, so the tables pass a completeness check and any call to
    // those slots is tallied in unexpectedCalls.
    for (DescriptorUnusedProc& p : readProcs.unused) p = Unexpected;
    readProcs.unused6 = Unexpected;
    readProcs.open = ReadOpen;
    readProcs.close = ReadClose;
    readProcs.getKey = GetKey;
    readProcs.getInteger = GetInteger;
    readProcs.getFloat = GetFloat;
    readProcs.getBoolean = GetBoolean;
    writeProcs.count = 16;
    writeProcs.unused5 = Unexpected;
    for (DescriptorUnusedProc& p : writeProcs.unused7_11) p = Unexpected;
    for (DescriptorUnusedProc& p : writeProcs.unused13_16) p = Unexpected;
    writeProcs.open = WriteOpen;
    writeProcs.close = WriteClose;
    writeProcs.putInteger = PutInteger;
    writeProcs.putFloat = PutFloat;
    writeProcs.putBoolean = PutBoolean;
    writeProcs.putObject = PutObject;
    // No descriptor is held at first, and the write table comes before the read table in the
    // parameters.
    params = {0, 0, 0, nullptr, &writeProcs, &readProcs};
  }
  ~FakeDescriptorHost() { gFakeDescriptorHost = nullptr; }
  // Copying is deleted because the global points at this one object.
  FakeDescriptorHost(const FakeDescriptorHost&) = delete;
  FakeDescriptorHost& operator=(const FakeDescriptorHost&) = delete;

  // A descriptor handle holding entries, made with this host's handle procedures.
  HostHandle MakeDescriptor(std::vector<FakeDescriptorEntry> entries) {
    // A zero-byte handle whose slot carries the entries; it counts as live until it is disposed
    // of.
    HostHandle h = NewHandle(0);
    Slot(h)->entries = std::move(entries);
    return h;
  }
  // The entries of a descriptor handle.
  const std::vector<FakeDescriptorEntry>& Entries(HostHandle h) { return Slot(h)->entries; }
  // Slots stay in slots_ after disposal, so a disposed handle's address is never handed out again
  // and Entries can still be read from it.
  bool Live(HostHandle h) const { return live_.count(h) != 0; }
  size_t LiveHandles() const { return live_.size(); }
  int unexpectedCalls = 0;

  static FakeDescriptorEntry Float(const char (&key)[5], double v) {
    return {HostFourCC(key), kDescTypeFloat, v, 0, 0};
  }
  static FakeDescriptorEntry Integer(const char (&key)[5], int32_t v) {
    return {HostFourCC(key), kDescTypeInteger, 0.0, v, 0};
  }
  static FakeDescriptorEntry Boolean(const char (&key)[5], uint8_t v) {
    return {HostFourCC(key), kDescTypeBoolean, 0.0, 0, v};
  }

 private:
  // A handle is the address of its slot, whose first field is the data pointer.
  struct HandleSlot {
    // data comes first so that *h yields the data pointer, as with a master pointer; it points
    // into bytes.
    void* data = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<FakeDescriptorEntry> entries;
  };
  struct Reader {
    // The reader copies the entries at open, so later changes to the descriptor do not reach it;
    // next indexes the entry GetKey returns next, and seen collects every key GetKey has returned.
    std::vector<FakeDescriptorEntry> entries;
    size_t next = 0;
    std::set<uint32_t> seen;
  };
  struct Writer {
    std::vector<FakeDescriptorEntry> entries;
  };

  static FakeDescriptorHost& Host() { return *gFakeDescriptorHost; }
  static HandleSlot* Slot(HostHandle h) { return reinterpret_cast<HandleSlot*>(h); }

  static HostHandle NewHandle(int32_t size) {
    auto slot = std::make_unique<HandleSlot>();
    // A negative size gives an empty block rather than a failure.
    slot->bytes.assign(size_t(size < 0 ? 0 : size), 0xCD);
    slot->data = slot->bytes.data();
    HostHandle h = reinterpret_cast<HostHandle>(slot.get());
    Host().slots_.push_back(std::move(slot));
    Host().live_.insert(h);
    return h;
  }
  static void DisposeHandle(HostHandle h) {
    // Every dispose is recorded, repeated ones included; the slot itself is kept.
    Host().disposed.push_back(h);
    Host().live_.erase(h);
  }
  static int32_t GetSize(HostHandle h) { return int32_t(Slot(h)->bytes.size()); }
  // Resizing always fails with -108, and the size never changes.
  static int16_t SetSize(HostHandle, int32_t) { return -108; }
  // No lock state is kept; the data pointer is returned as it is.
  static void* Lock(HostHandle h, uint8_t) { return *h; }
  static void Unlock(HostHandle) {}
  static void Unexpected() { ++Host().unexpectedCalls; }

  static DescriptorReadToken ReadOpen(HostHandle descriptor, const uint32_t* keys) {
    FakeDescriptorHost& host = Host();
    ++host.readOpens;
    host.keyList.clear();
    // The key list up to its 0 is recorded before the failure checks, so a failed open still shows
    // what was asked for. An injected failure or a null descriptor then returns null.
    for (const uint32_t* k = keys; *k != 0; ++k) host.keyList.push_back(*k);
    if (host.failReadOpen || !descriptor) return nullptr;
    auto reader = std::make_unique<Reader>();
    reader->entries = Slot(descriptor)->entries;
    host.readers_.push_back(std::move(reader));
    return host.readers_.back().get();
  }
  static int16_t ReadClose(DescriptorReadToken token) {
    FakeDescriptorHost& host = Host();
    ++host.readCloses;
    // Without an override, the close reports the missing-key result when any requested key was
    // never returned by GetKey. For keys {AMNT, RADS} over a descriptor holding only AMNT, RADS is
    // unseen and the result is kResultKeyMissing. The reader stays in readers_.
    if (host.closeOverride != 0) return host.closeOverride;
    const auto* reader = static_cast<Reader*>(token);
    for (uint32_t k : host.keyList) {
      if (!reader->seen.count(k)) return kResultKeyMissing;
    }
    return 0;
  }
  static uint8_t GetKey(DescriptorReadToken token, uint32_t* key, uint32_t* type, int32_t* flags) {
    auto* reader = static_cast<Reader*>(token);
    // Returns 0 once the entries run out; otherwise it advances, marks the key seen and reports it
    // with flags 0.
    if (reader->next >= reader->entries.size()) return 0;
    const FakeDescriptorEntry& e = reader->entries[reader->next++];
    reader->seen.insert(e.key);
    *key = e.key;
    *type = e.type;
    *flags = 0;
    return 1;
  }
  static const FakeDescriptorEntry& Current(DescriptorReadToken token) {
    auto* reader = static_cast<Reader*>(token);
    // Getters act on the entry GetKey returned last, so a GetKey must come first; the key is
    // logged even when the getter then fails on type.
    Host().keysGot.push_back(reader->entries[reader->next - 1].key);
    return reader->entries[reader->next - 1];
  }
  static int16_t GetInteger(DescriptorReadToken token, int32_t* v) {
    const FakeDescriptorEntry& e = Current(token);
    // A type mismatch returns getterError and leaves *v as it was.
    if (e.type != kDescTypeInteger) return Host().getterError;
    *v = e.i;
    return 0;
  }
  static int16_t GetFloat(DescriptorReadToken token, double* v) {
    const FakeDescriptorEntry& e = Current(token);
    if (e.type != kDescTypeFloat) return Host().getterError;
    *v = e.f;
    return 0;
  }
  static int16_t GetBoolean(DescriptorReadToken token, uint8_t* v) {
    const FakeDescriptorEntry& e = Current(token);
    if (e.type != kDescTypeBoolean) return Host().getterError;
    *v = e.b;
    return 0;
  }

  static DescriptorWriteToken WriteOpen() {
    FakeDescriptorHost& host = Host();
    ++host.writeOpens;
    // The call is counted before the injected failure returns null.
    if (host.failWriteOpen) return nullptr;
    host.writers_.push_back(std::make_unique<Writer>());
    return host.writers_.back().get();
  }
  static int16_t WriteClose(DescriptorWriteToken token, HostHandle* descriptor) {
    // The new descriptor holds the put entries in put order; the close always returns 0 and does
    // not touch any old descriptor.
    ++Host().writeCloses;
    *descriptor = Host().MakeDescriptor(static_cast<Writer*>(token)->entries);
    return 0;
  }
  static void Put(DescriptorWriteToken token, FakeDescriptorEntry e) {
    static_cast<Writer*>(token)->entries.push_back(e);
  }
  static int16_t PutInteger(DescriptorWriteToken token, uint32_t key, int32_t v) {
    Put(token, {key, kDescTypeInteger, 0.0, v, 0});
    return 0;
  }
  static int16_t PutFloat(DescriptorWriteToken token, uint32_t key, const double* v) {
    Put(token, {key, kDescTypeFloat, *v, 0, 0});
    return 0;
  }
  static int16_t PutBoolean(DescriptorWriteToken token, uint32_t key, uint8_t v) {
    Put(token, {key, kDescTypeBoolean, 0.0, 0, v});
    return 0;
  }
  static int16_t PutObject(DescriptorWriteToken, uint32_t, uint32_t, HostHandle) {
    // Objects are not supported: the call counts as unexpected and fails with -1.
    ++Host().unexpectedCalls;
    return -1;
  }

  // All slots, readers and writers live until the fake is destroyed.
  std::vector<std::unique_ptr<HandleSlot>> slots_;
  std::set<HostHandle> live_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::vector<std::unique_ptr<Writer>> writers_;
};
