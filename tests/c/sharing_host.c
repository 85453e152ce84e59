/* sharing_host.c: a host of its own, written from the public headers alone
 * and built with its own packing set to 1 around them, that shares the
 * library between threads as a payroll application does: several threads
 * posting to the one results queue, a clear while calls run (one of them
 * slow, one from inside a callback), add_row calling DORVA, a version-2
 * structure that says DORVA_HOST_VERSION. It loads the library named by its
 * argument (libdorva.so, or dorva.dll under Wine) by name. Every loan is
 * the guide's worked example: rows I001 7885, K002 42115, S001 12. Exit
 * status 0 when every check holds. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#endif

/* A host whose compiler packs every structure: the library's structures
 * keep their layout all the same. */
#pragma pack(push, 1)
#include "dorva/dorva.h"
#include "dorva/field_codec.h"
#include "dorva/layout.h"
#pragma pack(pop)

/* ---- the platform: threads, sleeps, the library ---- */

#ifdef _WIN32
typedef HANDLE thread_handle;
typedef DWORD(WINAPI* thread_body)(LPVOID);
#define THREAD_BODY(name) static DWORD WINAPI name(LPVOID arg)
#define THREAD_END return 0
static thread_handle start_thread(thread_body body, void* arg) {
  return CreateThread(NULL, 0, body, arg, 0, NULL);
}
static void join_thread(thread_handle t) {
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}
static void sleep_ms(int ms) { Sleep((DWORD)ms); }
static void yield_now(void) { SwitchToThread(); }
static void* open_library(const char* path) { return (void*)LoadLibraryA(path); }
static void* find(void* library, const char* name) {
  return (void*)(INT_PTR)GetProcAddress((HMODULE)library, name);
}
#else
typedef pthread_t thread_handle;
typedef void* (*thread_body)(void*);
#define THREAD_BODY(name) static void* name(void* arg)
#define THREAD_END return NULL
static thread_handle start_thread(thread_body body, void* arg) {
  pthread_t t;
  pthread_create(&t, NULL, body, arg);
  return t;
}
static void join_thread(thread_handle t) { pthread_join(t, NULL); }
static void sleep_ms(int ms) {
  struct timespec d;
  d.tv_sec = ms / 1000;
  d.tv_nsec = (long)(ms % 1000) * 1000000L;
  nanosleep(&d, NULL);
}
static void yield_now(void) { sched_yield(); }
static void* open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* find(void* library, const char* name) { return dlsym(library, name); }
#endif

static int(DORVA_CALL* set_host_v2)(const dorva_host_v2*);
static void(DORVA_CALL* clear_host)(void);
static int(DORVA_CALL* last_error)(void);
static const char*(DORVA_CALL* last_error_text)(void);
static void(DORVA_CALL* dorva)(void);

static int failures;
#define CHECK(cond, ...)                             \
  do {                                               \
    if (!(cond)) {                                   \
      fprintf(stderr, "sharing_host: " __VA_ARGS__); \
      fputc('\n', stderr);                           \
      ++failures;                                    \
    }                                                \
  } while (0)

/* ---- one thread's records, filled with the worked example ---- */

struct worker {
  int index;
  unsigned char msp[DORVA_MSP_SIZE], cmp[DORVA_CMP_SIZE], cpr[DORVA_CPR_SIZE], tnm[DORVA_TNM_SIZE];
  unsigned char cpt[DORVA_CPT_SIZE];
  char rru[DORVA_RRU_SIZE];
  dorva_thread_records_v2 view;
  int calls;
};

enum { kThreads = 6, kCallsPerThread = 1500, kRows = kThreads * kCallsPerThread * 3 };

static struct worker workers[kThreads + 1];
static _Thread_local struct worker* me;

static void store_date(unsigned char* field, int day, int month, int year) {
  dorva_date d;
  d.day = (unsigned char)day;
  d.month = (unsigned char)month;
  d.year = (uint16_t)year;
  dorva_store_date(field, d);
}

static void fill(struct worker* w, int index) {
  unsigned char* msp = w->msp;
  memset(w, 0, sizeof *w);
  w->index = index;
  dorva_store_text(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, "E1001", 5);
  dorva_store_text(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, "PL-2026-0001", 12);
  store_date(msp + DORVA_MSP_F_PRESTAMO, 10, 1, 2026);
  dorva_store_real(msp + DORVA_MSP_VLR_PRESTAMO, 1000000);
  dorva_store_whole(msp + DORVA_MSP_AMORTIZACION, 30);
  dorva_store_text(msp + DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, "A", 1);
  dorva_store_real(msp + DORVA_MSP_I, 24);
  store_date(msp + DORVA_MSP_F_ULT_DSCTO, 15, 5, 2026);
  dorva_store_real(msp + DORVA_MSP_CUOTA, 50000);
  dorva_store_real(msp + DORVA_MSP_TASA_SEG, 1.2);
  dorva_store_text(msp + DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, "J", 1);
  dorva_store_text(w->cmp + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "K002", 4);
  dorva_store_text(w->cmp + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, "I001", 4);
  dorva_store_text(w->cmp + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, "S001", 4);
  dorva_store_text(w->cmp + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, "KN01", 4);
  store_date(w->cpr + DORVA_CPR_F_INI, 1, 6, 2026);
  store_date(w->cpr + DORVA_CPR_F_FIN, 30, 6, 2026);
  dorva_store_real(w->tnm + DORVA_TNM_DIAS_P, 30);
  dorva_store_real(w->tnm + DORVA_TNM_FAC_SEG, 1);
  dorva_store_real(w->tnm + DORVA_TNM_DIV_SEG, 30);
  w->view.records.msp = w->msp;
  w->view.records.cmp = w->cmp;
  w->view.records.cpr = w->cpr;
  w->view.records.tnm = w->tnm;
  w->view.records.cpt = w->cpt;
  w->view.records.rru = w->rru;
  w->view.queue_buffer = NULL; /* the one queue of the binding */
}

/* ---- the one results queue: the module's guard is its only lock ---- */

struct row {
  int thread;
  char code[DORVA_TAB_CPTO_WIDTH];
  double amount;
};
static struct row rows[kRows + 16];
static int row_count;
static unsigned char queue_buffer[DORVA_TAB_ROW_SIZE];

/* What the callbacks of each test do besides their part. */
static atomic_int slow_balance;      /* o_sldmsp sleeps this many ms */
static atomic_int yield_in_balance;  /* o_sldmsp yields the processor */
static atomic_int add_row_reenters;  /* add_row calls DORVA once */
static atomic_int clear_in_variable; /* varcptgen calls dorva_clear_host once */
static atomic_int in_slow_call, callbacks_after_clear, cleared, facts_count, slow_facts;
static int reentry_error, reentry_rows_before, reentry_rows_after;
static const char* reentry_text;

static const dorva_thread_records_v2* DORVA_CALL thread_records(void* context) {
  (void)context;
  if (atomic_load(&cleared)) atomic_fetch_add(&callbacks_after_clear, 1);
  return &me->view;
}
static void DORVA_CALL clear_record(void* context, void* file) {
  (void)context;
  (void)file;
  memset(me->cpt, 0, sizeof me->cpt);
}
static const char* DORVA_CALL get_by_key(void* context, void* file, void* key) {
  (void)context;
  (void)file;
  (void)key;
  return strncmp((const char*)me->cpt, "S001", 5) == 0 ? "" : "not found";
}
static void DORVA_CALL add_record(void* context, void* file) {
  (void)context;
  (void)file;
}
static void DORVA_CALL add_row(void* context, void* queue) {
  struct row* r = &rows[row_count < kRows ? row_count : kRows];
  (void)context;
  (void)queue;
  if (atomic_load(&cleared)) atomic_fetch_add(&callbacks_after_clear, 1);
  r->thread = me->index;
  memcpy(r->code, queue_buffer + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH);
  r->amount = dorva_load_real(queue_buffer + DORVA_TAB_VALOR);
  ++row_count;
  if (atomic_exchange(&add_row_reenters, 0)) {
    reentry_rows_before = row_count;
    dorva();
    reentry_rows_after = row_count;
    reentry_error = last_error();
    reentry_text = last_error_text();
  }
}
static const char* DORVA_CALL varcptgen(void* context, const char* name, const char* arg2, const char* arg3,
                                        const char* concept_code, unsigned char option, size_t* length) {
  (void)context;
  (void)arg2;
  (void)arg3;
  (void)option;
  if (atomic_load(&cleared)) atomic_fetch_add(&callbacks_after_clear, 1);
  if (atomic_exchange(&clear_in_variable, 0)) clear_host();
  if (strcmp(name, "MSP:TpCalcInt") == 0 && strcmp(concept_code, "I001") == 0) {
    *length = 1;
    return "N";
  }
  *length = 0;
  return "";
}
static double DORVA_CALL o_sldmsp(void* context, const char* concept_code, const char* loan, unsigned char o1,
                                  unsigned char o2, unsigned char o3) {
  const int slow = atomic_load(&slow_balance);
  (void)context;
  (void)concept_code;
  (void)loan;
  (void)o1;
  (void)o2;
  (void)o3;
  if (atomic_load(&cleared)) atomic_fetch_add(&callbacks_after_clear, 1);
  if (slow > 0 && me->index == kThreads) {
    atomic_store(&in_slow_call, 1);
    sleep_ms(slow);
  }
  if (atomic_load(&yield_in_balance)) yield_now();
  return 400000;
}
static void DORVA_CALL facts(void* context, const dorva_call_facts* f) {
  (void)context;
  (void)f;
  if (atomic_load(&cleared)) atomic_fetch_add(&callbacks_after_clear, 1);
  atomic_fetch_add(&facts_count, 1);
  if (me->index == kThreads) atomic_store(&slow_facts, 1);
}

static dorva_host_v2 binding;

static void make_binding(void) {
  memset(&binding, 0, sizeof binding);
  binding.version = DORVA_HOST_VERSION_2;
  binding.thread_records = thread_records;
  binding.clear_record = clear_record;
  binding.get_by_key = get_by_key;
  binding.add_record = add_record;
  binding.queue_buffer = queue_buffer;
  binding.add_row = add_row;
  binding.varcptgen = varcptgen;
  binding.o_sldmsp = o_sldmsp;
  binding.facts = facts;
}

static int row_is(const struct row* r, const char* code, double amount) {
  return strcmp(r->code, code) == 0 && r->amount == amount;
}

/* ---- the tests ---- */

THREAD_BODY(settle_many) {
  int i;
  me = (struct worker*)arg;
  for (i = 0; i < kCallsPerThread; ++i) dorva();
  THREAD_END;
}

/* Threads posting to the one queue at once: each call's three rows stand
 * together, in their order, whatever the other threads post meanwhile. */
static void rows_of_a_call_stand_together(void) {
  thread_handle threads[kThreads];
  int t, i, apart = 0;
  row_count = 0;
  atomic_store(&yield_in_balance, 1);
  for (t = 0; t < kThreads; ++t) threads[t] = start_thread(settle_many, &workers[t]);
  for (t = 0; t < kThreads; ++t) join_thread(threads[t]);
  atomic_store(&yield_in_balance, 0);
  CHECK(row_count == kRows, "%d rows posted, %d expected", row_count, kRows);
  for (i = 0; i + 2 < row_count && i + 2 < kRows; i += 3) {
    const struct row* r = &rows[i];
    if (!(row_is(&r[0], "I001", 7885) && row_is(&r[1], "K002", 42115) && row_is(&r[2], "S001", 12) &&
          r[1].thread == r[0].thread && r[2].thread == r[0].thread))
      ++apart;
  }
  CHECK(apart == 0, "%d of %d calls had their rows apart on the shared queue", apart, kRows / 3);
}

/* add_row calling DORVA on the shared queue: the inner call ends at once,
 * nothing posted, the reason on that thread; the outer call goes on. */
static void add_row_calling_dorva_is_refused(void) {
  me = &workers[0];
  row_count = 0;
  atomic_store(&add_row_reenters, 1);
  dorva();
  CHECK(reentry_error == DORVA_ERR_REENTERED, "the inner call's last error is %d", reentry_error);
  CHECK(reentry_text != NULL && strstr(reentry_text, "add_row") != NULL, "the inner call's reason: %s",
        reentry_text ? reentry_text : "NULL");
  CHECK(reentry_rows_after == reentry_rows_before, "the inner call posted %d rows",
        reentry_rows_after - reentry_rows_before);
  CHECK(row_count == 3 && row_is(&rows[2], "S001", 12), "the outer call posted %d rows", row_count);
  dorva();
  CHECK(row_count == 6 && last_error() == DORVA_OK, "the next call: %d rows, last error %d", row_count,
        last_error());
}

THREAD_BODY(settle_one_slowly) {
  me = (struct worker*)arg;
  dorva();
  THREAD_END;
}

/* A clear while a slow call runs returns once that call has ended: no
 * callback of the old binding after it, so the host may free its context. */
static void clear_waits_for_the_slow_call(void) {
  thread_handle slow;
  atomic_store(&slow_balance, 100);
  atomic_store(&in_slow_call, 0);
  atomic_store(&slow_facts, 0);
  atomic_store(&callbacks_after_clear, 0);
  slow = start_thread(settle_one_slowly, &workers[kThreads]);
  while (!atomic_load(&in_slow_call)) sleep_ms(1);
  clear_host();
  atomic_store(&cleared, 1);
  CHECK(atomic_load(&slow_facts) == 1, "dorva_clear_host returned before the slow call had ended");
  join_thread(slow);
  CHECK(atomic_load(&callbacks_after_clear) == 0, "%d callbacks of the old binding after the clear",
        atomic_load(&callbacks_after_clear));
  me = &workers[0];
  dorva();
  CHECK(atomic_load(&callbacks_after_clear) == 0, "a call after the clear reached the host");
  atomic_store(&cleared, 0);
  atomic_store(&slow_balance, 0);
}

/* A clear from inside a callback returns at once (no deadlock): the call
 * finishes under its binding, and before it returns waits for the slow
 * call of another thread; then calls do nothing. */
static void clear_from_a_callback_takes_effect_at_the_end_of_its_call(void) {
  thread_handle slow;
  CHECK(set_host_v2(&binding) == DORVA_OK, "registering again failed");
  atomic_store(&slow_balance, 100);
  atomic_store(&in_slow_call, 0);
  atomic_store(&slow_facts, 0);
  slow = start_thread(settle_one_slowly, &workers[kThreads]);
  while (!atomic_load(&in_slow_call)) sleep_ms(1);
  me = &workers[0];
  row_count = 0;
  atomic_store(&clear_in_variable, 1);
  dorva();
  CHECK(row_count >= 3 && row_is(&rows[row_count - 1], "S001", 12),
        "the call that cleared did not finish under its binding (%d rows)", row_count);
  CHECK(atomic_load(&slow_facts) == 1, "the call that cleared returned before the slow call had ended");
  atomic_store(&cleared, 1);
  atomic_store(&callbacks_after_clear, 0);
  dorva();
  CHECK(atomic_load(&callbacks_after_clear) == 0, "a call after a clear from a callback reached the host");
  atomic_store(&cleared, 0);
  join_thread(slow);
  atomic_store(&slow_balance, 0);
}

/* A version-2 structure that says DORVA_HOST_VERSION (the version-1 name)
 * is refused with a reason that names the constant it wants. */
static void version_one_name_in_a_version_two_structure(void) {
  dorva_host_v2 wrong = binding;
  const char* text;
  wrong.version = DORVA_HOST_VERSION;
  CHECK(set_host_v2(&wrong) == DORVA_ERR_VERSION, "a version-2 structure of version 1 was not refused");
  text = last_error_text();
  CHECK(text != NULL && strstr(text, "DORVA_HOST_VERSION_2") != NULL, "the reason names no constant: %s",
        text ? text : "NULL");
  CHECK(set_host_v2(&binding) == DORVA_OK && strstr(last_error_text(), "DORVA_HOST_VERSION_2") == NULL,
        "the reason outlived the refusal");
}

int main(int argc, char** argv) {
  void* library;
  int t;
  if (argc != 2) {
    fprintf(stderr, "usage: sharing_host LIBRARY\n");
    return 2;
  }
  library = open_library(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "sharing_host: cannot load %s\n", argv[1]);
    return 2;
  }
  *(void**)&set_host_v2 = find(library, "dorva_set_host_v2");
  *(void**)&clear_host = find(library, "dorva_clear_host");
  *(void**)&last_error = find(library, "dorva_last_error");
  *(void**)&last_error_text = find(library, "dorva_last_error_text");
  *(void**)&dorva = find(library, "DORVA");
  if (!set_host_v2 || !clear_host || !last_error || !last_error_text || !dorva) {
    fprintf(stderr, "sharing_host: an entry point is missing\n");
    return 2;
  }
  for (t = 0; t <= kThreads; ++t) fill(&workers[t], t);
  make_binding();
  CHECK(set_host_v2(&binding) == DORVA_OK, "the binding was refused");

  rows_of_a_call_stand_together();
  add_row_calling_dorva_is_refused();
  version_one_name_in_a_version_two_structure();
  clear_waits_for_the_slow_call();
  clear_from_a_callback_takes_effect_at_the_end_of_its_call();

  if (failures == 0) printf("sharing_host: every check held\n");
  return failures == 0 ? 0 : 1;
}
