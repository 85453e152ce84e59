/* headers_alone.c: a C translation unit built against include/ alone, as a
 * host in C is: it compiles the public headers with the binary-interface
 * checks of abi_checks.h, and runs the C codec over the byte patterns
 * whose encoding the record layout fixes. Built as C99 and C11 with
 * -pedantic -Werror, 64-bit and 32-bit. Exit status 0 when every check
 * holds; each failure is printed. */
#include <stdio.h>
#include <string.h>

#include "abi_checks.h"
#include "dorva/dorva.h"
#include "dorva/field_codec.h"
#include "dorva/layout.h"

static int failures;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

static int bytes_are(const unsigned char* p, const unsigned char* expected, size_t n) {
  return memcmp(p, expected, n) == 0;
}

static void reals(void) {
  /* 1.5 and -2.25 as IEEE 754 doubles, little-endian */
  static const unsigned char one_and_a_half[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  static const unsigned char minus_two_and_a_quarter[8] = {0, 0, 0, 0, 0, 0, 0x02, 0xC0};
  unsigned char field[1 + DORVA_REAL_WIDTH + 1];
  memset(field, 0xAA, sizeof field);
  dorva_store_real(field + 1, 1.5); /* any alignment */
  CHECK(bytes_are(field + 1, one_and_a_half, 8));
  CHECK(field[0] == 0xAA && field[9] == 0xAA);
  CHECK(dorva_load_real(field + 1) == 1.5);
  CHECK(dorva_load_real(minus_two_and_a_quarter) == -2.25);
}

static void wholes(void) {
  static const unsigned char minus_two[4] = {0xFE, 0xFF, 0xFF, 0xFF};
  static const unsigned char thirty[4] = {30, 0, 0, 0};
  unsigned char field[DORVA_WHOLE_WIDTH];
  dorva_store_whole(field, 30);
  CHECK(bytes_are(field, thirty, 4));
  CHECK(dorva_load_whole(minus_two) == -2);
  dorva_store_whole(field, INT32_MIN);
  CHECK(dorva_load_whole(field) == INT32_MIN);
  dorva_store_whole(field, INT32_MAX);
  CHECK(dorva_load_whole(field) == INT32_MAX);
}

static void texts(void) {
  unsigned char field[DORVA_CMP_CPTO_I_WIDTH];
  char out[DORVA_CMP_CPTO_I_WIDTH + 1];
  static const unsigned char full[5] = {'A', 'B', 'C', 'D', 'E'}; /* no NUL: ends at the width */
  static const unsigned char stored[5] = {'I', '0', '0', '1', 0};
  /* a text of n bytes holds n-1 characters; the rest is NUL */
  CHECK(dorva_store_text(field, sizeof field, "I0012345", 8) == 4);
  CHECK(bytes_are(field, stored, 5));
  CHECK(dorva_store_text(field, sizeof field, "K", 1) == 1);
  CHECK(field[1] == 0 && field[4] == 0);
  CHECK(dorva_store_text(field, sizeof field, NULL, 0) == 0 && field[0] == 0);
  CHECK(dorva_text_length(full, 5) == 5);
  CHECK(dorva_load_text(full, 5, out, sizeof out) == 5 && strcmp(out, "ABCDE") == 0);
  CHECK(dorva_load_text(full, 5, out, 3) == 2 && strcmp(out, "AB") == 0);
  CHECK(dorva_load_text(stored, 5, out, sizeof out) == 4 && strcmp(out, "I001") == 0);
}

static void dates(void) {
  static const unsigned char june_30_2026[4] = {30, 6, 0xEA, 0x07};
  unsigned char field[DORVA_DATE_WIDTH] = {1, 2, 3, 4};
  dorva_date d;
  d.day = 30;
  d.month = 6;
  d.year = 2026;
  dorva_store_date(field, d);
  CHECK(bytes_are(field, june_30_2026, 4));
  d = dorva_load_date(june_30_2026);
  CHECK(d.day == 30 && d.month == 6 && d.year == 2026 && !dorva_date_is_empty(d));
  memset(field, 0, sizeof field);
  CHECK(dorva_date_is_empty(dorva_load_date(field)));
}

static void trace_records(void) {
  char record[DORVA_RRU_SIZE];
  memset(record, ' ', sizeof record);
  CHECK(dorva_trace_length(record) == 0);
  memcpy(record, " Loc:CtlPag S", 13);
  CHECK(dorva_trace_length(record) == 13);
  memset(record, 'x', sizeof record);
  CHECK(dorva_trace_length(record) == DORVA_RRU_SIZE);
}

int main(void) {
  reals();
  wholes();
  texts();
  dates();
  trace_records();
  CHECK(DORVA_HOST_VERSION == DORVA_HOST_VERSION_1);
  return failures == 0 ? 0 : 1;
}
