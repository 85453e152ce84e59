/* host.c: a complete small payroll host in C, written from the public
 * headers alone (dorva/dorva.h, dorva/layout.h, dorva/field_codec.h). It
 * loads the library by name, registers a binding of version 2 whose
 * context is the host below, fills its own record buffers for six loans of
 * the June 2026 payroll (one road of a call each), calls DORVA once per
 * loan, and prints the rows as `dorva run` writes them, then the trace
 * lines, then what each call reported and wrote back.
 *
 *   host-c LIBRARY        e.g. host-c build/release/libdorva.so
 *
 * Exit status 0 when the library was loaded and accepted the binding, 1
 * otherwise. One thread; every callback below runs on it, during DORVA. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "dorva/dorva.h"
#include "dorva/field_codec.h"
#include "dorva/layout.h"

/* ---- Texts collected during the calls, printed at the end ---- */

struct text {
  char chars[8192];
  size_t length;
};

static void append(struct text* t, const char* format, ...) {
  va_list args;
  int n;
  if (t->length >= sizeof t->chars) return;
  va_start(args, format);
  n = vsnprintf(t->chars + t->length, sizeof t->chars - t->length, format, args);
  va_end(args);
  if (n > 0) t->length += (size_t)n;
  if (t->length >= sizeof t->chars) t->length = sizeof t->chars - 1; /* cut, never overrun */
}

/* The fewest decimals that read back as the same double, as `dorva run`
 * writes amounts (7885, 10.8, 9.375). */
static void append_amount(struct text* t, double v) {
  char digits[340]; /* the longest fixed notation of a double */
  int precision;
  for (precision = 0; precision <= 17; ++precision) {
    double back;
    snprintf(digits, sizeof digits, "%.*f", precision, v);
    if (sscanf(digits, "%lf", &back) == 1 && back == v) break;
  }
  append(t, "%s", digits);
}

/* ---- The host: its data module, its services, its queue ---- */

struct variable {
  const char* name;
  const char* concept_code;
  const char* value;
};

struct balance {
  const char* concept_code; /* CMP:Cpto_K */
  const char* loan;         /* MSP:Prestamo */
  double amount;
};

struct host {
  /* The data module: this thread's records and their handles. */
  unsigned char msp[DORVA_MSP_SIZE], cmp[DORVA_CMP_SIZE], cpr[DORVA_CPR_SIZE], tnm[DORVA_TNM_SIZE];
  unsigned char cpt[DORVA_CPT_SIZE];
  char rru[DORVA_RRU_SIZE];
  unsigned char queue_buffer[DORVA_TAB_ROW_SIZE];
  dorva_thread_records_v2 records;
  int cpt_file, cpt_key, rru_file, queue; /* their addresses are the handles */

  const char* const* concepts; /* the concept file CPT */
  size_t concept_count;
  const struct variable* variables;
  size_t variable_count;
  const struct balance* balances;
  size_t balance_count;

  /* The current loan, and what the calls gave back. */
  char employee[DORVA_MSP_EMPLEADO_WIDTH], loan[DORVA_MSP_PRESTAMO_WIDTH];
  struct text rows, trace;
  dorva_call_facts facts;
  int facts_reported;
};

/* Texts as the payroll services compare them: trailing spaces ignored. */
static int same_trimmed(const char* a, size_t na, const char* b) {
  size_t nb = strlen(b);
  while (na > 0 && a[na - 1] == ' ') --na;
  while (nb > 0 && b[nb - 1] == ' ') --nb;
  return na == nb && memcmp(a, b, na) == 0;
}

/* Variable names: ASCII letters compared with case ignored. */
static int same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (char)(*a >= 'a' && *a <= 'z' ? *a - 'a' + 'A' : *a);
    const char y = (char)(*b >= 'a' && *b <= 'z' ? *b - 'a' + 'A' : *b);
    if (x != y) return 0;
  }
  return *a == *b;
}

/* Every callback receives the host as its context. */
static struct host* the(void* context) { return (struct host*)context; }

static const dorva_thread_records_v2* DORVA_CALL thread_records(void* context) {
  return &the(context)->records;
}

static void DORVA_CALL clear_record(void* context, void* file) {
  struct host* h = the(context);
  if (file == &h->cpt_file) memset(h->cpt, 0, sizeof h->cpt);
}

/* The concept file is keyed by CPT:Codigo: "" when the code in the buffer
 * is one of the file's. */
static const char* DORVA_CALL get_by_key(void* context, void* file, void* key) {
  struct host* h = the(context);
  const size_t n = dorva_text_length(h->cpt + DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH);
  size_t i;
  if (file != &h->cpt_file || key != &h->cpt_key) return "no such file";
  for (i = 0; i < h->concept_count; ++i)
    if (same_trimmed((const char*)h->cpt + DORVA_CPT_CODIGO, n, h->concepts[i])) return "";
  return "record not found";
}

/* The trace file: one line per record, without its padding. */
static void DORVA_CALL add_record(void* context, void* file) {
  struct host* h = the(context);
  if (file != &h->rru_file) return;
  append(&h->trace, "%.*s\n", (int)dorva_trace_length(h->rru), h->rru);
}

/* The results queue: a copy of each row as it is added. */
static void DORVA_CALL add_row(void* context, void* queue) {
  struct host* h = the(context);
  char code[DORVA_TAB_CPTO_WIDTH + 1];
  if (queue != &h->queue) return;
  dorva_load_text(h->queue_buffer + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH, code, sizeof code);
  append(&h->rows, "%s,%s,%s,", h->employee, h->loan, code);
  append_amount(&h->rows, dorva_load_real(h->queue_buffer + DORVA_TAB_VALOR));
  append(&h->rows, "\n");
}

static const char* DORVA_CALL varcptgen(void* context, const char* name, const char* arg2, const char* arg3,
                                        const char* concept_code, unsigned char option, size_t* length) {
  struct host* h = the(context);
  size_t i;
  (void)arg2, (void)arg3, (void)option;
  for (i = 0; i < h->variable_count; ++i) {
    const struct variable* v = &h->variables[i];
    if (same_name(v->name, name) && same_trimmed(concept_code, strlen(concept_code), v->concept_code)) {
      *length = strlen(v->value);
      return v->value;
    }
  }
  *length = 0;
  return ""; /* unset: none of "S", "N", "P", and the number 0 */
}

/* The balance of a loan for its capital concept. */
static double DORVA_CALL o_sldmsp(void* context, const char* concept_code, const char* loan,
                                  unsigned char option1, unsigned char option2, unsigned char option3) {
  struct host* h = the(context);
  size_t i;
  (void)option1, (void)option2, (void)option3;
  for (i = 0; i < h->balance_count; ++i) {
    const struct balance* b = &h->balances[i];
    if (same_trimmed(concept_code, strlen(concept_code), b->concept_code) &&
        same_trimmed(loan, strlen(loan), b->loan))
      return b->amount;
  }
  return 0;
}

static void DORVA_CALL facts(void* context, const dorva_call_facts* f) {
  struct host* h = the(context);
  memset(&h->facts, 0, sizeof h->facts);
  memcpy(&h->facts, f, f->size < sizeof h->facts ? f->size : sizeof h->facts);
  h->facts_reported = 1;
}

/* ---- The payroll: June 2026, six loans ---- */

static const char* const concepts[] = {"K001", "K002", "K003", "I001", "I002",
                                       "I003", "S001", "S002", "KN01"};

static const struct variable variables[] = {
    {"Msp:CtlPag", "K001", "S"},   {"Msp:CtlPag", "K003", "S"},    {"Msp:DebugDORVA", "K003", "1"},
    {"Msp:PerInt", "K003", "P"},   {"MSP:TpCalcInt", "I001", "N"}, {"MSP:TpCalcInt", "I003", "N"},
    {"MSP:DebugInt", "I003", "1"}, {"Seguro", "S002", "S"},
};

static const struct balance balances[] = {
    {"K002", "PL-2026-0001", 400000}, {"K002", "PL-2026-0033", 900000}, {"K002", "PL-2026-0058", 300000},
    {"K002", "PL-2026-0071", 250000}, {"K001", "AD-2026-0005", 150000}, {"K003", "PL-2025-0777", 610000},
};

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
};

static const struct loan loans[] = {
    /* normal interest, mode A, insurance on the loan amount */
    {"E1001", "PL-2026-0001", "2026-01-10", 1000000, 30, "A", 24, 0, "2026-05-15", "", 50000, 1.2, "J",
     "K002", "I001", 0, "S001", 0, "KN01"},
    /* mode V, the capital part negative: posted under Cpto_KN */
    {"E1004", "PL-2026-0033", "2026-03-01", 900000, 30, "V", 36, 30, "2026-05-31", "2026-05-31", 5000, 0, "",
     "K002", "I001", 0, "", 0, "KN01"},
    /* interest by elapsed days for a new loan: two fields written back */
    {"E1006", "PL-2026-0058", "2026-05-20", 300000, 30, "A", 18, 0, "", "", 40000, 0, "", "K002", "I002", 0,
     "", 0, "KN01"},
    /* interest by elapsed days not generated yet */
    {"E1007", "PL-2026-0071", "2026-06-05", 250000, 30, "A", 18, 0, "", "", 25000, 0, "J", "K002", "I002", 0,
     "", 0, "KN01"},
    /* not due: installments every 60 days */
    {"E1010", "AD-2026-0005", "2026-03-15", 180000, 60, "", 0, 0, "2026-05-15", "", 30000, 0, "", "K001", "",
     0, "", 0, ""},
    /* every trace switch on: due control, normal interest, capital */
    {"E1012", "PL-2025-0777", "2025-12-01", 750000, 15, "A", 24, 15, "2026-06-05", "2026-06-05", 40000, 1.25,
     "C", "K003", "I003", 10000, "S001", 0, "KN01"},
};

/* "YYYY-MM-DD", or "" for no date. */
static void store_date(unsigned char* field, const char* iso) {
  dorva_date d = {0, 0, 0};
  int y = 0, m = 0, day = 0;
  if (*iso && sscanf(iso, "%d-%d-%d", &y, &m, &day) == 3) {
    d.day = (unsigned char)day;
    d.month = (unsigned char)m;
    d.year = (uint16_t)y;
  }
  dorva_store_date(field, d);
}

static void append_date(struct text* t, const unsigned char* field) {
  const dorva_date d = dorva_load_date(field);
  if (dorva_date_is_empty(d)) {
    append(t, "none");
  } else {
    append(t, "%04u-%02u-%02u", (unsigned)d.year, (unsigned)d.month, (unsigned)d.day);
  }
}

#define STORE_TEXT(record, field, text) \
  dorva_store_text((record) + DORVA_##field, DORVA_##field##_WIDTH, (text), strlen(text))

/* Makes `l` the current loan: every field the module reads. */
static void make_current(struct host* h, const struct loan* l) {
  memset(h->msp, 0, sizeof h->msp);
  memset(h->cmp, 0, sizeof h->cmp);
  STORE_TEXT(h->msp, MSP_EMPLEADO, l->empleado);
  STORE_TEXT(h->msp, MSP_PRESTAMO, l->prestamo);
  store_date(h->msp + DORVA_MSP_F_PRESTAMO, l->f_prestamo);
  dorva_store_real(h->msp + DORVA_MSP_VLR_PRESTAMO, l->vlr_prestamo);
  dorva_store_whole(h->msp + DORVA_MSP_AMORTIZACION, l->amortizacion);
  STORE_TEXT(h->msp, MSP_PAG_INTERES, l->pag_interes);
  dorva_store_real(h->msp + DORVA_MSP_I, l->i);
  dorva_store_whole(h->msp + DORVA_MSP_PER_I, l->per_i);
  store_date(h->msp + DORVA_MSP_F_ULT_DSCTO, l->f_ult_dscto);
  store_date(h->msp + DORVA_MSP_F_ULT_INT, l->f_ult_int);
  dorva_store_real(h->msp + DORVA_MSP_CUOTA, l->cuota);
  dorva_store_real(h->msp + DORVA_MSP_TASA_SEG, l->tasa_seg);
  STORE_TEXT(h->msp, MSP_TP_ANO, l->tp_ano);
  STORE_TEXT(h->cmp, CMP_CPTO_K, l->cpto_k);
  STORE_TEXT(h->cmp, CMP_CPTO_I, l->cpto_i);
  dorva_store_real(h->cmp + DORVA_CMP_VLR_I_EXC, l->vlr_i_exc);
  STORE_TEXT(h->cmp, CMP_CPTO_S, l->cpto_s);
  dorva_store_real(h->cmp + DORVA_CMP_VLR_MIN_SEG, l->vlr_min_seg);
  STORE_TEXT(h->cmp, CMP_CPTO_KN, l->cpto_kn);
  snprintf(h->employee, sizeof h->employee, "%s", l->empleado);
  snprintf(h->loan, sizeof h->loan, "%s", l->prestamo);
}

static const char* const interest_methods[] = {"none", "by elapsed days", "normal"};
static const char* const capital_concepts[] = {"none", "Cpto_K", "Cpto_KN"};
static const char* const insurance_outcomes[] = {
    "not run",           "no concept", "no rate",      "concept not found",
    "below the minimum", "no balance", "not positive", "posted"};

/* What the call reported, and the loan record's two fields as it left them. */
static void append_facts(struct text* t, const struct host* h) {
  const dorva_call_facts* f = &h->facts;
  append(t, "%s,%s: ", h->employee, h->loan);
  if (!h->facts_reported) {
    append(t, "no facts\n");
    return;
  }
  append(t, "due %u", (unsigned)f->due);
  if (f->due) {
    append(t, ", interest %s", interest_methods[f->interest_method < 3 ? f->interest_method : 0]);
    if (f->interest_generated) {
      append(t, " generated ");
      append_amount(t, f->interest);
    } else if (f->interest_method != DORVA_INTEREST_NONE) {
      append(t, " not generated");
    }
    append(t, ", installment ");
    append_amount(t, f->installment);
    if (f->installment_bounded) append(t, " (bounded)");
    append(t, ", capital ");
    append_amount(t, f->capital);
    append(t, " to %s, insurance %s", capital_concepts[f->capital_concept < 3 ? f->capital_concept : 0],
           insurance_outcomes[f->insurance_outcome < 8 ? f->insurance_outcome : 0]);
    if (f->insurance_outcome == DORVA_INSURANCE_POSTED) {
      append(t, " ");
      append_amount(t, f->insurance);
    }
  }
  append(t, "; F_Ult_Int ");
  append_date(t, h->msp + DORVA_MSP_F_ULT_INT);
  append(t, "%s, Per_I %d%s\n", f->write_backs & DORVA_WROTE_F_ULT_INT ? " (written)" : "",
         (int)dorva_load_whole(h->msp + DORVA_MSP_PER_I),
         f->write_backs & DORVA_WROTE_PER_I ? " (written)" : "");
}

/* ---- Loading the library ---- */

typedef int(DORVA_CALL* set_host_v2_fn)(const dorva_host_v2*);
typedef void(DORVA_CALL* entry_fn)(void);
typedef const char*(DORVA_CALL* version_fn)(void);
typedef unsigned(DORVA_CALL* versions_fn)(void);

struct library {
  set_host_v2_fn set_host_v2;
  entry_fn entry;
  version_fn version;
  versions_fn host_versions;
};

#ifdef _WIN32
/* GetProcAddress gives every address one function type; through the
 * generic void (*)(void) it becomes the type named. */
typedef void (*any_fn)(void);
static int load(const char* path, struct library* lib) {
  HMODULE m = LoadLibraryA(path);
  if (m == NULL) {
    fprintf(stderr, "host-c: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
    return 0;
  }
  lib->set_host_v2 = (set_host_v2_fn)(any_fn)GetProcAddress(m, "dorva_set_host_v2");
  lib->entry = (entry_fn)(any_fn)GetProcAddress(m, "DORVA");
  lib->version = (version_fn)(any_fn)GetProcAddress(m, "dorva_version");
  lib->host_versions = (versions_fn)(any_fn)GetProcAddress(m, "dorva_host_versions");
  return 1;
}
#else
/* ISO C does not convert an object pointer to a function pointer: the
 * address is copied instead, as POSIX allows. */
static void symbol(void* library, const char* name, void* function_pointer, size_t size) {
  void* address = dlsym(library, name);
  memcpy(function_pointer, &address, size);
}
static int load(const char* path, struct library* lib) {
  void* m = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (m == NULL) {
    fprintf(stderr, "host-c: %s\n", dlerror());
    return 0;
  }
  symbol(m, "dorva_set_host_v2", &lib->set_host_v2, sizeof lib->set_host_v2);
  symbol(m, "DORVA", &lib->entry, sizeof lib->entry);
  symbol(m, "dorva_version", &lib->version, sizeof lib->version);
  symbol(m, "dorva_host_versions", &lib->host_versions, sizeof lib->host_versions);
  return 1;
}
#endif

static struct host host; /* static: zeroed, and too large for some stacks */

int main(int argc, char** argv) {
  struct library lib;
  dorva_host_v2 binding;
  dorva_date first = {1, 6, 2026}, last = {30, 6, 2026};
  size_t i;
  int status;

#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY); /* the same bytes as on other systems */
#endif
  if (argc != 2) {
    fputs("usage: host-c LIBRARY\n", stderr);
    return 1;
  }
  memset(&lib, 0, sizeof lib);
  if (!load(argv[1], &lib) || !lib.set_host_v2 || !lib.entry || !lib.version || !lib.host_versions) {
    fprintf(stderr, "host-c: %s is not the loan-deduction module\n", argv[1]);
    return 1;
  }
  if (!(lib.host_versions() & (1u << DORVA_HOST_VERSION_2))) {
    fprintf(stderr, "host-c: library %s does not take binding version 2\n", lib.version());
    return 1;
  }

  /* The data module: records, files and key, and a queue buffer of this
   * thread's own (rows posted through it take no lock). */
  host.records.records.msp = host.msp;
  host.records.records.cmp = host.cmp;
  host.records.records.cpr = host.cpr;
  host.records.records.tnm = host.tnm;
  host.records.records.cpt = host.cpt;
  host.records.records.rru = host.rru;
  host.records.records.cpt_file = &host.cpt_file;
  host.records.records.cpt_key = &host.cpt_key;
  host.records.records.rru_file = &host.rru_file;
  host.records.queue_buffer = host.queue_buffer;
  host.records.queue = &host.queue;
  host.concepts = concepts;
  host.concept_count = sizeof concepts / sizeof concepts[0];
  host.variables = variables;
  host.variable_count = sizeof variables / sizeof variables[0];
  host.balances = balances;
  host.balance_count = sizeof balances / sizeof balances[0];

  memset(&binding, 0, sizeof binding);
  binding.version = DORVA_HOST_VERSION_2;
  binding.context = &host;
  binding.thread_records = thread_records;
  binding.clear_record = clear_record;
  binding.get_by_key = get_by_key;
  binding.add_record = add_record;
  binding.queue_buffer = NULL; /* every thread brings its own */
  binding.queue = NULL;
  binding.add_row = add_row;
  binding.varcptgen = varcptgen;
  binding.o_sldmsp = o_sldmsp;
  binding.facts = facts;
  status = lib.set_host_v2(&binding);
  if (status != DORVA_OK) {
    fprintf(stderr, "host-c: the binding was refused (%d)\n", status);
    return 1;
  }

  /* The period and the payroll type, the same for every loan. */
  dorva_store_date(host.cpr + DORVA_CPR_F_INI, first);
  dorva_store_date(host.cpr + DORVA_CPR_F_FIN, last);
  dorva_store_real(host.tnm + DORVA_TNM_DIAS_P, 30);
  dorva_store_real(host.tnm + DORVA_TNM_FAC_SEG, 1);
  dorva_store_real(host.tnm + DORVA_TNM_DIV_SEG, 30);

  {
    static struct text facts_lines;
    for (i = 0; i < sizeof loans / sizeof loans[0]; ++i) {
      make_current(&host, &loans[i]);
      host.facts_reported = 0;
      lib.entry();
      append_facts(&facts_lines, &host);
    }
    printf("employee,loan,concept,amount\n%s\n# trace\n%s\n# facts\n%s", host.rows.chars, host.trace.chars,
           facts_lines.chars);
  }
  return 0;
}
