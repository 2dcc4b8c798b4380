// A plug-in's scripting terminology ("AETE"), as the host reads it from the file: one suite
// with one event, whose parameters name the keys a script may use, with their types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxhost {

struct TerminologyParameter {
  std::string name;
  uint32_t key = 0;
  uint32_t type = 0;
  std::string description;
  uint16_t flags = 0;
};

struct Terminology {
  std::string suiteName;
  std::string suiteDescription;
  uint32_t suiteCode = 0;
  std::string eventName;
  std::string eventDescription;
  uint32_t eventClass = 0;
  uint32_t eventCode = 0;
  std::vector<TerminologyParameter> parameters;  // of the first event, in stored order
};

// Parses the terminology's fields up to the first event's parameters. False with a message
// in *error when the bytes end early or hold no suite or event.
bool ParseTerminology(const std::vector<uint8_t>& bytes, Terminology* terminology,
                      std::string* error);

}  // namespace kxhost
