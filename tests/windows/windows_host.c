/* windows_host.c: a payroll host of its own, written from the public
 * headers alone, as an integrator on Windows writes one. It loads dorva.dll
 * with LoadLibraryA, finds the entry points with GetProcAddress, registers a
 * binding of its own (records, concept file, trace, queue, services) and
 * settles the June example's loans, one road of a call each, checking every
 * row, the fields written back and the trace against the worked values.
 * Every function of dorva.h is called, every callback of both binding
 * versions is received. Built with -mrtd, so that every function not marked takes the other
 * convention: a callback type the header leaves unmarked does not compile,
 * an entry point it leaves unmarked moves the stack pointer, which every
 * call checks. Exit status 0 when every check holds. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "dorva/dorva.h"
#include "dorva/layout.h"

/* ---- The data module: one thread's records, the files, the queue ---- */

static unsigned char msp[DORVA_MSP_SIZE], cmp[DORVA_CMP_SIZE], cpr[DORVA_CPR_SIZE], tnm[DORVA_TNM_SIZE];
static unsigned char cpt[DORVA_CPT_SIZE];
static char rru[DORVA_RRU_SIZE];
static int cpt_file, cpt_key, rru_file, queue; /* their addresses name them */
/* Holds one row at a time: the module fills it and add_row copies it into rows before the next row
   overwrites it. */
static unsigned char queue_buffer[DORVA_TAB_ROW_SIZE];

/* A copy of one posted row. The code fills its whole width and carries no NUL, so it is compared
   by width and printed with a precision. */
struct row {
  char code[DORVA_TAB_CPTO_WIDTH];
  double amount;
  unsigned char between[8];
};
/* Sixteen is well above the three rows a loan can expect, so surplus rows are still counted and
   make check_loan fail. */
static struct row rows[16];
static int row_count;
/* One character more than a record, so that a line without trailing spaces still has room for its
   NUL. */
static char trace[16][DORVA_RRU_SIZE + 1];
static int trace_count;
/* Counted by both binding versions; main compares it before and after a call to prove that an
   unregistered module does not reach the host. */
static int thread_records_calls;

/* S009, which loan E1013 names, is absent here, so get_by_key answers "record not found" and that
   loan expects no insurance row. */
static const char* const concepts[] = {"K001", "K002", "K003", "I001", "I002",
                                       "I003", "S001", "S002", "KN01"};

struct variable {
  const char* name;
  const char* concept_code;
  const char* value;
};
/* Searched from the top by varcptgen, first match wins. A pair that is not listed, such as
   Msp:CtlPag with K002, answers the empty text with length 0. */
static const struct variable variables[] = {
    {"Msp:CtlPag", "K001", "S"},   {"Msp:CtlPag", "K003", "S"},    {"Msp:DebugDORVA", "K003", "1"},
    {"Msp:PerInt", "K003", "P"},   {"MSP:TpCalcInt", "I001", "N"}, {"MSP:TpCalcInt", "I003", "N"},
    {"MSP:DebugInt", "I003", "1"}, {"Seguro", "S002", "S"},
};

/* The balance of the loan being settled: fill sets it before the call and o_sldmsp hands it to the
   module during the call. */
static double balance;
static char failures;

/* The first argument after the condition must be a string literal, because it is joined to the
   prefix at compile time. A failed check is printed and remembered and the run goes on, so one run
   shows every mismatch. */
#define CHECK(cond, ...)                             \
  do {                                               \
    if (!(cond)) {                                   \
      fprintf(stderr, "windows_host: " __VA_ARGS__); \
      fputc('\n', stderr);                           \
      failures = 1;                                  \
    }                                                \
  } while (0)

/* The stack pointer: a call made under another convention than the callee's
 * leaves it moved by the size of the arguments. */
static __inline__ void* stack_pointer(void) {
  /* volatile matters: an asm without inputs could otherwise be computed once and reused for both
     readings, and the comparison in CALL_CHECKED would hold whatever the call did. movl with %esp
     ties this program to 32-bit x86. */
  void* sp;
  __asm__ volatile("movl %%esp, %0" : "=r"(sp));
  return sp;
}
/* The call is pasted in as a statement, so it may assign a result, but it must not use the name
   "before", which would mean the saved pointer here. */
#define CALL_CHECKED(what, call)                                                    \
  do {                                                                              \
    void* const before = stack_pointer();                                           \
    call;                                                                           \
    CHECK(stack_pointer() == before, "%s: the call moved the stack pointer", what); \
  } while (0)

/* ---- Fields in their encodings (little-endian, as x86 is) ---- */

static void store_text(unsigned char* record, int offset, int width, const char* text) {
  /* The zeros pad the field and end a shorter text. The copy is bounded by the text and not by the
     width, so the text must fit or it runs into the next field. */
  memset(record + offset, 0, (size_t)width);
  memcpy(record + offset, text, strlen(text));
}
/* memcpy is used because record offsets need not be aligned for a double or an int; a cast pointer
   would assume that they are. */
static void store_real(unsigned char* record, int offset, double v) { memcpy(record + offset, &v, sizeof v); }
static void store_whole(unsigned char* record, int offset, int v) { memcpy(record + offset, &v, sizeof v); }
static int load_whole(const unsigned char* record, int offset) {
  int v;
  memcpy(&v, record + offset, sizeof v);
  return v;
}
/* "YYYY-MM-DD" or "" into the packed date layout. */
static void store_date(unsigned char* record, int offset, const char* iso) {
  /* An empty date leaves all three at 0 and so stores four zero bytes, which load_date turns back
     into the empty text. */
  int y = 0, m = 0, d = 0;
  if (*iso) sscanf(iso, "%d-%d-%d", &y, &m, &d);
  record[offset] = (unsigned char)d;
  record[offset + 1] = (unsigned char)m;
  /* The year goes low byte first: 2026 is 0x07EA, stored as 0xEA and then 0x07. */
  record[offset + 2] = (unsigned char)(y & 0xff);
  record[offset + 3] = (unsigned char)(y >> 8);
}
static void load_date(const unsigned char* record, int offset, char* iso) {
  /* The shift binds tighter than the OR: 0xEA | 0x07 << 8 gives 2026 again. */
  const int y = record[offset + 2] | record[offset + 3] << 8;
  /* Only a date with every part zero counts as empty. Any other bytes are printed as they are, so
     a half-written date shows up in the comparison of check_loan. */
  if (y == 0 && record[offset] == 0 && record[offset + 1] == 0)
    iso[0] = 0;
  else
    sprintf(iso, "%04d-%02d-%02d", y, record[offset + 1], record[offset]);
}
/* Text compared as the payroll services compare: trailing spaces ignored. */
static int same_trimmed(const char* a, const char* b) {
  /* Lengths are counted without the trailing spaces and must agree before the bytes are compared:
     "K001  " equals "K001", and a text of spaces equals "". */
  size_t na = strlen(a), nb = strlen(b);
  while (na > 0 && a[na - 1] == ' ') --na;
  while (nb > 0 && b[nb - 1] == ' ') --nb;
  return na == nb && memcmp(a, b, na) == 0;
}

/* Variable names compared as the payroll services compare: ASCII case ignored. */
static int same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
    const char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
    if (x != y) return 0;
  }
  /* The loop ends when either name does, so the names are equal only if both stand at their NUL;
     "Seguro" against "Seguro1" compares NUL with '1' and fails. */
  return *a == *b;
}

/* ---- The binding ---- */

static dorva_thread_records records_view;

static const dorva_thread_records* DORVA_CALL thread_records(void) {
  /* The view is static and filled in main before the binding is registered, so the returned
     pointer stays valid after the callback ends. */
  ++thread_records_calls;
  return &records_view;
}
static void DORVA_CALL clear_record(void* file) {
  /* Handles are compared by address. Only the concept file has a record to clear here; any other
     handle is ignored. */
  if (file == &cpt_file) memset(cpt, 0, sizeof cpt);
}
static const char* DORVA_CALL get_by_key(void* file, void* key) {
  size_t i;
  /* The empty text means the record was found, any other text is the error. Both the file and the
     key handle must be the ones given in the records view. */
  if (file != &cpt_file || key != &cpt_key) return "no such file";
  /* The wanted code is read from the concept record itself, so the module must have put it there
     before the call; key only says which key to use. */
  for (i = 0; i < sizeof concepts / sizeof concepts[0]; ++i)
    if (strncmp((const char*)cpt, concepts[i], DORVA_CPT_CODIGO_WIDTH) == 0) return "";
  return "record not found";
}
static void DORVA_CALL add_record(void* file) {
  int n = DORVA_RRU_SIZE;
  /* With 16 lines kept, further ones are dropped and the count stays at 16, which no loan expects. */
  if (file != &rru_file || trace_count == 16) return;
  while (n > 0 && rru[n - 1] == ' ') --n;
  /* n may have come down to 0: a record of spaces is kept as an empty line and still counts. */
  memcpy(trace[trace_count], rru, (size_t)n);
  trace[trace_count++][n] = 0;
}
static void DORVA_CALL add_row(void* q) {
  struct row* r;
  if (q != &queue || row_count == 16) return;
  /* The row is copied at once because the module writes its next row into the same buffer. */
  r = &rows[row_count++];
  memcpy(r->code, queue_buffer + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH);
  memcpy(&r->amount, queue_buffer + DORVA_TAB_VALOR, sizeof r->amount);
  /* The bytes right after the code are taken too, so that main can see whether the module left
     them alone. */
  memcpy(r->between, queue_buffer + DORVA_TAB_CPTO_WIDTH, sizeof r->between);
}
static const char* DORVA_CALL varcptgen(const char* name, const char* arg2, const char* arg3,
                                        const char* concept_code, unsigned char option, size_t* length) {
  size_t i;
  (void)option;
  /* Both middle arguments must be "No" on every look-up; a different value is reported but the
     look-up still answers. */
  CHECK(strcmp(arg2, "No") == 0 && strcmp(arg3, "No") == 0, "VARCPTGEN(%s): middle arguments", name);
  for (i = 0; i < sizeof variables / sizeof variables[0]; ++i) {
    if (same_name(variables[i].name, name) && same_trimmed(variables[i].concept_code, concept_code)) {
      *length = strlen(variables[i].value);
      return variables[i].value;
    }
  }
  *length = 0;
  return "";
}
static double DORVA_CALL o_sldmsp(const char* concept_code, const char* loan, unsigned char option1,
                                  unsigned char option2, unsigned char option3) {
  (void)option1, (void)option2, (void)option3;
  /* Only the loan and capital concept now in the records have a balance. A question about any
     other gets 0, which then shows as wrong amounts. The loan field is read up to its first NUL,
     which the zero fill supplies while the number is shorter than the field. */
  if (strncmp(concept_code, (const char*)cmp + DORVA_CMP_CPTO_K, 4) != 0 ||
      !same_trimmed(loan, (const char*)msp + DORVA_MSP_PRESTAMO))
    return 0;
  return balance;
}

/* ---- The loans: the June example, with the rows worked out by hand ---- */

struct expected_row {
  const char* code;
  /* Compared with ==, so the worked value must be exactly the double the module posts, as 9.375 is
     for E1012. */
  double amount;
};
/* The table below fills this structure by position, so a field added or moved here has to be added
   or moved in every loan as well. */
struct loan {
  const char *empleado, *prestamo, *f_prestamo;
  double vlr_prestamo;
  int amortizacion;
  const char* pag_interes;
  double i;
  int per_i;
  const char *f_ult_dscto, *f_ult_int;
  double cuota, tasa_seg;
  const char* tp_ano;
  const char *cpto_k, *cpto_i;
  double vlr_i_exc;
  const char* cpto_s;
  double vlr_min_seg;
  const char* cpto_kn;
  double balance;
  /* Rows in the order they are posted. Entries left out of an initializer are zero, so a NULL code
     ends a list shorter than three. */
  struct expected_row rows[3];
  const char* f_ult_int_after; /* as the module leaves it */
  /* Differs from per_i where the module writes it back: E1006 starts with 0 and ends with 30. */
  int per_i_after;
  int trace_lines;
};

/* Interest and capital normally share the installment: for E1001, 400000 x 24% x 30 / 365.25 gives
   7885, and 50000 - 7885 leaves 42115. For E1004 the interest of 27660 exceeds the installment of
   5000, and the difference of 22660 is posted as a positive amount under KN01. For E1003 the
   capital is the whole balance of 20000, with 400 of interest, although the installment is 50000. */
static const struct loan loans[] = {
    /* normal interest, 365.25-day year, mode A; insurance on the loan amount */
    {"E1001",
     "PL-2026-0001",
     "2026-01-10",
     1000000,
     30,
     "A",
     24,
     0,
     "2026-05-15",
     "",
     50000,
     1.2,
     "J",
     "K002",
     "I001",
     0,
     "S001",
     0,
     "KN01",
     400000,
     {{"I001", 7885}, {"K002", 42115}, {"S001", 12}},
     "",
     0,
     0},
    /* normal interest, 360-day year, mode V; insurance on the balance */
    {"E1002",
     "PL-2025-0417",
     "2025-09-01",
     1500000,
     30,
     "V",
     24,
     30,
     "2026-05-31",
     "2026-05-31",
     300000,
     1.2,
     "C",
     "K002",
     "I001",
     0,
     "S002",
     500000,
     "KN01",
     900000,
     {{"I001", 12360}, {"K002", 287640}, {"S002", 10.8}},
     "2026-05-31",
     30,
     0},
    /* the bound of normal interest lowers the installment */
    {"E1003",
     "PL-2024-0102",
     "2024-07-01",
     600000,
     30,
     "A",
     24,
     30,
     "2026-05-31",
     "2026-05-31",
     50000,
     0,
     "C",
     "K002",
     "I001",
     0,
     "",
     0,
     "KN01",
     20000,
     {{"I001", 400}, {"K002", 20000}},
     "2026-05-31",
     30,
     0},
    /* mode V, negative capital posted under Cpto_KN */
    {"E1004",
     "PL-2026-0033",
     "2026-03-01",
     900000,
     30,
     "V",
     36,
     30,
     "2026-05-31",
     "2026-05-31",
     5000,
     0,
     "",
     "K002",
     "I001",
     0,
     "",
     0,
     "KN01",
     900000,
     {{"I001", 27660}, {"KN01", 22660}},
     "2026-05-31",
     30,
     0},
    /* interest by elapsed days, 365.25-day year */
    {"E1005",
     "PL-2025-0250",
     "2025-06-01",
     800000,
     30,
     "A",
     24,
     30,
     "2026-05-31",
     "2026-05-31",
     50000,
     1.2,
     "J",
     "K002",
     "I002",
     0,
     "S002",
     0,
     "KN01",
     500000,
     {{"I002", 9856}, {"K002", 40144}, {"S002", 6}},
     "2026-05-31",
     30,
     0},
    /* interest by elapsed days for a new loan: the dates written back */
    {"E1006",
     "PL-2026-0058",
     "2026-05-20",
     300000,
     30,
     "A",
     18,
     0,
     "",
     "",
     40000,
     0,
     "",
     "K002",
     "I002",
     0,
     "",
     0,
     "KN01",
     300000,
     {{"I002", 6000}, {"K002", 34000}},
     "2026-05-20",
     30,
     0},
    /* interest by elapsed days not yet due */
    {"E1007",
     "PL-2026-0071",
     "2026-06-05",
     250000,
     30,
     "A",
     18,
     0,
     "",
     "",
     25000,
     0,
     "J",
     "K002",
     "I002",
     0,
     "",
     0,
     "KN01",
     250000,
     {{"K002", 25000}},
     "2026-06-05",
     30,
     0},
    /* mode V with an amount excluded from interest */
    {"E1008",
     "PL-2025-0399",
     "2025-11-15",
     400000,
     30,
     "V",
     12,
     30,
     "2026-05-31",
     "2026-05-31",
     20000,
     0,
     "J",
     "K002",
     "I002",
     50000,
     "",
     0,
     "KN01",
     250000,
     {{"I002", 1774}, {"K002", 18226}},
     "2026-05-31",
     30,
     0},
    /* due by the date control, no interest concept */
    {"E1009", "AD-2026-0012", "2026-05-26", 120000, 15, "", 0,  0,     "2026-06-10",      "", 10000, 0,
     "",      "K001",         "",           0,      "", 0,  "", 90000, {{"K001", 10000}}, "", 0,     0},
    /* not due */
    {"E1010", "AD-2026-0005", "2026-03-15", 180000, 60, "", 0,  0,      "2026-05-15", "", 30000, 0,
     "",      "K001",         "",           0,      "", 0,  "", 150000, {{NULL, 0}},  "", 0,     0},
    /* due by the date control from the loan date; loan amount not above the minimum */
    {"E1011",
     "PL-2026-0090",
     "2026-05-10",
     2000000,
     45,
     "A",
     24,
     30,
     "",
     "2026-05-31",
     100000,
     1.2,
     "J",
     "K001",
     "I001",
     0,
     "S001",
     2000000,
     "KN01",
     1900000,
     {{"I001", 37454}, {"K001", 62546}},
     "2026-05-31",
     30,
     0},
    /* every trace switch on; normal interest for the installment days */
    {"E1012",
     "PL-2025-0777",
     "2025-12-01",
     750000,
     15,
     "A",
     24,
     15,
     "2026-06-05",
     "2026-06-05",
     40000,
     1.25,
     "C",
     "K003",
     "I003",
     10000,
     "S001",
     0,
     "KN01",
     610000,
     {{"I003", 6000}, {"K003", 34000}, {"S001", 9.375}},
     "2026-06-05",
     15,
     11},
    /* lower-case payment mode: no interest; insurance concept not in the file */
    {"E1013",
     "PL-2026-0102",
     "2026-04-01",
     500000,
     30,
     "a",
     24,
     30,
     "2026-05-31",
     "2026-05-31",
     45000,
     1.2,
     "J",
     "K002",
     "I002",
     0,
     "S009",
     0,
     "KN01",
     450000,
     {{"K002", 45000}},
     "2026-05-31",
     30,
     0},
};

static void fill(const struct loan* l) {
  /* Needed before every call, not only for a new loan: the module writes into the loan record, so
     a second run without it would start from the dates and Per_I the first one left. */
  memset(msp, 0, sizeof msp);
  memset(cmp, 0, sizeof cmp);
  store_text(msp, DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, l->empleado);
  store_text(msp, DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, l->prestamo);
  store_date(msp, DORVA_MSP_F_PRESTAMO, l->f_prestamo);
  store_real(msp, DORVA_MSP_VLR_PRESTAMO, l->vlr_prestamo);
  store_whole(msp, DORVA_MSP_AMORTIZACION, l->amortizacion);
  store_text(msp, DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, l->pag_interes);
  store_real(msp, DORVA_MSP_I, l->i);
  store_whole(msp, DORVA_MSP_PER_I, l->per_i);
  store_date(msp, DORVA_MSP_F_ULT_DSCTO, l->f_ult_dscto);
  store_date(msp, DORVA_MSP_F_ULT_INT, l->f_ult_int);
  store_real(msp, DORVA_MSP_CUOTA, l->cuota);
  store_real(msp, DORVA_MSP_TASA_SEG, l->tasa_seg);
  store_text(msp, DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, l->tp_ano);
  store_text(cmp, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, l->cpto_k);
  store_text(cmp, DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, l->cpto_i);
  store_real(cmp, DORVA_CMP_VLR_I_EXC, l->vlr_i_exc);
  store_text(cmp, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, l->cpto_s);
  store_real(cmp, DORVA_CMP_VLR_MIN_SEG, l->vlr_min_seg);
  store_text(cmp, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, l->cpto_kn);
  /* The balance is not part of any record; the module gets it only through o_sldmsp. */
  balance = l->balance;
}

static void check_loan(const struct loan* l) {
  int n = 0, k;
  char date[16];
  while (n < 3 && l->rows[n].code != NULL) ++n;
  /* A wrong count is reported first, then the rows that exist on both sides are still compared. */
  CHECK(row_count == n, "%s: %d rows, expected %d", l->empleado, row_count, n);
  /* Bounded by both counts: rows past row_count would be leftovers of an earlier loan, and rows
     past n have no expected code. */
  for (k = 0; k < n && k < row_count; ++k) {
    CHECK(strncmp(rows[k].code, l->rows[k].code, DORVA_TAB_CPTO_WIDTH) == 0 &&
              rows[k].amount == l->rows[k].amount,
          "%s: row %d is %.4s %.17g, expected %s %.17g", l->empleado, k, rows[k].code, rows[k].amount,
          l->rows[k].code, l->rows[k].amount);
  }
  /* F_Ult_Int and Per_I are checked for every loan, so a write where none is expected is noticed
     as well. */
  load_date(msp, DORVA_MSP_F_ULT_INT, date);
  CHECK(strcmp(date, l->f_ult_int_after) == 0, "%s: F_Ult_Int %s, expected %s", l->empleado, date,
        l->f_ult_int_after);
  CHECK(load_whole(msp, DORVA_MSP_PER_I) == l->per_i_after, "%s: Per_I %d, expected %d", l->empleado,
        load_whole(msp, DORVA_MSP_PER_I), l->per_i_after);
  CHECK(trace_count == l->trace_lines, "%s: %d trace lines, expected %d", l->empleado, trace_count,
        l->trace_lines);
}

/* ---- The binding of version 2: the same host, its context handed back ---- */

static int context_token;
static dorva_thread_records_v2 records_view_v2;
static int facts_calls;
static dorva_call_facts last_facts;

/* Used first in each version-2 callback. A wrong pointer is reported and the callback carries on,
   so the rows are still checked. */
#define CHECK_CONTEXT(context) CHECK((context) == &context_token, "a callback lost the host's context")

static const dorva_thread_records_v2* DORVA_CALL thread_records_v2(void* context) {
  CHECK_CONTEXT(context);
  /* Shares the counter with the first version's callback, so main can test either binding the same
     way. */
  ++thread_records_calls;
  return &records_view_v2;
}
static void DORVA_CALL clear_record_v2(void* context, void* file) {
  CHECK_CONTEXT(context);
  /* Passes on to the first version's function, as the other wrappers below do, so both bindings
     run the same host logic and differ only in the context. */
  clear_record(file);
}
static const char* DORVA_CALL get_by_key_v2(void* context, void* file, void* key) {
  CHECK_CONTEXT(context);
  return get_by_key(file, key);
}
static void DORVA_CALL add_record_v2(void* context, void* file) {
  CHECK_CONTEXT(context);
  add_record(file);
}
static void DORVA_CALL add_row_v2(void* context, void* q) {
  CHECK_CONTEXT(context);
  add_row(q);
}
static const char* DORVA_CALL varcptgen_v2(void* context, const char* name, const char* arg2,
                                           const char* arg3, const char* concept_code, unsigned char option,
                                           size_t* length) {
  CHECK_CONTEXT(context);
  return varcptgen(name, arg2, arg3, concept_code, option, length);
}
static double DORVA_CALL o_sldmsp_v2(void* context, const char* concept_code, const char* loan,
                                     unsigned char option1, unsigned char option2, unsigned char option3) {
  CHECK_CONTEXT(context);
  return o_sldmsp(concept_code, loan, option1, option2, option3);
}
static void DORVA_CALL facts_v2(void* context, const dorva_call_facts* facts) {
  CHECK_CONTEXT(context);
  /* Counted because main expects exactly one report for each settled call. */
  ++facts_calls;
  /* Copied so that main can read the facts after the call has returned, without relying on how
     long the module's own structure lives. */
  memcpy(&last_facts, facts, sizeof last_facts);
}

int main(int argc, char** argv) {
  /* The entry points' types as the header declares them, convention included. */
  typedef __typeof__(&DORVA) entry_fn;
  /* __typeof__ does not evaluate its operand, so these types come from the header without linking
     to the library; the functions themselves are found at run time. */
  typedef __typeof__(&dorva_set_host) set_host_fn;
  typedef __typeof__(&dorva_set_host_v2) set_host_v2_fn;
  typedef __typeof__(&dorva_clear_host) clear_host_fn;
  typedef __typeof__(&dorva_last_error) last_error_fn;
  typedef __typeof__(&dorva_version) version_fn;
  typedef __typeof__(&dorva_host_versions) host_versions_fn;
  HMODULE library;
  entry_fn entry;
  set_host_fn set_host;
  set_host_v2_fn set_host_v2;
  clear_host_fn clear_host;
  last_error_fn last_error;
  version_fn version;
  host_versions_fn host_versions;
  const char* version_text = NULL;
  unsigned versions = 0;
  dorva_host host;
  dorva_host_v2 host_v2;
  size_t i;
  int b, result;

  /* The first argument may name another path to the library; otherwise the usual Windows search
     finds dorva.dll. */
  library = LoadLibraryA(argc > 1 ? argv[1] : "dorva.dll");
  if (library == NULL) {
    fprintf(stderr, "windows_host: cannot load %s (error %lu)\n", argc > 1 ? argv[1] : "dorva.dll",
            GetLastError());
    return 1;
  }
  /* The step through void (*)(void) is the generic function pointer type that GCC accepts in such
     casts without a warning about mismatched function types. */
  entry = (entry_fn)(void (*)(void))GetProcAddress(library, "DORVA");
  set_host = (set_host_fn)(void (*)(void))GetProcAddress(library, "dorva_set_host");
  set_host_v2 = (set_host_v2_fn)(void (*)(void))GetProcAddress(library, "dorva_set_host_v2");
  clear_host = (clear_host_fn)(void (*)(void))GetProcAddress(library, "dorva_clear_host");
  last_error = (last_error_fn)(void (*)(void))GetProcAddress(library, "dorva_last_error");
  version = (version_fn)(void (*)(void))GetProcAddress(library, "dorva_version");
  host_versions = (host_versions_fn)(void (*)(void))GetProcAddress(library, "dorva_host_versions");
  if (entry == NULL || set_host == NULL || set_host_v2 == NULL || clear_host == NULL || last_error == NULL ||
      version == NULL || host_versions == NULL) {
    fprintf(stderr, "windows_host: the entry points are not exported by their plain names\n");
    return 1;
  }
  /* With the callee cleaning the stack, the usual decorated form appends the argument bytes, 4
     here for one pointer. GetProcAddress has to miss this form, as callers use the plain name. */
  CHECK(GetProcAddress(library, "_dorva_set_host@4") == NULL, "a decorated name is exported");

  records_view.msp = msp;
  records_view.cmp = cmp;
  records_view.cpr = cpr;
  records_view.tnm = tnm;
  records_view.cpt = cpt;
  records_view.rru = rru;
  records_view.cpt_file = &cpt_file;
  records_view.cpt_key = &cpt_key;
  records_view.rru_file = &rru_file;

  /* Zeroed first, so a member that is not assigned below is null rather than whatever was on the
     stack. */
  memset(&host, 0, sizeof host);
  host.version = DORVA_HOST_VERSION;
  host.thread_records = thread_records;
  host.clear_record = clear_record;
  host.get_by_key = get_by_key;
  host.add_record = add_record;
  host.queue_buffer = queue_buffer;
  host.queue = &queue;
  host.add_row = add_row;
  host.varcptgen = varcptgen;
  host.o_sldmsp = o_sldmsp;

  CALL_CHECKED("DORVA", entry()); /* no host yet: nothing happens */
  /* Both counters are still at their static zero, so any callback made by the call above would
     show here. */
  CHECK(thread_records_calls == 0 && row_count == 0, "DORVA without a host reached the host");
  CALL_CHECKED("dorva_version", version_text = version());
  CHECK(version_text != NULL && strcmp(version_text, DORVA_PROJECT_VERSION) == 0, "dorva_version: %s",
        version_text ? version_text : "NULL");
  CALL_CHECKED("dorva_host_versions", versions = host_versions());
  /* Bit n stands for binding version n, so versions 1 and 2 together give 2 + 4 = 6. */
  CHECK(versions == ((1u << 1) | (1u << 2)), "dorva_host_versions: %#x", versions);
  CALL_CHECKED("dorva_set_host", result = set_host(NULL));
  CHECK(result == -1, "dorva_set_host(NULL) accepted");
  CALL_CHECKED("dorva_last_error", result = last_error());
  CHECK(result == DORVA_ERR_NULL_HOST, "dorva_last_error after a NULL binding: %d", result);
  /* One function is taken out to see the binding refused with its own error code; it must be put
     back before the real registration. */
  host.o_sldmsp = NULL;
  CHECK(set_host(&host) == -1, "an incomplete binding accepted");
  CHECK(last_error() == DORVA_ERR_MISSING_FUNCTION, "dorva_last_error after an incomplete binding");
  host.o_sldmsp = o_sldmsp;
  CALL_CHECKED("dorva_set_host", result = set_host(&host));
  /* The last error has to read DORVA_OK again here, although the two refused bindings before had
     set it. */
  CHECK(result == 0 && last_error() == DORVA_OK, "the binding refused");

  /* The period and the payroll-type values are the same for all loans. They are stored once
     because fill clears only the loan and concept-link records. */
  store_date(cpr, DORVA_CPR_F_INI, "2026-06-01");
  store_date(cpr, DORVA_CPR_F_FIN, "2026-06-30");
  store_real(tnm, DORVA_TNM_DIAS_P, 30);
  store_real(tnm, DORVA_TNM_FAC_SEG, 1);
  store_real(tnm, DORVA_TNM_DIV_SEG, 30);
  /* The 8 bytes between code and amount belong to the data module. */
  for (b = 0; b < 8; ++b) queue_buffer[DORVA_TAB_CPTO_WIDTH + b] = (unsigned char)(0xA0 + b);

  for (i = 0; i < sizeof loans / sizeof loans[0]; ++i) {
    fill(&loans[i]);
    /* The callbacks append to rows and trace, so both counts go back to 0 before the call;
       otherwise the loan would be checked against its predecessor's output. */
    row_count = 0;
    trace_count = 0;
    CALL_CHECKED("DORVA", entry());
    check_loan(&loans[i]);
    /* b runs over the bytes of all rows: b = 13 is byte 5 of row 1 and must still be 0xA5. */
    for (b = 0; b < row_count * 8; ++b)
      CHECK(rows[b / 8].between[b % 8] == 0xA0 + b % 8, "%s: the data module's bytes of a row changed",
            loans[i].empleado);
  }
  /* The trace of E1012 as the example shows it: its first and last lines. */
  CHECK(strcmp(trace[0],
               " Loc:CtlPag S MSP:EMPLEADO E1012 CMP:Cpto_I I003 Prestamo PL-2025-0777 tnm:dias_p 30") == 0,
        "first trace line: [%s]", trace[0]);
  /* Index 10 is the last of the eleven lines of E1012. Its text is still here after the loop
     because E1013 comes last and writes no trace, and resetting trace_count does not erase lines.
     The 34000 is the installment of 40000 less the interest of 6000. */
  CHECK(strcmp(trace[10],
               "Calcula Capital Prestamo PL-2025-0777 empleado E1012 saldo$ 610000 CMP:Cpto_K K003 CuotaK$ "
               "34000") == 0,
        "last trace line: [%s]", trace[10]);

  /* Unregistered, calls do nothing. */
  CALL_CHECKED("dorva_clear_host", clear_host());
  /* The earlier loans have raised the counter, so its present value is kept in b and compared, not
     tested against 0. */
  b = thread_records_calls;
  fill(&loans[0]);
  row_count = 0;
  CALL_CHECKED("DORVA", entry());
  CHECK(thread_records_calls == b && row_count == 0, "DORVA after dorva_clear_host reached the host");

  /* The same host as version 2: every callback takes the context first, and
   * each call's facts come back. The first loan and the traced one. */
  records_view_v2.records = records_view;
  /* The records view was copied by value just above, which works because records_view was already
     filled for the first binding. */
  memset(&host_v2, 0, sizeof host_v2);
  host_v2.version = DORVA_HOST_VERSION_2;
  host_v2.context = &context_token;
  host_v2.thread_records = thread_records_v2;
  host_v2.clear_record = clear_record_v2;
  host_v2.get_by_key = get_by_key_v2;
  host_v2.add_record = add_record_v2;
  host_v2.queue_buffer = queue_buffer;
  host_v2.queue = &queue;
  host_v2.add_row = add_row_v2;
  host_v2.varcptgen = varcptgen_v2;
  host_v2.o_sldmsp = o_sldmsp_v2;
  /* The first binding has no counterpart to this callback; it delivers the figures checked in the
     loop below. */
  host_v2.facts = facts_v2;
  CALL_CHECKED("dorva_set_host_v2", result = set_host_v2(&host_v2));
  CHECK(result == DORVA_OK, "the version-2 binding refused: %d", result);
  /* A step of 11 over the 13 loans visits indexes 0 and 11, E1001 and E1012. Loans added or moved
     in the table change which ones run here. */
  for (i = 0; i < sizeof loans / sizeof loans[0]; i += 11) {
    fill(&loans[i]);
    row_count = 0;
    trace_count = 0;
    facts_calls = 0;
    CALL_CHECKED("DORVA", entry());
    check_loan(&loans[i]);
    CHECK(facts_calls == 1, "%s: %d facts callbacks, expected 1", loans[i].empleado, facts_calls);
    /* rows[0] is the interest row for both loans visited, 7885 and 6000, and both expect normal
       interest and a posted insurance. A loan without these would need its own expected facts. */
    CHECK(last_facts.due == 1 && last_facts.interest == loans[i].rows[0].amount &&
              last_facts.interest_method == DORVA_INTEREST_NORMAL &&
              last_facts.insurance_outcome == DORVA_INSURANCE_POSTED,
          "%s: facts: due %u, interest %.17g, method %u, insurance %u", loans[i].empleado, last_facts.due,
          last_facts.interest, last_facts.interest_method, last_facts.insurance_outcome);
  }
  /* The binding is cleared while the library is still loaded; after FreeLibrary the entry pointers
     must not be called any more. */
  CALL_CHECKED("dorva_clear_host", clear_host());

  FreeLibrary(library);
  if (!failures)
    printf("windows_host: %u loans settled as expected\n", (unsigned)(sizeof loans / sizeof loans[0]));
  /* failures is 0 or 1 and serves directly as the exit status, whatever the number of failed
     checks. */
  return failures;
}
