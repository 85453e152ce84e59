/* host.c: a small payroll host built against an installed dorva alone: it
 * registers a binding of its own, settles one loan and prints the rows the
 * module posted ("K001 50000", "S001 12"). */
#include <dorva/dorva.h>
#include <stdio.h>
#include <string.h>

/* Plays the whole host side of the binding in one C program. main fills static record buffers at
   the offsets the installed header gives, hands over a table of callbacks, and calls DORVA once.
   The module finds the buffers through thread_records and asks the callbacks for records,
   variables and balances; a row it posts is left in the shared row buffer, which add_row decodes
   and prints. The binding must be accepted before DORVA is called. */
static unsigned char msp[DORVA_MSP_SIZE], cmp[DORVA_CMP_SIZE], cpr[DORVA_CPR_SIZE], tnm[DORVA_TNM_SIZE];
static unsigned char cpt[DORVA_CPT_SIZE], row[DORVA_TAB_ROW_SIZE];
static char rru[DORVA_RRU_SIZE];
static int cpt_file, rru_file, cpt_key, queue;
/* The initializers go by position, so their order must follow the members of dorva_thread_records;
   the three integers serve only as addresses that tell the files and the key apart. */
static const dorva_thread_records records = {msp, cmp, cpr, tnm, cpt, rru, &cpt_file, &cpt_key, &rru_file};

/* Shifting the bits out writes the low byte first whatever the machine's byte order, and memcpy
   allows a field at an unaligned offset. */
static void put_real(unsigned char* p, double v) {
  unsigned char b[8];
  unsigned long long u;
  int i;
  memcpy(&u, &v, 8);
  for (i = 0; i < 8; ++i) b[i] = (unsigned char)(u >> (8 * i));
  memcpy(p, b, 8);
}
/* The conversion to unsigned keeps negative values in two's complement; the low four bytes are
   stored. */
static void put_whole(unsigned char* p, long v) {
  unsigned long u = (unsigned long)v;
  int i;
  for (i = 0; i < 4; ++i) p[i] = (unsigned char)(u >> (8 * i));
}
/* The year takes two bytes, low byte first: 2026 is 0x07EA, stored as EA then 07. */
static void put_date(unsigned char* p, int d, int m, int y) {
  p[0] = (unsigned char)d;
  p[1] = (unsigned char)m;
  p[2] = (unsigned char)(y & 0xff);
  p[3] = (unsigned char)(y >> 8);
}

static const dorva_thread_records* DORVA_CALL thread_records(void) { return &records; }
static void DORVA_CALL clear_record(void* file) {
  if (file == &cpt_file) memset(cpt, 0, sizeof cpt);
}
/* The key is looked for in the record buffer itself, so the caller must have put the code there
   first. S001 gives the empty text, and another code the error text. */
static const char* DORVA_CALL get_by_key(void* file, void* key) {
  (void)key;
  return file == &cpt_file && strcmp((const char*)cpt, "S001") == 0 ? "" : "Record not found";
}
static void DORVA_CALL add_record(void* file) { (void)file; }
static void DORVA_CALL add_row(void* q) {
  double v;
  unsigned long long u = 0;
  int i;
  (void)q;
  /* Puts the real together from its highest byte down, the reverse of put_real. */
  for (i = 7; i >= 0; --i) u = u << 8 | row[DORVA_TAB_VALOR + i];
  memcpy(&v, &u, 8);
  printf("%.4s %g\n", (const char*)row + DORVA_TAB_CPTO, v);
}
/* Answers each variable with an empty text of length zero, so no switch is set. */
static const char* DORVA_CALL varcptgen(const char* name, const char* a2, const char* a3, const char* concept_code,
                                         unsigned char option, size_t* length) {
  (void)name, (void)a2, (void)a3, (void)concept_code, (void)option;
  *length = 0;
  return "";
}
static double DORVA_CALL o_sldmsp(const char* concept_code, const char* loan, unsigned char o1, unsigned char o2,
                                  unsigned char o3) {
  (void)concept_code, (void)loan, (void)o1, (void)o2, (void)o3;
  return 400000;
}

int main(void) {
  dorva_host host;
  /* Leaves members not assigned below zero or null instead of random stack content. */
  memset(&host, 0, sizeof host);
  host.version = DORVA_HOST_VERSION_1;
  host.thread_records = thread_records;
  host.clear_record = clear_record;
  host.get_by_key = get_by_key;
  host.add_record = add_record;
  host.queue_buffer = row;
  host.queue = &queue;
  host.add_row = add_row;
  host.varcptgen = varcptgen;
  host.o_sldmsp = o_sldmsp;
  if (dorva_set_host(&host) != 0) {
    fprintf(stderr, "host: the binding was refused\n");
    return 1;
  }
  strcpy((char*)msp + DORVA_MSP_EMPLEADO, "E001");
  strcpy((char*)msp + DORVA_MSP_PRESTAMO, "L-0001");
  put_date(msp + DORVA_MSP_F_PRESTAMO, 10, 1, 2026);
  put_real(msp + DORVA_MSP_VLR_PRESTAMO, 1000000);
  /* Thirty installment days match the thirty days paid set below, so the loan is due. */
  put_whole(msp + DORVA_MSP_AMORTIZACION, 30);
  put_real(msp + DORVA_MSP_CUOTA, 50000);
  put_real(msp + DORVA_MSP_TASA_SEG, 1.2);
  strcpy((char*)cmp + DORVA_CMP_CPTO_K, "K001");
  strcpy((char*)cmp + DORVA_CMP_CPTO_S, "S001");
  put_date(cpr + DORVA_CPR_F_INI, 1, 6, 2026);
  put_date(cpr + DORVA_CPR_F_FIN, 30, 6, 2026);
  put_real(tnm + DORVA_TNM_DIAS_P, 30);
  put_real(tnm + DORVA_TNM_FAC_SEG, 1);
  put_real(tnm + DORVA_TNM_DIV_SEG, 30);
  DORVA();
  return 0;
}
