#include "scenario/scenario_loader.h"

#include <algorithm>
#include <exception>

#include "platform/input_file.h"
#include "platform/read_ahead_file.h"
#include "scenario/parallel_reading.h"
#include "scenario/scenario_parser.h"
#include "scenario/text_position.h"

namespace dorva::scenario {

bool ParseScenario(std::string_view json, std::string_view file_name, Scenario& out, std::string& error) {
  out = Scenario{};
  try {
    // A NUL-terminated copy, padded for the SIMD scans.
    std::string text(json);
    text.append(16, '\0');
    ParseFault fault;
    if (ParseScenarioText(text.data(), json.size(), out, fault)) return true;
    out = Scenario{};
    error = fault.syntax
                ? std::string(file_name) + ":" + TextPlace(json.substr(0, fault.offset)) + ": " + fault.what
                : std::string(file_name) + ": " + fault.what;
  } catch (const std::exception& e) {
    out = Scenario{};
    error = std::string(file_name) + ": cannot be read: " + e.what();
  }
  return false;
}

namespace {

// A regular file, read ahead of the parser. `opened` tells whether the
// buffer for it could be had.
bool LoadReadAhead(platform::InputFile& input, const std::string& path, Scenario& out, std::string& error,
                   bool& opened) {
  platform::ReadAheadFile file;
  opened = file.Open(input);
  if (!opened) return false;
  ParseFault fault;
  bool ok = false;
  for (;;) {
    out = Scenario{};
    ok = ParseScenarioText(file.data(), 0, out, fault, &file);
    if (!file.error().empty()) {
      error = path + ": cannot read: " + file.error();
      return false;
    }
    // The parser stops at the first byte not read yet: when it got there,
    // what it found says nothing about the file, which is read again whole.
    const bool ran_past = !file.complete() && (ok || (fault.syntax && fault.offset >= file.loaded()));
    if (!ran_past) break;
    file.ReadWhole();
  }
  if (ok) return true;
  error = fault.syntax ? path + ":" + FilePlace(input, fault.offset) + ": " + fault.what
                       : path + ": " + fault.what;
  return false;
}

// Anything else (a pipe, a terminal), read whole first.
bool LoadWhole(platform::InputFile& input, const std::string& path, Scenario& out, std::string& error) {
  std::string text;
  std::string why;
  if (!input.ReadAll(text, why)) {
    error = path + ": " + why;
    return false;
  }
  return ParseScenario(text, path, out, error);
}

}  // namespace

bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
  return LoadScenarioFile(path, LoadOptions{}, out, error);
}

bool LoadScenarioFile(const std::string& path, const LoadOptions& options, Scenario& out,
                      std::string& error) {
  out = Scenario{};
  platform::InputFile input;
  std::string why;
  if (!input.Open(path, why)) {
    error = path + ": " + why;
    return false;
  }
  bool ok = false;
  try {
    bool read = false;  // whether the file was read by one of the ways for regular files
    if (input.regular() && input.size() == 0) {
      ok = ParseScenario({}, path, out, error);  // nothing to read
      read = true;
    } else if (input.regular()) {
      // The reading by elements (on one thread too: its scan and element
      // reader are faster than the ordinary reading) gives up on any fault;
      // the ordinary reading then finds it and words it.
      ok = input.size() >= options.parallel_from_bytes &&
           ReadInParallel(input, std::max(options.jobs, 1u), options.window_bytes, out);
      read = ok;
      if (!ok) ok = LoadReadAhead(input, path, out, error, read);
    }
    if (!read) ok = LoadWhole(input, path, out, error);
  } catch (const std::exception& e) {
    ok = false;
    error = path + ": cannot be read: " + e.what();
  }
  if (!ok) out = Scenario{};
  return ok;
}

}  // namespace dorva::scenario
