/* field_codec.h: reads and writes one field of a record buffer in the
 * encodings of layout.h, for hosts in C (C99 and later) and C++. Byte order
 * is fixed (little-endian) whatever the machine; fields are read and
 * written byte by byte or through memcpy, so any alignment and any byte
 * pattern is safe. Pure functions, callable from any thread. */
#ifndef DORVA_FIELD_CODEC_H_
#define DORVA_FIELD_CODEC_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "dorva/layout.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- real: IEEE 754 double, 8 bytes, little-endian ---- */

static inline uint64_t dorva_load_le64(const unsigned char* p) {
  return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24 |
         (uint64_t)p[4] << 32 | (uint64_t)p[5] << 40 | (uint64_t)p[6] << 48 | (uint64_t)p[7] << 56;
}

static inline void dorva_store_le64(unsigned char* p, uint64_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
  p[4] = (unsigned char)(v >> 32);
  p[5] = (unsigned char)(v >> 40);
  p[6] = (unsigned char)(v >> 48);
  p[7] = (unsigned char)(v >> 56);
}

static inline double dorva_load_real(const unsigned char* p) {
  const uint64_t bits = dorva_load_le64(p);
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

static inline void dorva_store_real(unsigned char* p, double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  dorva_store_le64(p, bits);
}

/* ---- whole: signed 32-bit integer, 4 bytes, little-endian ---- */

static inline int32_t dorva_load_whole(const unsigned char* p) {
  const uint32_t u = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  int32_t v; /* two's complement: the bits as they are */
  memcpy(&v, &u, sizeof v);
  return v;
}

static inline void dorva_store_whole(unsigned char* p, int32_t v) {
  uint32_t u;
  memcpy(&u, &v, sizeof u);
  p[0] = (unsigned char)u;
  p[1] = (unsigned char)(u >> 8);
  p[2] = (unsigned char)(u >> 16);
  p[3] = (unsigned char)(u >> 24);
}

/* ---- text: characters up to the first NUL, never past the field ---- */

/* The number of characters of a text field of `width` bytes. */
static inline size_t dorva_text_length(const unsigned char* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return n;
}

/* Copies the characters of a text field of `width` bytes into `out`, of
 * `out_size` bytes (at least 1), cut to out_size-1 and NUL-terminated.
 * Returns the number of characters copied. */
static inline size_t dorva_load_text(const unsigned char* p, size_t width, char* out, size_t out_size) {
  size_t n = dorva_text_length(p, width);
  if (n > out_size - 1) n = out_size - 1;
  memcpy(out, p, n);
  out[n] = '\0';
  return n;
}

/* Stores at most width-1 of the `length` characters of `text` and fills the
 * rest of the field with NUL bytes. Returns the number of characters
 * stored. */
static inline size_t dorva_store_text(unsigned char* p, size_t width, const char* text, size_t length) {
  const size_t n = length < width ? length : width - 1;
  if (n > 0) memcpy(p, text, n); /* text may be NULL when length is 0 */
  memset(p + n, 0, width - n);
  return n;
}

/* ---- date: byte 0 day, byte 1 month, bytes 2-3 year; zeros: no date ---- */

typedef struct dorva_date {
  unsigned char day;   /* 1..31, 0 with no date */
  unsigned char month; /* 1..12, 0 with no date */
  uint16_t year;
} dorva_date;

static inline dorva_date dorva_load_date(const unsigned char* p) {
  dorva_date d;
  d.day = p[0];
  d.month = p[1];
  d.year = (uint16_t)(p[2] | p[3] << 8);
  return d;
}

static inline void dorva_store_date(unsigned char* p, dorva_date d) {
  p[0] = d.day;
  p[1] = d.month;
  p[2] = (unsigned char)d.year;
  p[3] = (unsigned char)(d.year >> 8);
}

/* Four zero bytes: the field holds no date. */
static inline int dorva_date_is_empty(dorva_date d) { return d.day == 0 && d.month == 0 && d.year == 0; }

/* ---- the trace record RRU:RECORD: DORVA_RRU_SIZE characters, space-padded ---- */

/* The length of the line in a trace record, without its trailing spaces. */
static inline size_t dorva_trace_length(const char* record) {
  size_t n = DORVA_RRU_SIZE;
  while (n > 0 && record[n - 1] == ' ') --n;
  return n;
}

#ifdef __cplusplus
}
#endif

#endif /* DORVA_FIELD_CODEC_H_ */
