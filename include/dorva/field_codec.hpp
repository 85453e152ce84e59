// field_codec.hpp: reads and writes one field of a record buffer in the
// encodings of layout.h. Byte order is fixed (little-endian) whatever the
// machine; every access goes through memcpy, so any alignment and any byte
// pattern is safe. Pure functions, callable from any thread.
#ifndef DORVA_FIELD_CODEC_HPP_
#define DORVA_FIELD_CODEC_HPP_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dorva::codec {

inline std::uint64_t LoadLe64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void StoreLe64(unsigned char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

inline double LoadReal(const unsigned char* p) { return std::bit_cast<double>(LoadLe64(p)); }

inline void StoreReal(unsigned char* p, double v) { StoreLe64(p, std::bit_cast<std::uint64_t>(v)); }

inline std::int32_t LoadWhole(const unsigned char* p) {
  const std::uint32_t u =
      std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(u);
}

inline void StoreWhole(unsigned char* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

// The characters of a text field of `width` bytes: up to its first NUL,
// never past the field.
// Scanned in line: fields are a few bytes long and read many times per
// call, where a library call costs more than the scan.
inline std::string_view LoadText(const unsigned char* p, std::size_t width) {
  std::size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return {reinterpret_cast<const char*>(p), n};
}

// Stores at most width-1 characters of `text` and fills the rest of the
// field with NUL bytes. Returns the number of characters stored.
inline std::size_t StoreText(unsigned char* p, std::size_t width, std::string_view text) {
  const std::size_t n = text.size() < width ? text.size() : width - 1;
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, width - n);
  return n;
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
  return {p[0], p[1], static_cast<std::uint16_t>(p[2] | p[3] << 8)};
}

inline void StoreDate(unsigned char* p, PackedDate d) {
  p[0] = d.day;
  p[1] = d.month;
  p[2] = static_cast<unsigned char>(d.year);
  p[3] = static_cast<unsigned char>(d.year >> 8);
}

}  // namespace dorva::codec

#endif  // DORVA_FIELD_CODEC_HPP_
