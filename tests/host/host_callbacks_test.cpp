// Every procedure the host lends a plug-in, called the way a plug-in calls it, while the host's
// own work inside it throws: the plug-in must get the interface's failure answer, never the
// exception (which would cross its C frames).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "host/host.h"
#include "host/instance.h"

namespace {

using kxhost::CallbackFault;
using kxhost::Host;

// What the host hands a plug-in, with a live handle and open descriptor tokens to pass along.
struct Tables {
  // Builds the arguments from the one host: an 8-byte handle, a stored descriptor holding AAAA and
  // BBBB, a read token on it and a write token. Members are initialised in declaration order, so
  // keys, declared before reader, is ready when open reads it.
  explicit Tables(Host& host)
      : handles(host.handles.Procs()),
        basic(host.suites.Suite()),
        buffer(host.suites.Buffer()),
        access(host.suites.Access()),
        read(host.descriptors.ReadProcs()),
        write(host.descriptors.WriteProcs()),
        handle(handles->newHandle(8)),
        descriptor(host.descriptors.NewDescriptor(
            {{HostFourCC("AAAA"), int32_t(1)}, {HostFourCC("BBBB"), true}})),
        reader(read->open(descriptor, keys)),
        writer(write->open()) {
    // The getters read the first entry.
    uint32_t key = 0, type = 0;
    int32_t flags = 0;
    // Moves the reader onto the first entry, AAAA, so the getters have a current entry to read.
    read->getKey(reader, &key, &type, &flags);
  }

  HostHandleProcs* handles;
  HostBasicSuite* basic;
  const HostBufferSuite* buffer;
  const HostAccessSuite* access;
  DescriptorReadProcs* read;
  DescriptorWriteProcs* write;
  HostHandle handle;
  HostHandle descriptor;
  // A key array ending in 0, as open expects; it must stay declared before reader.
  const uint32_t keys[2] = {HostFourCC("AAAA"), 0};
  DescriptorReadToken reader;
  DescriptorWriteToken writer;
};

// How a procedure answers a failure.
enum class Answers {
  ResultCode,  // -108 when memory ran out, -1 otherwise
  Empty,       // NULL, 0 or no key
  Nothing,     // a procedure without an answer
};

// One procedure under test and the kind of answer it gives on failure.
struct ProcedureCase {
  const char* name;
  Answers answers;
  // Calls the procedure once; its answer as a number (an address: 0 for NULL, 1 otherwise).
  int64_t (*call)(Tables& t);
};

// Makes gtest print a case by its procedure's name.
void PrintTo(const ProcedureCase& c, std::ostream* os) { *os << c.name; }

// Reduces a pointer answer to 0 or 1, so an Empty answer compares as 0.
int64_t Address(const void* p) { return p ? 1 : 0; }

// Each case calls one slot once with the Tables' arguments, spare and unused slots included. Cases
// such as dispose and readClose consume what Tables prepared, so each run builds its own host and
// Tables.
const ProcedureCase kProcedures[] = {
    {"newHandle", Answers::Empty, [](Tables& t) { return Address(t.handles->newHandle(16)); }},
    {"dispose", Answers::Nothing, [](Tables& t) { t.handles->dispose(t.handle); return int64_t(0); }},
    {"getSize", Answers::Empty, [](Tables& t) { return int64_t(t.handles->getSize(t.handle)); }},
    {"setSize", Answers::ResultCode, [](Tables& t) { return int64_t(t.handles->setSize(t.handle, 32)); }},
    {"lock", Answers::Empty, [](Tables& t) { return Address(t.handles->lock(t.handle, 0)); }},
    {"unlock", Answers::Nothing, [](Tables& t) { t.handles->unlock(t.handle); return int64_t(0); }},
    {"spare1", Answers::Nothing, [](Tables& t) { t.handles->spare1(t.handle); return int64_t(0); }},
    {"spare2", Answers::Nothing, [](Tables& t) { t.handles->spare2(t.handle); return int64_t(0); }},
    {"acquire", Answers::ResultCode,
     [](Tables& t) {
       const void* suite = nullptr;
       return int64_t(t.basic->acquire(kBufferSuiteName, kBufferSuiteVersion, &suite));
     }},
    {"release", Answers::ResultCode,
     [](Tables& t) { return int64_t(t.basic->release(kBufferSuiteName, kBufferSuiteVersion)); }},
    {"bufferDispose", Answers::Nothing,
     [](Tables& t) {
       void* buffer = nullptr;
       t.buffer->dispose(&buffer);
       return int64_t(0);
     }},
    {"getPluginAccess", Answers::ResultCode,
     [](Tables& t) {
       HostAccessRef access = nullptr;
       return int64_t(t.access->getPluginAccess(nullptr, &access));
     }},
    {"getPlatformAccess", Answers::ResultCode,
     [](Tables& t) {
       HostPlatformAccess platform{};
       return int64_t(t.access->getPlatformAccess(nullptr, &platform));
     }},
    {"accessUnused", Answers::Nothing, [](Tables& t) { t.access->unused3(); return int64_t(0); }},
    {"readOpen", Answers::Empty,
     [](Tables& t) { return Address(t.read->open(t.descriptor, t.keys)); }},
    {"readClose", Answers::ResultCode, [](Tables& t) { return int64_t(t.read->close(t.reader)); }},
    {"getKey", Answers::Empty,
     [](Tables& t) {
       uint32_t key = 0, type = 0;
       int32_t flags = 0;
       return int64_t(t.read->getKey(t.reader, &key, &type, &flags));
     }},
    {"getInteger", Answers::ResultCode,
     [](Tables& t) {
       int32_t v = 0;
       return int64_t(t.read->getInteger(t.reader, &v));
     }},
    {"getFloat", Answers::ResultCode,
     [](Tables& t) {
       double v = 0;
       return int64_t(t.read->getFloat(t.reader, &v));
     }},
    {"getBoolean", Answers::ResultCode,
     [](Tables& t) {
       uint8_t v = 0;
       return int64_t(t.read->getBoolean(t.reader, &v));
     }},
    {"readUnused", Answers::Nothing, [](Tables& t) { t.read->unused[4](); return int64_t(0); }},
    {"writeOpen", Answers::Empty, [](Tables& t) { return Address(t.write->open()); }},
    {"writeClose", Answers::ResultCode,
     [](Tables& t) {
       HostHandle d = nullptr;
       return int64_t(t.write->close(t.writer, &d));
     }},
    {"putInteger", Answers::ResultCode,
     [](Tables& t) { return int64_t(t.write->putInteger(t.writer, HostFourCC("AAAA"), 1)); }},
    {"putFloat", Answers::ResultCode,
     [](Tables& t) {
       const double v = 0.5;
       return int64_t(t.write->putFloat(t.writer, HostFourCC("AAAA"), &v));
     }},
    {"putBoolean", Answers::ResultCode,
     [](Tables& t) { return int64_t(t.write->putBoolean(t.writer, HostFourCC("AAAA"), 1)); }},
    {"putObject", Answers::ResultCode,
     [](Tables& t) {
       return int64_t(t.write->putObject(t.writer, HostFourCC("AAAA"), HostFourCC("Objc"), t.handle));
     }},
    {"writeUnused", Answers::Nothing, [](Tables& t) { t.write->unused13_16[0](); return int64_t(0); }},
};

class HostCallbacks : public testing::TestWithParam<ProcedureCase> {};

// For each kind of fault a fresh host is built, and the first host callback after arming fails
// inside the host's own work. The procedure must not let an exception out, must answer its failure
// value, and must itself consume the fault, which shows that it counted as a host callback.
TEST_P(HostCallbacks, AnswerAFailureInsteadOfThrowing) {
  const ProcedureCase& c = GetParam();
  for (const CallbackFault fault : {CallbackFault::NoMemory, CallbackFault::Other}) {
    Host host;
    kxhost::CallScope scope(host.Context());
    Tables tables(host);
    ASSERT_NE(tables.reader, nullptr);
    ASSERT_NE(tables.writer, nullptr);
    // Armed after Tables is built, so the callbacks made while preparing the arguments are not
    // counted; the first callback counted is the procedure under test.
    kxhost::FailHostCallbackAt(1, fault);
    int64_t answer = 0;
    bool threw = false;
    try {
      answer = c.call(tables);
    } catch (...) {
      threw = true;
    }
    if (threw) {
      // Disarms the fault so it cannot strike later code.
      kxhost::FailHostCallbackAt(0);
      ADD_FAILURE() << "an exception left the procedure";
      continue;
    }
    // The fault was the procedure's own: the next callback is served.
    int32_t next = -1;
    // Had the procedure not consumed the fault, it would still be pending and would hit this
    // release, which would then answer a failure code instead of 0.
    EXPECT_NO_THROW(next = tables.basic->release(kBufferSuiteName, kBufferSuiteVersion));
    // Disarmed before the checks below, which may make further host callbacks.
    kxhost::FailHostCallbackAt(0);
    EXPECT_EQ(next, 0) << "the procedure did not count as a host callback";
    // Memory faults must map to kResultNoMemory, and any other fault to kResultFailure.
    const bool memory = fault == CallbackFault::NoMemory;
    switch (c.answers) {
      case Answers::ResultCode:
        EXPECT_EQ(answer, memory ? kResultNoMemory : kResultFailure) << (memory ? "memory" : "other");
        break;
      case Answers::Empty: EXPECT_EQ(answer, 0); break;
      case Answers::Nothing: break;
    }
    // One failure does not stick: the next call is served.
    if (c.answers != Answers::Nothing) {
      // A second, unfaulted call must answer something other than the failure answer.
      EXPECT_NE(c.call(tables), answer);
    }
  }
}

// The instances have no prefix and are named after their procedures.
INSTANTIATE_TEST_SUITE_P(, HostCallbacks, testing::ValuesIn(kProcedures),
                         [](const testing::TestParamInfo<ProcedureCase>& info) {
                           return std::string(info.param.name);
                         });

// The advanceState of an instance no run has taken over.
TEST(InstanceAdvanceState, AnswersAFailureInsteadOfThrowing) {
  // The plug-in is loaded once and shared; each fault kind gets its own host and instance.
  kxhost::Plugin plugin(std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf");
  for (const CallbackFault fault : {CallbackFault::NoMemory, CallbackFault::Other}) {
    Host host;
    kxhost::Instance instance(host, plugin);
    kxhost::FailHostCallbackAt(1, fault);
    int16_t answer = 0;
    // advanceState is called directly on the record, with no run having taken the instance over;
    // the armed fault strikes this first call.
    EXPECT_NO_THROW(answer = instance.record().advanceState());
    kxhost::FailHostCallbackAt(0);
    EXPECT_EQ(answer, fault == CallbackFault::NoMemory ? kResultNoMemory : kResultFailure);
    // Unfaulted, the same call succeeds, so the failure did not stick.
    EXPECT_EQ(instance.record().advanceState(), kResultOk);
  }
}

}  // namespace
