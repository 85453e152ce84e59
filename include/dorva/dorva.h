/* dorva.h: the loan-deduction module's entry procedure and its binding to
 * the host. A host registers its binding once (dorva_set_host_v2, or
 * dorva_set_host for a version-1 host) before its first call, from any
 * thread, and then calls DORVA once per loan on the thread that owns the
 * records it filled. Every function here and every callback of a binding
 * uses the calling convention DORVA_CALL.
 *
 * The contract of every callback, both versions:
 * - Thread: every callback runs on the thread that called DORVA, during
 *   that call, and never after DORVA has returned.
 * - Rows: the module keeps a call's rows (at most three) and posts them at
 *   the end of the call, after its last trace line and before its facts:
 *   every add_row of a call comes after all its other callbacks but facts.
 * - Lock: the module holds one lock of its own, the queue guard, and only
 *   around the filling of the binding's one queue buffer and add_row: one
 *   hold for all the rows of a call, so that no row of another call falls
 *   between them. No other callback runs under it. A call of DORVA from
 *   add_row on that queue is refused at once (nothing posted; on that
 *   thread dorva_last_error() is DORVA_ERR_REENTERED); other callbacks may
 *   call DORVA. A row posted through a thread's own queue buffer
 *   (version 2) takes no lock at all.
 * - Failure: a callback cannot report failure, except thread_records
 *   (NULL: the call ends at once, nothing read, posted or written) and
 *   get_by_key (a non-blank error text: the concept is taken as not
 *   found). Whatever else a callback returns is used as it comes; a NULL
 *   text from varcptgen reads as the empty text. A callback must return:
 *   it must not unwind (longjmp, an exception) through the module.
 * - Registration: dorva_set_host*, dorva_clear_host may be called from any
 *   thread, also while calls run: a call keeps to its end the binding it
 *   started with. dorva_clear_host returns once every call that started
 *   under an earlier binding has ended; called from a callback, it drops
 *   the binding at once and its wait happens at the end of that thread's
 *   call of DORVA, before that call returns. The binding structure is
 *   copied; the pointers in it (functions, context, buffers, handles) must
 *   stay valid until dorva_clear_host has returned (or the library is
 *   unloaded). Unloading the library drops the binding: a host that loads
 *   it again registers again.
 * - Handles: the context, the file, key and queue handles are the host's
 *   own; the module never reads through them and hands them back as given.
 * - Texts are bytes: the module compares, cuts and copies them byte by
 *   byte (a field's width counts bytes), and folds case only for ASCII
 *   letters; it never decodes them. Hand it texts in the one encoding the
 *   host's data uses (docs/host-integration.md, "Texts and their bytes").
 * docs/host-integration.md explains each record, variable and callback. */
#ifndef DORVA_DORVA_H_
#define DORVA_DORVA_H_

#include <stddef.h>

#include "dorva/layout.h"

/* The C calling convention (cdecl: the caller pops the arguments), written
 * out on 32-bit Windows so that a host built with another compiler or
 * another default convention calls the library, and is called back, the
 * same way. The library's names are exported undecorated. */
#if defined(_WIN32) && !defined(_WIN64)
#define DORVA_CALL __cdecl
#else
#define DORVA_CALL
#endif

/* The library's public functions are the only ones it exports. */
#if defined(DORVA_BUILDING_LIBRARY) && !defined(_WIN32) && defined(__GNUC__)
#define DORVA_API __attribute__((visibility("default")))
#else
#define DORVA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The structures below keep their layout whatever packing the host's
 * compiler was set to (#pragma pack, /Zp): the natural one, checked at the
 * end of this header. */
#if defined(_MSC_VER) || defined(__GNUC__) || defined(__clang__)
#pragma pack(push, 8)
#define DORVA_PACK_PUSHED 1
#endif

/* ---- Binding versions --------------------------------------------------
 * Version 1 is the binding of the first hosts and stays as it is. Version 2
 * adds a host context handed back to every callback, a queue buffer per
 * thread, and the facts of each call. */
#define DORVA_HOST_VERSION_1 1u
#define DORVA_HOST_VERSION_2 2u
/* The version-1 name, kept for the hosts built on it: its value is 1, the
 * version of struct dorva_host. A dorva_host_v2 wants DORVA_HOST_VERSION_2. */
#define DORVA_HOST_VERSION DORVA_HOST_VERSION_1

/* Why a registration or a call was refused (dorva_set_host_v2,
 * dorva_last_error; dorva_last_error_text says it in a sentence). */
#define DORVA_OK 0
#define DORVA_ERR_NULL_HOST (-1)        /* the binding pointer is NULL */
#define DORVA_ERR_VERSION (-2)          /* a version this library does not accept */
#define DORVA_ERR_MISSING_FUNCTION (-3) /* a required function pointer is NULL */
#define DORVA_ERR_MISSING_BUFFER (-4)   /* version 1: queue_buffer is NULL */
#define DORVA_ERR_REENTERED (-5)        /* DORVA called from add_row on the shared queue */

/* ---- The calling thread's records --------------------------------------
 * The calling thread's instances of the data module's records, files and
 * key. Every buffer is at least as large as its DORVA_*_SIZE and none may be
 * NULL (a NULL buffer ends the call with nothing posted); the three handles
 * are the host's own, may be NULL, and are handed back untouched. The
 * structure and the buffers must stay as they are until DORVA returns;
 * after that the host may change, reuse or free them. */
typedef struct dorva_thread_records {
  unsigned char* msp; /* MSP:RECORD, loan */
  unsigned char* cmp; /* CMP:RECORD, loan-concept setup */
  unsigned char* cpr; /* CPR:RECORD, payroll period */
  unsigned char* tnm; /* TNM:RECORD, payroll type */
  unsigned char* cpt; /* CPT:RECORD, buffer of the concept file */
  char* rru;          /* RRU:RECORD, DORVA_RRU_SIZE characters, no NUL */
  void* cpt_file;     /* CPT */
  void* cpt_key;      /* CPT:CPTLLAVE */
  void* rru_file;     /* RRU */
} dorva_thread_records;

/* ---- Version 1 ---------------------------------------------------------
 * What the host runtime, the data module and the payroll services offer the
 * module. Every function pointer and queue_buffer must be set. The
 * queue handle is the host's own and may be NULL. */
typedef struct dorva_host {
  unsigned version; /* DORVA_HOST_VERSION_1 */

  /* The calling thread's records, files and key: called once at the start
   * of every call. NULL, or a NULL buffer in what it returns, ends the call
   * before anything is read or posted. */
  const dorva_thread_records*(DORVA_CALL* thread_records)(void);
  /* Resets every field of the record buffer of `file` (the concept file's,
   * before the insurance step reads a concept). */
  void(DORVA_CALL* clear_record)(void* file);
  /* Reads into the record buffer of `file` the record whose `key` equals
   * the key field now in the buffer. Returns an error text; an empty or
   * all-blank text (or NULL) means success. On failure the buffer's content
   * is not used. The text is read before the next callback. */
  const char*(DORVA_CALL* get_by_key)(void* file, void* key);
  /* Adds a copy of the record buffer of `file` at the end of the file: one
   * trace line, RRU:RECORD space-padded to DORVA_RRU_SIZE characters. */
  void(DORVA_CALL* add_record)(void* file);

  /* GLO:TAB_N, the results queue of the process, and its one buffer of
   * DORVA_TAB_ROW_SIZE bytes. For each row the module writes TAB:Cpto and
   * TAB:Valor into the buffer (the other bytes untouched) and calls
   * add_row(queue), which must add a copy of the buffer; both under the
   * queue guard, so rows of calls on several threads neither tear nor get
   * lost. */
  unsigned char* queue_buffer;
  void* queue;
  void(DORVA_CALL* add_row)(void* queue);

  /* VARCPTGEN(name, arg2, arg3, concept_code, option): the variable's text,
   * of *length bytes (no NUL needed); the text stays valid until the calling
   * thread's next call of a service. The arguments are NUL-terminated and
   * never NULL: arg2 and arg3 are "No", concept_code at most 4 characters,
   * option 0. Names are passed exactly as the module spells them (see
   * docs/host-integration.md); a NULL result reads as "" whatever *length. */
  const char*(DORVA_CALL* varcptgen)(const char* name, const char* arg2, const char* arg3,
                                     const char* concept_code, unsigned char option, size_t* length);
  /* O_SLDMSP(concept_code, loan, option1, option2, option3): the balance of
   * the loan for CMP:Cpto_K. concept_code (at most 4 characters) and loan
   * (MSP:Prestamo, at most 57) are NUL-terminated and never NULL; the
   * options are 0. The result is used as it comes. */
  double(DORVA_CALL* o_sldmsp)(const char* concept_code, const char* loan, unsigned char option1,
                               unsigned char option2, unsigned char option3);
} dorva_host;

/* ---- Version 2 ---------------------------------------------------------- */

/* The calling thread's records, as version 1, and optionally a results-queue
 * buffer of the thread's own: rows posted through it take no lock. */
typedef struct dorva_thread_records_v2 {
  dorva_thread_records records;
  /* This thread's own buffer of GLO:TAB_N (DORVA_TAB_ROW_SIZE bytes) and the
   * queue handle add_row receives with it; or NULL: the binding's buffer,
   * under the queue guard. The buffer may be freed once the thread's last
   * call has returned. */
  unsigned char* queue_buffer;
  void* queue;
} dorva_thread_records_v2;

/* interest_method of dorva_call_facts */
#define DORVA_INTEREST_NONE 0u    /* not due, or the interest gate closed */
#define DORVA_INTEREST_BY_DAYS 1u /* interest by elapsed days */
#define DORVA_INTEREST_NORMAL 2u  /* normal interest for the period */

/* capital_concept of dorva_call_facts: where the capital part went */
#define DORVA_CAPITAL_NONE 0u /* no capital row */
#define DORVA_CAPITAL_K 1u    /* posted under CMP:Cpto_K */
#define DORVA_CAPITAL_KN 2u   /* a negative capital part, posted as its absolute value under CMP:Cpto_KN */

/* insurance of dorva_call_facts: how the insurance step ended */
#define DORVA_INSURANCE_NOT_RUN 0u       /* not due */
#define DORVA_INSURANCE_NO_CONCEPT 1u    /* CMP:Cpto_S blank */
#define DORVA_INSURANCE_NO_RATE 2u       /* MSP:Tasa_Seg 0 or less */
#define DORVA_INSURANCE_NOT_FOUND 3u     /* the insurance concept is not in the concept file */
#define DORVA_INSURANCE_BELOW_MINIMUM 4u /* MSP:Vlr_Prestamo not above CMP:Vlr_Min_Seg */
#define DORVA_INSURANCE_NO_BALANCE 5u    /* the balance is 0 or less */
#define DORVA_INSURANCE_NOT_POSITIVE 6u  /* the premium is 0 or less, or not finite */
#define DORVA_INSURANCE_POSTED 7u        /* posted under CMP:Cpto_S */

/* write_backs of dorva_call_facts: the loan-record fields the call wrote */
#define DORVA_WROTE_F_ULT_INT 1u /* MSP:F_Ult_Int, which held no date */
#define DORVA_WROTE_PER_I 2u     /* MSP:Per_I, which held 0 */

/* What a call decided, beyond its rows: handed to the facts callback once at
 * the end of every call that reached its records. The layout is the same on
 * every platform (no padding before a real); later versions only add
 * members at the end, and `size` tells how many bytes are filled. In a call
 * that was not due (`due` 0) every amount is 0 and every outcome NONE or
 * NOT_RUN. */
typedef struct dorva_call_facts {
  double interest;               /* VlrInt: the interest of the call (0 when none) */
  double installment;            /* CuotaK after the interest step: the installment, lowered by the bound */
  double capital;                /* the capital part: the installment less the interest */
  double insurance;              /* VlrSeg: the premium (0 when the step ended before it) */
  unsigned size;                 /* sizeof(dorva_call_facts) of the library */
  unsigned char fch_fnl_int[4];  /* FchFnlInt as a date field (packed); zero when not set */
  unsigned char due;             /* Loc:SePaga: 1 an installment fell due, 0 not */
  unsigned char interest_method; /* DORVA_INTEREST_* */
  unsigned char interest_generated;  /* 1 when the method computed an interest */
  unsigned char installment_bounded; /* 1 when normal interest lowered the installment */
  unsigned char capital_concept;     /* DORVA_CAPITAL_* */
  unsigned char insurance_outcome;   /* DORVA_INSURANCE_* */
  unsigned char write_backs;         /* DORVA_WROTE_* */
  unsigned char reserved;
} dorva_call_facts;

/* The binding of version 2: the callbacks of version 1, each with the
 * host's `context` first, and the facts callback. `context` is the host's
 * own, may be NULL, and is handed back untouched. Every function pointer
 * must be set but facts, which may be NULL; queue_buffer may be NULL when
 * every thread's records carry a queue buffer of their own (a call whose
 * thread has none while the binding has none either ends at its start,
 * nothing posted). */
typedef struct dorva_host_v2 {
  unsigned version; /* DORVA_HOST_VERSION_2 */
  void* context;

  const dorva_thread_records_v2*(DORVA_CALL* thread_records)(void* context);
  void(DORVA_CALL* clear_record)(void* context, void* file);
  const char*(DORVA_CALL* get_by_key)(void* context, void* file, void* key);
  void(DORVA_CALL* add_record)(void* context, void* file);

  unsigned char* queue_buffer;
  void* queue;
  void(DORVA_CALL* add_row)(void* context, void* queue);

  const char*(DORVA_CALL* varcptgen)(void* context, const char* name, const char* arg2, const char* arg3,
                                     const char* concept_code, unsigned char option, size_t* length);
  double(DORVA_CALL* o_sldmsp)(void* context, const char* concept_code, const char* loan,
                               unsigned char option1, unsigned char option2, unsigned char option3);

  /* Called once at the end of every call that reached its records, on the
   * calling thread, after its last row and trace line, with the call's
   * facts; the pointer is valid during the callback only. Read at most
   * facts->size bytes of it. */
  void(DORVA_CALL* facts)(void* context, const dorva_call_facts* facts);
} dorva_host_v2;

#ifdef DORVA_PACK_PUSHED
#pragma pack(pop)
#undef DORVA_PACK_PUSHED
#endif

/* The sizes every host and the library agree on (pointers to data and to
 * functions are of one size on every platform the library is built for).
 * An array of negative size stops the compilation, in C99 as in C11 and
 * C++, when a compiler lays the structures out otherwise. */
#define DORVA_POINTER_SIZE sizeof(void*)
typedef char
    dorva_layout_of_thread_records_size[sizeof(dorva_thread_records) == 9 * DORVA_POINTER_SIZE ? 1 : -1];
typedef char dorva_layout_of_host_size[sizeof(dorva_host) == 10 * DORVA_POINTER_SIZE ? 1 : -1];
typedef char dorva_layout_of_thread_records_v2_size[sizeof(dorva_thread_records_v2) == 11 * DORVA_POINTER_SIZE
                                                        ? 1
                                                        : -1];
typedef char dorva_layout_of_call_facts_size[sizeof(dorva_call_facts) == 48 ? 1 : -1];
typedef char dorva_layout_of_host_v2_size[sizeof(dorva_host_v2) == 12 * DORVA_POINTER_SIZE ? 1 : -1];
#undef DORVA_POINTER_SIZE

/* ---- Entry points ------------------------------------------------------- */

/* Registers a version-1 binding; the structure is copied. Returns 0, or -1
 * when `host` is NULL, of another version, misses a function or its queue
 * buffer (dorva_last_error tells which). */
DORVA_API int DORVA_CALL dorva_set_host(const dorva_host* host);

/* Registers a version-2 binding; the structure is copied. Returns DORVA_OK
 * or the DORVA_ERR_* of the cause; a refused binding changes nothing. */
DORVA_API int DORVA_CALL dorva_set_host_v2(const dorva_host_v2* host);

/* Drops the binding in force; calls started afterwards do nothing (and
 * call no callback) until a binding is registered again. Returns once
 * every call of DORVA that started under an earlier binding has ended, so
 * that the host may then free what the binding pointed to. Called from a
 * callback of a running call it does not wait (that could deadlock): the
 * binding is dropped at once, and that thread's call of DORVA waits for the
 * other calls at its end, before it returns. */
DORVA_API void DORVA_CALL dorva_clear_host(void);

/* DORVA_ERR_REENTERED when the calling thread's latest call of DORVA was
 * refused (called from add_row on the shared queue; per thread, until the
 * thread's next call or registration); otherwise DORVA_OK when the last
 * registration in the process succeeded, else its DORVA_ERR_*. */
DORVA_API int DORVA_CALL dorva_last_error(void);

/* The cause dorva_last_error gives, in a sentence of the library's own
 * (static storage, never NULL): for a refused version, the constant the
 * structure wants. */
DORVA_API const char* DORVA_CALL dorva_last_error_text(void);

/* The library's release version, "major.minor.patch". */
DORVA_API const char* DORVA_CALL dorva_version(void);

/* The binding versions the library accepts, one bit each: bit v for
 * version v ((1u << 1) | (1u << 2) for versions 1 and 2). */
DORVA_API unsigned DORVA_CALL dorva_host_versions(void);

/* Settles the current loan of the calling thread. Does nothing while no
 * host is registered, and from add_row on the shared queue (see
 * dorva_last_error). Calls on several threads at once are safe when each
 * thread has its own records (and, for speed, its own queue buffer). */
DORVA_API void DORVA_CALL DORVA(void);

#ifdef __cplusplus
}
#endif

#endif /* DORVA_DORVA_H_ */
