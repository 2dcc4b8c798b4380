/*
 * Checks and drives the host's descriptor procedures that read and write scripted parameters.
 * DescriptorProcsAvailable and the proc-table checks accept a table only when its version matches,
 * its count is large enough and every procedure pointer is set; a newer version is reported
 * through the optional flag. LoadScriptedKeys opens a reader over the record's descriptor with a
 * zero-ended key list. It copies each known key into its field of the parameter block, closes the
 * reader (which disposes the descriptor) and records whether the host asks for the dialog.
 * StoreScriptedKeys writes every key's field and hands the new descriptor to the record. Both
 * return 0 at once when the procedures are unavailable.
 */
#include "shell/descriptor_helpers.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>

#include "shell/host_handles.h"

namespace {

constexpr int16_t kDescriptorVersion = 0;
// The least procedure counts the read and write tables must declare; they equal the pointers
// tested below, which the static_asserts check.
constexpr int16_t kReadProcCount = 18;
constexpr int16_t kWriteProcCount = 16;
constexpr int16_t kProcTableVersion = 1;

// A version above the supported one sets the newer flag; any other mismatch fails quietly.
bool VersionSupported(int16_t version, int16_t supported, bool* newer) {
  if (version > supported) {
    if (newer) *newer = true;
    return false;
  }
  return version == supported;
}

template <typename Proc, size_t n>
bool AllPresent(Proc (&procs)[n]) {
  return std::all_of(std::begin(procs), std::end(procs), [](Proc p) { return p != nullptr; });
}

// Every pointer is required, the unused ones included.
bool ReadProcsPresent(const DescriptorReadProcs& r) {
  return r.open && r.close && r.getKey && r.getInteger && r.getFloat && r.unused6 &&
         r.getBoolean && AllPresent(r.unused);
}

bool WriteProcsPresent(const DescriptorWriteProcs& w) {
  return w.open && w.close && w.putInteger && w.putFloat && w.unused5 && w.putBoolean &&
         AllPresent(w.unused7_11) && w.putObject && AllPresent(w.unused13_16);
}
// Each structure's size must equal 8 bytes plus the counted pointers, so a procedure added to
// either structure stops the build while the tests above and the counts lag behind.
static_assert(sizeof(DescriptorReadProcs) == 8 + kReadProcCount * sizeof(void*),
              "every read procedure is tested");
static_assert(sizeof(DescriptorWriteProcs) == 8 + kWriteProcCount * sizeof(void*),
              "every write procedure is tested");

template <int n>
bool ProcTableAvailable(const HostProcTable<n>* t, bool* newer) {
  if (!t || !VersionSupported(t->version, kProcTableVersion, newer)) return false;
  // The count may exceed n; a smaller count rejects the table.
  return t->count >= n && AllPresent(t->procs);
}

}  // namespace

bool DescriptorProcsAvailable(const HostDescriptorParams* p, bool* newer) {
  if (!p || !VersionSupported(p->version, kDescriptorVersion, newer)) return false;
  const DescriptorReadProcs* r = p->readProcs;
  const DescriptorWriteProcs* w = p->writeProcs;
  if (!r || !w) return false;
  // Counts are compared signed: a negative count is a broken table, not a huge one.
  if (!VersionSupported(r->version, kDescriptorVersion, newer) || r->count < kReadProcCount) {
    return false;
  }
  if (!VersionSupported(w->version, kDescriptorVersion, newer) || w->count < kWriteProcCount) {
    return false;
  }
  return ReadProcsPresent(*r) && WriteProcsPresent(*w);
}

bool PlayInfoShowsDialog(const HostDescriptorParams* p) { return p->playInfo == 1; }

int16_t CloseDescriptorReader(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorReadToken& token) {
  // The reader is closed before the descriptor it read is disposed, and the record's descriptor
  // and the token both end NULL.
  const int16_t r = p->readProcs->close(token);
  if (p->descriptor) DisposeHostHandle(handleProcs, p->descriptor);
  p->descriptor = nullptr;
  token = nullptr;
  return r;
}

int16_t CloseDescriptorWriter(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorWriteToken& token) {
  // The old descriptor goes first; the writer's close then gives the new one, which the record
  // keeps. The close's own result is not looked at, and 0 is returned.
  if (p->descriptor) DisposeHostHandle(handleProcs, p->descriptor);
  HostHandle written = nullptr;
  p->writeProcs->close(token, &written);
  p->descriptor = written;
  p->recordInfo = 0;
  token = nullptr;
  return 0;
}

int16_t PutObjectAndDispose(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                            DescriptorWriteToken token, uint32_t key, uint32_t type,
                            HostHandle& object) {
  const int16_t r = p->writeProcs->putObject(token, key, type, object);
  // The object is disposed and cleared only when the host accepted it; on failure the caller still
  // owns it.
  if (r == 0) {
    DisposeHostHandle(handleProcs, object);
    object = nullptr;
  }
  return r;
}

bool ProcTable2Available(const HostProcTable<2>* t, bool* newer) {
  return ProcTableAvailable(t, newer);
}

bool ProcTable3Available(const HostProcTable<3>* t, bool* newer) {
  return ProcTableAvailable(t, newer);
}

namespace {

// The block as it stands now: taken anew after every host call, which may have moved it.
template <typename T>
T FieldValue(HostHandle block, const ScriptingKey& k) {
  T v;
  // memcpy reads the field at any offset, whatever its alignment.
  std::memcpy(&v, static_cast<const uint8_t*>(*block) + k.offset, sizeof v);
  return v;
}
template <typename T>
void SetField(HostHandle block, size_t offset, T v) {
  std::memcpy(static_cast<uint8_t*>(*block) + offset, &v, sizeof v);
}

const ScriptingKey* FindKey(std::span<const ScriptingKey> keys, uint32_t key) {
  for (const ScriptingKey& k : keys) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

// The getter writes into a local that starts as the field, so a getter that writes nothing
// leaves the field as it was.
template <typename T, typename Getter>
int16_t ReadInto(HostHandle block, const ScriptingKey& k, Getter get) {
  T v = FieldValue<T>(block, k);
  const int16_t err = get(&v);
  SetField(block, k.offset, v);
  return err;
}

int16_t ReadKey(const DescriptorReadProcs* r, DescriptorReadToken token, HostHandle block,
                const ScriptingKey& k, ScriptedFloats floats) {
  if (k.type == kDescTypeInteger) {
    return ReadInto<int32_t>(block, k, [&](int32_t* v) { return r->getInteger(token, v); });
  }
  if (k.type == kDescTypeBoolean) {
    return ReadInto<uint8_t>(block, k, [&](uint8_t* v) { return r->getBoolean(token, v); });
  }
  if (floats == ScriptedFloats::AsGiven) {
    return ReadInto<double>(block, k, [&](double* v) { return r->getFloat(token, v); });
  }
  double d = 0.0;
  const int16_t err = r->getFloat(token, &d);
  // The value is rounded through float before storing, so the field holds a float value widened to
  // double.
  if (err == 0) SetField(block, k.offset, double(float(d)));
  return err;
}

}  // namespace

int16_t LoadScriptedKeys(PluginGlobals* g, HostHandle block, size_t queryDialogOffset,
                         std::span<const ScriptingKey> keys, std::span<const uint32_t> readOrder,
                         ScriptedFloats floats) {
  HostFilterRecord* record = g->filterRecord;
  HostDescriptorParams* p = record->descriptorParameters;
  if (!DescriptorProcsAvailable(p)) return 0;

  // The host may keep the list until the close, and some hosts write into it.
  std::array<uint32_t, kMaxScriptedKeys + 1> keyList{};
  // With no read order the keys are asked for in their own order.
  const size_t count = readOrder.empty() ? keys.size() : readOrder.size();
  assert(count <= kMaxScriptedKeys);
  // The loop stops at kMaxScriptedKeys, so the array's last entry stays 0 and ends the list.
  for (size_t i = 0; i < count && i < kMaxScriptedKeys; ++i) {
    keyList[i] = readOrder.empty() ? keys[i].key : readOrder[i];
  }

  int16_t err = 0;
  const DescriptorReadProcs* r = p->readProcs;
  if (DescriptorReadToken token = r->open(p->descriptor, keyList.data())) {
    uint32_t key = 0, type = 0;
    int32_t flags = 0;
    while (r->getKey(token, &key, &type, &flags)) {
      // Keys the table does not name are skipped; each read result is replaced by the close's
      // below.
      if (const ScriptingKey* k = FindKey(keys, key)) err = ReadKey(r, token, block, *k, floats);
    }
    err = CloseDescriptorReader(p, record->handleProcs, token);
    // A missing key is not reported to the host's result.
    if (err != 0 && err != kResultKeyMissing) *g->result = err;
  }
  // Set even when the reader cannot be opened: 1 only when playInfo is 1.
  SetField<uint8_t>(block, queryDialogOffset, PlayInfoShowsDialog(p) ? 1 : 0);
  return err;
}

int16_t StoreScriptedKeys(PluginGlobals* g, HostHandle block, std::span<const ScriptingKey> keys) {
  HostFilterRecord* record = g->filterRecord;
  HostDescriptorParams* p = record->descriptorParameters;
  if (!DescriptorProcsAvailable(p)) return 0;
  const DescriptorWriteProcs* w = p->writeProcs;
  DescriptorWriteToken token = w->open();
  if (!token) return 0;
  // Every key is written, in the table's order, with its type chosen as in ReadKey; the put
  // results are not checked.
  for (const ScriptingKey& k : keys) {
    if (k.type == kDescTypeInteger) {
      w->putInteger(token, k.key, FieldValue<int32_t>(block, k));
    } else if (k.type == kDescTypeBoolean) {
      w->putBoolean(token, k.key, FieldValue<uint8_t>(block, k));
    } else {
      const double v = FieldValue<double>(block, k);
      w->putFloat(token, k.key, &v);
    }
  }
  return CloseDescriptorWriter(p, record->handleProcs, token);
}
