#include "shell/descriptor_helpers.h"

#include <algorithm>
#include <iterator>

#include "shell/host_handles.h"

namespace {

constexpr int16_t kDescriptorVersion = 0;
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

bool ReadProcsPresent(const DescriptorReadProcs& r) {
  return r.open && r.close && r.getKey && r.getInteger && r.getFloat && r.unused6 &&
         r.getBoolean && AllPresent(r.unused);
}

bool WriteProcsPresent(const DescriptorWriteProcs& w) {
  return w.open && w.close && w.putInteger && w.putFloat && w.unused5 && w.putBoolean &&
         AllPresent(w.unused7_11) && w.putObject && AllPresent(w.unused13_16);
}
static_assert(sizeof(DescriptorReadProcs) == 8 + kReadProcCount * sizeof(void*),
              "every read procedure is tested");
static_assert(sizeof(DescriptorWriteProcs) == 8 + kWriteProcCount * sizeof(void*),
              "every write procedure is tested");

template <int n>
bool ProcTableAvailable(const HostProcTable<n>* t, bool* newer) {
  if (!t || !VersionSupported(t->version, kProcTableVersion, newer)) return false;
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
  const int16_t r = p->readProcs->close(token);
  if (p->descriptor) DisposeHostHandle(handleProcs, p->descriptor);
  p->descriptor = nullptr;
  token = nullptr;
  return r;
}

int16_t CloseDescriptorWriter(HostDescriptorParams* p, const HostHandleProcs* handleProcs,
                              DescriptorWriteToken& token) {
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
