#include "scenario/scenario_loader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "platform/input_file.h"
#include "platform/read_ahead_file.h"
#include "scenario/parallel_reading.h"
#include "scenario/scenario_parser.h"
#include "scenario/text_position.h"

namespace dorva::scenario {

namespace {

// The message of `fault` in the file `name`: a line for each fault in the
// data kept, one for the malformed JSON that stopped the reading, and the
// count of the faults not shown. `places` gives "LINE:COLUMN" of offsets.
template <typename Places>
std::string FaultMessage(std::string_view name, const ParseFault& fault, const Places& places) {
  std::vector<std::size_t> offsets;
  for (const DataFault& d : fault.data) offsets.push_back(d.offset);
  if (fault.syntax) offsets.push_back(fault.offset);
  const std::vector<std::string> at = places(offsets);
  std::string message;
  for (std::size_t i = 0; i < fault.data.size(); ++i) {
    if (i > 0) message += '\n';
    message += std::string(name) + ":" + at[i] + ": " + fault.data[i].what + fault.data[i].names;
  }
  if (fault.syntax) {
    if (!message.empty()) message += '\n';
    message += std::string(name) + ":" + at.back() + ": " + fault.what;
  }
  if (fault.data_count > fault.data.size()) {
    message += "\n" + std::string(name) + ": and " + std::to_string(fault.data_count - fault.data.size()) +
               " more errors (" + std::to_string(fault.data_count) + " in all)";
  }
  return message;
}

}  // namespace

bool ParseScenario(std::string_view json, std::string_view file_name, Scenario& out, std::string& error) {
  out = Scenario{};
  try {
    // A NUL-terminated copy, padded for the SIMD scans.
    std::string text(json);
    text.append(16, '\0');
    ParseFault fault;
    if (ParseScenarioText(text.data(), json.size(), out, fault)) return true;
    out = Scenario{};
    error = FaultMessage(file_name, fault,
                         [&](const std::vector<std::size_t>& offsets) { return TextPlaces(json, offsets); });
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
  error = FaultMessage(path, fault,
                       [&](const std::vector<std::size_t>& offsets) { return FilePlaces(input, offsets); });
  return false;
}

// "2 GiB", "440 MiB" or a count of bytes: the limit as the officer gave it.
std::string BytesText(std::uint64_t n) {
  for (const auto& [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
    if (n >= (std::uint64_t{1} << shift) && n % (std::uint64_t{1} << shift) == 0)
      return std::to_string(n >> shift) + unit;
  }
  return std::to_string(n) + " bytes";
}

// Anything else (a pipe, a terminal, a device), read as it comes, ahead of
// the parser as a regular file is, and copied to a scratch file: a stream
// that is not a scenario is refused at its first invalid byte, and a text
// the parser ran past the end of (a stretch longer than the read-ahead) is
// read to its end into the copy and read again from there.
bool LoadStream(platform::InputFile& input, const std::string& path, const LoadOptions& options,
                Scenario& out, std::string& error) {
  const std::string too_long = path + ": longer than " + BytesText(options.stream_limit_bytes) +
                               ", the most read from anything but a regular file (--stream-limit raises it)";
  platform::InputFile copy;
  if (!copy.OpenScratch(error)) {
    error = path + ": " + error;
    return false;
  }
  ParseFault fault;
  bool ok = false;
  bool ran_past = false;
  {
    platform::ReadAheadFile file;
    // The read-ahead region holds the limit and the byte past it, as far
    // as this program's address space can.
    const auto region = static_cast<std::size_t>(
        std::min<std::uint64_t>(options.stream_limit_bytes, std::numeric_limits<std::size_t>::max() / 2));
    if (!file.OpenStream(input, region, copy)) {
      error = path + ": cannot be read: no room for " + BytesText(options.stream_limit_bytes) +
              ", the most read from anything but a regular file (--stream-limit lowers it)";
      return false;
    }
    ok = ParseScenarioText(file.data(), 0, out, fault, &file);
    if (!file.error().empty()) {
      error = path + ": cannot read: " + file.error();
      return false;
    }
    if (file.loaded() > options.stream_limit_bytes) {
      error = too_long;
      return false;
    }
    ran_past = !file.complete() && (ok || (fault.syntax && fault.offset >= file.loaded()));
  }
  if (!ran_past) {
    if (ok) return true;
    error = fault.syntax ? path + ":" + FilePlace(copy, fault.offset) + ": " + fault.what
                         : path + ": " + fault.what;
    return false;
  }
  std::vector<char> block(std::size_t{1} << 20);
  for (;;) {
    const std::ptrdiff_t n = input.ReadAt(0, block.data(), block.size());
    if (n < 0) {
      error = path + ": cannot read: " + input.error();
      return false;
    }
    if (n == 0) break;
    if (copy.size() + static_cast<std::size_t>(n) > options.stream_limit_bytes) {
      error = too_long;
      return false;
    }
    if (!copy.Append(block.data(), static_cast<std::size_t>(n))) {
      error = path + ": cannot read: " + copy.error();
      return false;
    }
  }
  bool opened = false;
  if (LoadReadAhead(copy, path, out, error, opened)) return true;
  if (!opened) error = path + ": cannot be read: no room to read it again";
  return false;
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
    if (!input.regular()) {
      ok = LoadStream(input, path, options, out, error);
    } else if (input.size() == 0) {
      ok = ParseScenario({}, path, out, error);  // nothing to read
    } else {
      // The reading by elements (on one thread too: its scan and element
      // reader are faster than the ordinary reading) gives up on any fault;
      // the ordinary reading then finds it and words it.
      ok = input.size() >= options.parallel_from_bytes &&
           ReadInParallel(input, std::max(options.jobs, 1u), options.window_bytes, out);
      bool read = ok;
      if (!ok) ok = LoadReadAhead(input, path, out, error, read);
      if (!read) {
        error = path + ": cannot be read: no room for its read-ahead buffer";
        ok = false;
      }
    }
  } catch (const std::exception& e) {
    ok = false;
    error = path + ": cannot be read: " + e.what();
  }
  if (!ok) out = Scenario{};
  return ok;
}

}  // namespace dorva::scenario
