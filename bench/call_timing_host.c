/* call_timing_host.c: the cost of one call of DORVA through the built
 * library, measured the same way on every platform, so that the Windows
 * DLL under Wine and the Linux shared object can be set side by side (no
 * benchmark library has a Windows build in Debian). The host is the
 * smallest one a payroll application could be: one thread's records in
 * static buffers, services answering in constant time, rows and trace lines
 * counted and dropped. The loan falls due and posts interest (normal, on the
 * 365.25-day year), capital and insurance: three rows, two balance look-ups
 * and six variable look-ups per call.
 *
 *   call_timing_host LIBRARY [CALLS]
 *
 * Prints the best of five rounds in nanoseconds per call. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

#include "dorva/dorva.h"
#include "dorva/field_codec.h"
#include "dorva/layout.h"

static unsigned char msp[DORVA_MSP_SIZE], cmp[DORVA_CMP_SIZE], cpr[DORVA_CPR_SIZE], tnm[DORVA_TNM_SIZE];
static unsigned char cpt[DORVA_CPT_SIZE];
static char rru[DORVA_RRU_SIZE];
static unsigned char queue_buffer[DORVA_TAB_ROW_SIZE];
static int cpt_file, cpt_key, rru_file, queue;
static unsigned long rows, trace_lines;
static double checksum;
static dorva_thread_records records;

static const dorva_thread_records* DORVA_CALL thread_records(void) { return &records; }
static void DORVA_CALL clear_record(void* file) {
  if (file == &cpt_file) memset(cpt, 0, sizeof cpt);
}
static const char* DORVA_CALL get_by_key(void* file, void* key) {
  (void)file, (void)key;
  return ""; /* every concept is in the file */
}
static void DORVA_CALL add_record(void* file) {
  (void)file;
  ++trace_lines;
}
static void DORVA_CALL add_row(void* q) {
  double v;
  (void)q;
  memcpy(&v, queue_buffer + DORVA_TAB_VALOR, sizeof v);
  checksum += v;
  ++rows;
}
/* MSP:TpCalcInt is "N" for I001, every other variable unset. */
static const char* DORVA_CALL varcptgen(const char* name, const char* arg2, const char* arg3,
                                        const char* concept_code, unsigned char option, size_t* length) {
  (void)arg2, (void)arg3, (void)option;
  if (name[4] == 'T' && strcmp(name, "MSP:TpCalcInt") == 0 && strcmp(concept_code, "I001") == 0) {
    *length = 1;
    return "N";
  }
  *length = 0;
  return "";
}
static double DORVA_CALL o_sldmsp(const char* concept_code, const char* loan, unsigned char option1,
                                  unsigned char option2, unsigned char option3) {
  (void)concept_code, (void)loan, (void)option1, (void)option2, (void)option3;
  return 400000;
}

static void fill(void) {
  const unsigned char jan10[4] = {10, 1, 0xEA, 0x07}, may15[4] = {15, 5, 0xEA, 0x07};
  const unsigned char jun1[4] = {1, 6, 0xEA, 0x07}, jun30[4] = {30, 6, 0xEA, 0x07};
  dorva_store_text(msp + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, "E1001", 5);
  dorva_store_text(msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, "PL-2026-0001", 12);
  memcpy(msp + DORVA_MSP_F_PRESTAMO, jan10, 4);
  dorva_store_real(msp + DORVA_MSP_VLR_PRESTAMO, 1000000);
  dorva_store_whole(msp + DORVA_MSP_AMORTIZACION, 30);
  dorva_store_text(msp + DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, "A", 1);
  dorva_store_real(msp + DORVA_MSP_I, 24);
  memcpy(msp + DORVA_MSP_F_ULT_DSCTO, may15, 4);
  dorva_store_real(msp + DORVA_MSP_CUOTA, 50000);
  dorva_store_real(msp + DORVA_MSP_TASA_SEG, 1.2);
  dorva_store_text(msp + DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, "J", 1);
  dorva_store_text(cmp + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, "K002", 4);
  dorva_store_text(cmp + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, "I001", 4);
  dorva_store_text(cmp + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, "S001", 4);
  dorva_store_text(cmp + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, "KN01", 4);
  memcpy(cpr + DORVA_CPR_F_INI, jun1, 4);
  memcpy(cpr + DORVA_CPR_F_FIN, jun30, 4);
  dorva_store_real(tnm + DORVA_TNM_DIAS_P, 30);
  dorva_store_real(tnm + DORVA_TNM_FAC_SEG, 1);
  dorva_store_real(tnm + DORVA_TNM_DIV_SEG, 30);
}

static double seconds(void) {
#ifdef _WIN32
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart / (double)frequency.QuadPart;
#else
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
#endif
}

typedef __typeof__(&DORVA) entry_fn;
typedef __typeof__(&dorva_set_host) set_host_fn;

int main(int argc, char** argv) {
  entry_fn entry;
  set_host_fn set_host;
  dorva_host host;
  long calls = argc > 2 ? atol(argv[2]) : 2000000;
  double best = 1e30;
  int round;
  long i;
#ifdef _WIN32
  HMODULE library = argc > 1 ? LoadLibraryA(argv[1]) : NULL;
  if (library == NULL) {
    fprintf(stderr, "usage: call_timing_host LIBRARY [CALLS]: cannot load the library\n");
    return 1;
  }
  entry = (entry_fn)(void (*)(void))GetProcAddress(library, "DORVA");
  set_host = (set_host_fn)(void (*)(void))GetProcAddress(library, "dorva_set_host");
#else
  void* library = argc > 1 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : NULL;
  if (library == NULL) {
    fprintf(stderr, "usage: call_timing_host LIBRARY [CALLS]: %s\n", argc > 1 ? dlerror() : "no library");
    return 1;
  }
  *(void**)&entry = dlsym(library, "DORVA");
  *(void**)&set_host = dlsym(library, "dorva_set_host");
#endif
  if (entry == NULL || set_host == NULL || calls <= 0) return 1;

  records.msp = msp;
  records.cmp = cmp;
  records.cpr = cpr;
  records.tnm = tnm;
  records.cpt = cpt;
  records.rru = rru;
  records.cpt_file = &cpt_file;
  records.cpt_key = &cpt_key;
  records.rru_file = &rru_file;
  memset(&host, 0, sizeof host);
  host.version = DORVA_HOST_VERSION_1;
  host.thread_records = thread_records;
  host.clear_record = clear_record;
  host.get_by_key = get_by_key;
  host.add_record = add_record;
  host.queue_buffer = queue_buffer;
  host.queue = &queue;
  host.add_row = add_row;
  host.varcptgen = varcptgen;
  host.o_sldmsp = o_sldmsp;
  if (set_host(&host) != 0) return 1;
  fill();

  for (round = 0; round < 5; ++round) {
    const double start = seconds();
    double elapsed;
    for (i = 0; i < calls; ++i) entry();
    elapsed = seconds() - start;
    if (elapsed < best) best = elapsed;
  }
  if (rows != 3ul * 5ul * (unsigned long)calls || trace_lines != 0) {
    fprintf(stderr, "call_timing_host: %lu rows and %lu trace lines, expected %lu and 0\n", rows, trace_lines,
            3ul * 5ul * (unsigned long)calls);
    return 1;
  }
  printf("%.1f ns per call (best of 5 rounds of %ld calls; rows sum to %.17g)\n", best / (double)calls * 1e9,
         calls, checksum);
  return 0;
}
