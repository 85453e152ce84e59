/* dorva.h: the loan-deduction module's entry procedure and its binding to
 * the host. A host registers its binding once with dorva_set_host (before
 * the first call, from any thread) and then calls DORVA once per loan on the
 * thread that owns the records it filled. */
#ifndef DORVA_DORVA_H_
#define DORVA_DORVA_H_

#include <stddef.h>

#include "dorva/layout.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DORVA_HOST_VERSION 1u

/* The calling thread's instances of the data module's records, files and
 * key. Every buffer is at least as large as its DORVA_*_SIZE. */
typedef struct dorva_thread_records {
  unsigned char* msp; /* MSP:RECORD, loan */
  unsigned char* cmp; /* CMP:RECORD, loan-concept_code setup */
  unsigned char* cpr; /* CPR:RECORD, payroll period */
  unsigned char* tnm; /* TNM:RECORD, payroll type */
  unsigned char* cpt; /* CPT:RECORD, buffer of the concept_code file */
  char* rru;          /* RRU:RECORD, DORVA_RRU_SIZE characters, no NUL */
  void* cpt_file;     /* CPT */
  void* cpt_key;      /* CPT:CPTLLAVE */
  void* rru_file;     /* RRU */
} dorva_thread_records;

/* What the host runtime, the data module and the payroll services offer the
 * module. Every function pointer must be set. */
typedef struct dorva_host {
  unsigned version; /* DORVA_HOST_VERSION */

  /* The calling thread's records, files and key (one look-up). */
  const dorva_thread_records* (*thread_records)(void);
  /* Resets every field of the record buffer of `file`. */
  void (*clear_record)(void* file);
  /* Reads into the record buffer of `file` the record whose `key` equals
   * the key field now in the buffer. Returns an error text; an empty or
   * all-blank text (or NULL) means success. */
  const char* (*get_by_key)(void* file, void* key);
  /* Adds a copy of the record buffer of `file` at the end of the file. */
  void (*add_record)(void* file);

  /* GLO:TAB_N, the results queue of the process, and its one buffer of
   * DORVA_TAB_ROW_SIZE bytes. add_row adds a copy of the buffer. */
  unsigned char* queue_buffer;
  void* queue;
  void (*add_row)(void* queue);

  /* VARCPTGEN(name, arg2, arg3, concept_code, option): the variable's text, of
   * *length bytes; the text stays valid until the calling thread's next
   * call of a service. */
  const char* (*varcptgen)(const char* name, const char* arg2, const char* arg3, const char* concept_code,
                           unsigned char option, size_t* length);
  /* O_SLDMSP(concept_code, loan, option1, option2, option3): the balance. */
  double (*o_sldmsp)(const char* concept_code, const char* loan, unsigned char option1, unsigned char option2,
                     unsigned char option3);
} dorva_host;

/* Registers the host binding; the structure is copied. Returns 0, or -1
 * when `host` is NULL, of another version or misses a function. */
int dorva_set_host(const dorva_host* host);

/* Settles the current loan of the calling thread. Does nothing while no
 * host is registered. */
void DORVA(void);

#ifdef __cplusplus
}
#endif

#endif /* DORVA_DORVA_H_ */
