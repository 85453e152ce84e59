// text_position.h: line and column of a byte of a scenario, for the
// messages about malformed JSON and about faults in the data. Called by the loader once a parse has
// failed, from the thread that read the file.
#ifndef DORVA_SCENARIO_TEXT_POSITION_H_
#define DORVA_SCENARIO_TEXT_POSITION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_file.h"

namespace dorva::scenario {

// Line and column (both from 1, the column in characters) reached after the
// bytes fed to it from the start of the input.
class LineCounter {
 public:
  void Feed(std::string_view bytes);
  // "LINE:COLUMN".
  std::string Text() const;

 private:
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  bool fed_ = false;
};

// "LINE:COLUMN" of the byte that follows `text_before`.
std::string TextPlace(std::string_view text_before);

// "LINE:COLUMN" of byte `offset` of `file`, read again from its start (a
// text read in place no longer holds the bytes as they were); "at byte N"
// when it cannot be read that far.
std::string FilePlace(platform::InputFile& file, std::size_t offset);

// The same for several bytes at once (in any order), in one pass: the
// place of each of `offsets`, in their order.
std::vector<std::string> TextPlaces(std::string_view text, const std::vector<std::size_t>& offsets);
std::vector<std::string> FilePlaces(platform::InputFile& file, const std::vector<std::size_t>& offsets);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_TEXT_POSITION_H_
