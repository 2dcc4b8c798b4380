/*
 * Reads a plug-in's terminology bytes front to back with FieldReader: a header, then only the
 * first suite and its first event, whose reply and direct parameter are read past, then that
 * event's parameters. Most header and suite fields are read only to reach what follows, and bytes
 * after the last parameter are ignored. The result is built apart and written to *terminology only
 * when every field has been read.
 */
#include "host/terminology.h"

namespace kxhost {

namespace {

// Fields back to back, without alignment; every read checks that the bytes hold it.
class FieldReader {
 public:
  explicit FieldReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool U8(uint8_t* v) {
    // bytes_.size() - at_ cannot wrap, since each read advances at_ only after this check and at_
    // never passes the size.
    if (bytes_.size() - at_ < 1) return false;
    *v = bytes_[at_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (bytes_.size() - at_ < 2) return false;
    *v = uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  // A four-character code: a little-endian int32, first character most significant.
  bool Code(uint32_t* v) {
    if (bytes_.size() - at_ < 4) return false;
    *v = uint32_t(bytes_[at_]) | uint32_t(bytes_[at_ + 1]) << 8 |
         uint32_t(bytes_[at_ + 2]) << 16 | uint32_t(bytes_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  // A length byte and that many characters.
  bool Pascal(std::string* s) {
    uint8_t n = 0;
    // A length of 0 gives an empty string. A length beyond the remaining bytes fails with the
    // length byte already consumed.
    if (!U8(&n) || bytes_.size() - at_ < n) return false;
    s->assign(bytes_.begin() + std::ptrdiff_t(at_), bytes_.begin() + std::ptrdiff_t(at_ + n));
    at_ += n;
    return true;
  }

 private:
  // A reference, so the reader must not outlive the bytes it was given.
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = "terminology: " + message;
  return false;
}

}  // namespace

bool ParseTerminology(const std::vector<uint8_t>& bytes, Terminology* terminology,
                      std::string* error) {
  FieldReader r(bytes);
  Terminology t;
  uint16_t format = 0, language = 0, script = 0, suites = 0, level = 0, version = 0,
           events = 0, flags = 0, count = 0;
  uint8_t major = 0, minor = 0;
  uint32_t code = 0;
  std::string text;
  if (!r.U16(&format) || !r.U8(&major) || !r.U8(&minor) || !r.U16(&language) ||
      !r.U16(&script) || !r.U16(&suites))
    return Fail(error, "the header ends early");
  // Only the suite count is checked; format, version, language and script are read past.
  if (suites == 0) return Fail(error, "no suite");
  if (!r.Pascal(&t.suiteName) || !r.Pascal(&t.suiteDescription) || !r.Code(&t.suiteCode) ||
      !r.U16(&level) || !r.U16(&version) || !r.U16(&events))
    return Fail(error, "the suite ends early");
  if (events == 0) return Fail(error, "the suite has no event");
  if (!r.Pascal(&t.eventName) || !r.Pascal(&t.eventDescription) || !r.Code(&t.eventClass) ||
      !r.Code(&t.eventCode))
    return Fail(error, "the event ends early");
  // The reply and the direct parameter: type, description, flags.
  for (int i = 0; i < 2; ++i) {
    if (!r.Code(&code) || !r.Pascal(&text) || !r.U16(&flags))
      return Fail(error, "the event ends early");
  }
  if (!r.U16(&count)) return Fail(error, "the event ends before its parameters");
  // Parameters are counted from 1 in the message, so a third parameter cut short reports
  // "terminology: parameter 3 ends early".
  for (uint16_t i = 0; i < count; ++i) {
    TerminologyParameter p;
    if (!r.Pascal(&p.name) || !r.Code(&p.key) || !r.Code(&p.type) || !r.Pascal(&p.description) ||
        !r.U16(&p.flags))
      return Fail(error, "parameter " + std::to_string(i + 1) + " ends early");
    t.parameters.push_back(std::move(p));
  }
  *terminology = std::move(t);
  return true;
}

}  // namespace kxhost
