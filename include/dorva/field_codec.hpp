// field_codec.hpp: the field encodings of layout.h for C++ code: the C
// codec of field_codec.h with C++ types (std::string_view for texts, a
// comparable PackedDate). Pure functions, callable from any thread.
#ifndef DORVA_FIELD_CODEC_HPP_
#define DORVA_FIELD_CODEC_HPP_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dorva/field_codec.h"

namespace dorva::codec {

inline double LoadReal(const unsigned char* p) { return dorva_load_real(p); }

inline void StoreReal(unsigned char* p, double v) { dorva_store_real(p, v); }

inline std::int32_t LoadWhole(const unsigned char* p) { return dorva_load_whole(p); }

inline void StoreWhole(unsigned char* p, std::int32_t v) { dorva_store_whole(p, v); }

// The characters of a text field of `width` bytes: up to its first NUL,
// never past the field.
inline std::string_view LoadText(const unsigned char* p, std::size_t width) {
  return {reinterpret_cast<const char*>(p), dorva_text_length(p, width)};
}

// Stores at most width-1 characters of `text` and fills the rest of the
// field with NUL bytes. Returns the number of characters stored.
inline std::size_t StoreText(unsigned char* p, std::size_t width, std::string_view text) {
  return dorva_store_text(p, width, text.data(), text.size());
}

// A packed date field as it is stored: four zero bytes mean no date.
struct PackedDate {
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  bool IsEmpty() const { return day == 0 && month == 0 && year == 0; }
  friend bool operator==(const PackedDate&, const PackedDate&) = default;
};

inline PackedDate LoadDate(const unsigned char* p) {
  const dorva_date d = dorva_load_date(p);
  return {d.day, d.month, d.year};
}

inline void StoreDate(unsigned char* p, PackedDate d) {
  dorva_store_date(p, dorva_date{d.day, d.month, d.year});
}

}  // namespace dorva::codec

#endif  // DORVA_FIELD_CODEC_HPP_
