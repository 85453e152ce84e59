/* abi_checks.h: compile-time checks of the published binary interface:
 * every offset, width and size of layout.h as the module and the hosts
 * built on it rely on them, that each field lies inside its record and
 * before the next, and the size and member offsets of every binding
 * structure on 32-bit and 64-bit ABIs. Included by the C tests of every
 * build (Linux 64-bit and 32-bit, Windows 32-bit); a translation unit that
 * includes it compiles only where every check holds. */
#ifndef DORVA_TESTS_C_ABI_CHECKS_H_
#define DORVA_TESTS_C_ABI_CHECKS_H_

#include <stddef.h>

#include "dorva/dorva.h"
#include "dorva/layout.h"

#if defined(__cplusplus)
/* The check's name, made a string, becomes the compiler's message, so it should say which field or
   rule failed. */
#define DORVA_CHECK(name, cond) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DORVA_CHECK(name, cond) _Static_assert(cond, #name)
#else /* C99: an array of negative size does not compile */
/* The array's size is 1 where the condition holds and -1 where it fails. The name is pasted into a
   typedef, so no two checks may share one, and `cond` must be a constant expression, as sizeof and
   offsetof are. */
#define DORVA_CHECK(name, cond) typedef char dorva_check_##name[(cond) ? 1 : -1]
#endif

/* A field of `width` bytes at `offset` inside a record of `size` bytes. */
#define DORVA_INSIDE(offset, width, size) ((offset) >= 0 && (offset) + (width) <= (size))

/* ---- the encodings ---- */
DORVA_CHECK(real_width, DORVA_REAL_WIDTH == 8 && sizeof(double) == 8);
DORVA_CHECK(whole_width, DORVA_WHOLE_WIDTH == 4);
/* The same width as a whole number but another encoding: a whole 30 is stored as the bytes 30, 0,
   0, 0, while a date holds a day, a month and a two-byte year. */
DORVA_CHECK(date_width, DORVA_DATE_WIDTH == 4);

/* ---- MSP:RECORD, in field order: each ends where the next may begin ---- */
DORVA_CHECK(msp_size, DORVA_MSP_SIZE == 192);
DORVA_CHECK(msp_empleado, DORVA_MSP_EMPLEADO == 0 && DORVA_MSP_EMPLEADO_WIDTH == 21);
DORVA_CHECK(msp_prestamo, DORVA_MSP_PRESTAMO == 21 && DORVA_MSP_PRESTAMO_WIDTH == 57);
DORVA_CHECK(msp_f_prestamo, DORVA_MSP_F_PRESTAMO == 78);
/* Reals are not aligned in this record: 82, 129, 167 and 175 are no multiples of 8. A host must
   move them bytewise, as the codec allows, and not lay an ordinary C structure over the record. */
DORVA_CHECK(msp_vlr_prestamo, DORVA_MSP_VLR_PRESTAMO == 82);
DORVA_CHECK(msp_amortizacion, DORVA_MSP_AMORTIZACION == 110);
DORVA_CHECK(msp_pag_interes, DORVA_MSP_PAG_INTERES == 127 && DORVA_MSP_PAG_INTERES_WIDTH == 2);
DORVA_CHECK(msp_i, DORVA_MSP_I == 129);
DORVA_CHECK(msp_per_i, DORVA_MSP_PER_I == 145);
DORVA_CHECK(msp_f_ult_dscto, DORVA_MSP_F_ULT_DSCTO == 157);
DORVA_CHECK(msp_f_ult_int, DORVA_MSP_F_ULT_INT == 161);
DORVA_CHECK(msp_cuota, DORVA_MSP_CUOTA == 167);
DORVA_CHECK(msp_tasa_seg, DORVA_MSP_TASA_SEG == 175);
DORVA_CHECK(msp_tp_ano, DORVA_MSP_TP_ANO == 185 && DORVA_MSP_TP_ANO_WIDTH == 2);
/* The order checks use <= and not ==, because a gap is allowed and an overlap is not. Here the two
   fields touch: 0 + 21 = 21. */
DORVA_CHECK(msp_order_1, DORVA_MSP_EMPLEADO + DORVA_MSP_EMPLEADO_WIDTH <= DORVA_MSP_PRESTAMO);
DORVA_CHECK(msp_order_2, DORVA_MSP_PRESTAMO + DORVA_MSP_PRESTAMO_WIDTH <= DORVA_MSP_F_PRESTAMO);
DORVA_CHECK(msp_order_3, DORVA_MSP_F_PRESTAMO + DORVA_DATE_WIDTH <= DORVA_MSP_VLR_PRESTAMO);
/* VLR_PRESTAMO ends at 82 + 8 = 90, which leaves 20 bytes before AMORTIZACION at 110. */
DORVA_CHECK(msp_order_4, DORVA_MSP_VLR_PRESTAMO + DORVA_REAL_WIDTH <= DORVA_MSP_AMORTIZACION);
DORVA_CHECK(msp_order_5, DORVA_MSP_AMORTIZACION + DORVA_WHOLE_WIDTH <= DORVA_MSP_PAG_INTERES);
DORVA_CHECK(msp_order_6, DORVA_MSP_PAG_INTERES + DORVA_MSP_PAG_INTERES_WIDTH <= DORVA_MSP_I);
DORVA_CHECK(msp_order_7, DORVA_MSP_I + DORVA_REAL_WIDTH <= DORVA_MSP_PER_I);
DORVA_CHECK(msp_order_8, DORVA_MSP_PER_I + DORVA_WHOLE_WIDTH <= DORVA_MSP_F_ULT_DSCTO);
DORVA_CHECK(msp_order_9, DORVA_MSP_F_ULT_DSCTO + DORVA_DATE_WIDTH <= DORVA_MSP_F_ULT_INT);
DORVA_CHECK(msp_order_10, DORVA_MSP_F_ULT_INT + DORVA_DATE_WIDTH <= DORVA_MSP_CUOTA);
DORVA_CHECK(msp_order_11, DORVA_MSP_CUOTA + DORVA_REAL_WIDTH <= DORVA_MSP_TASA_SEG);
DORVA_CHECK(msp_order_12, DORVA_MSP_TASA_SEG + DORVA_REAL_WIDTH <= DORVA_MSP_TP_ANO);
/* The order checks chain the fields, so only the last one needs testing against the record's size:
   185 + 2 = 187, within 192. */
DORVA_CHECK(msp_inside, DORVA_INSIDE(DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, DORVA_MSP_SIZE));

/* ---- CMP:RECORD ---- */
DORVA_CHECK(cmp_size, DORVA_CMP_SIZE == 112);
DORVA_CHECK(cmp_cpto_k, DORVA_CMP_CPTO_K == 36 && DORVA_CMP_CPTO_K_WIDTH == 10);
/* The concept fields differ in width: 10 for CPTO_K and CPTO_KN, 5 for CPTO_I, 13 for CPTO_S. Code
   that moves one must use that field's own width. */
DORVA_CHECK(cmp_cpto_i, DORVA_CMP_CPTO_I == 46 && DORVA_CMP_CPTO_I_WIDTH == 5);
DORVA_CHECK(cmp_vlr_i_exc, DORVA_CMP_VLR_I_EXC == 51);
DORVA_CHECK(cmp_cpto_s, DORVA_CMP_CPTO_S == 69 && DORVA_CMP_CPTO_S_WIDTH == 13);
DORVA_CHECK(cmp_vlr_min_seg, DORVA_CMP_VLR_MIN_SEG == 82);
DORVA_CHECK(cmp_cpto_kn, DORVA_CMP_CPTO_KN == 96 && DORVA_CMP_CPTO_KN_WIDTH == 10);
DORVA_CHECK(cmp_order_1, DORVA_CMP_CPTO_K + DORVA_CMP_CPTO_K_WIDTH <= DORVA_CMP_CPTO_I);
DORVA_CHECK(cmp_order_2, DORVA_CMP_CPTO_I + DORVA_CMP_CPTO_I_WIDTH <= DORVA_CMP_VLR_I_EXC);
DORVA_CHECK(cmp_order_3, DORVA_CMP_VLR_I_EXC + DORVA_REAL_WIDTH <= DORVA_CMP_CPTO_S);
DORVA_CHECK(cmp_order_4, DORVA_CMP_CPTO_S + DORVA_CMP_CPTO_S_WIDTH <= DORVA_CMP_VLR_MIN_SEG);
DORVA_CHECK(cmp_order_5, DORVA_CMP_VLR_MIN_SEG + DORVA_REAL_WIDTH <= DORVA_CMP_CPTO_KN);
DORVA_CHECK(cmp_inside, DORVA_INSIDE(DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, DORVA_CMP_SIZE));

/* ---- CPR:RECORD, TNM:RECORD, CPT:RECORD, RRU:RECORD ---- */
DORVA_CHECK(cpr_size, DORVA_CPR_SIZE == 216);
DORVA_CHECK(cpr_fields, DORVA_CPR_F_INI == 203 && DORVA_CPR_F_FIN == 207);
DORVA_CHECK(cpr_order, DORVA_CPR_F_INI + DORVA_DATE_WIDTH <= DORVA_CPR_F_FIN);
DORVA_CHECK(cpr_inside, DORVA_INSIDE(DORVA_CPR_F_FIN, DORVA_DATE_WIDTH, DORVA_CPR_SIZE));
DORVA_CHECK(tnm_size, DORVA_TNM_SIZE == 64);
/* Three reals back to back from 36, ending at 60 of 64 bytes. DIAS_P is a real, whereas
   AMORTIZACION, which the binding tests set to the same 30, is a whole number. */
DORVA_CHECK(tnm_fields, DORVA_TNM_DIV_SEG == 36 && DORVA_TNM_FAC_SEG == 44 && DORVA_TNM_DIAS_P == 52);
DORVA_CHECK(tnm_order_1, DORVA_TNM_DIV_SEG + DORVA_REAL_WIDTH <= DORVA_TNM_FAC_SEG);
DORVA_CHECK(tnm_order_2, DORVA_TNM_FAC_SEG + DORVA_REAL_WIDTH <= DORVA_TNM_DIAS_P);
DORVA_CHECK(tnm_inside, DORVA_INSIDE(DORVA_TNM_DIAS_P, DORVA_REAL_WIDTH, DORVA_TNM_SIZE));
DORVA_CHECK(cpt_size, DORVA_CPT_SIZE == 5);
DORVA_CHECK(cpt_codigo, DORVA_CPT_CODIGO == 0 && DORVA_CPT_CODIGO_WIDTH == 5);
DORVA_CHECK(cpt_inside, DORVA_INSIDE(DORVA_CPT_CODIGO, DORVA_CPT_CODIGO_WIDTH, DORVA_CPT_SIZE));
/* No field offsets to check: the record is one run of text, padded with spaces. */
DORVA_CHECK(rru_size, DORVA_RRU_SIZE == 1500);

/* ---- the row of GLO:TAB_N ---- */
DORVA_CHECK(tab_size, DORVA_TAB_ROW_SIZE == 21);
/* A concept in a row has 5 bytes against CPTO_K's 10, so the codec stores at most 4 characters of
   it and a NUL. */
DORVA_CHECK(tab_cpto, DORVA_TAB_CPTO == 0 && DORVA_TAB_CPTO_WIDTH == 5);
DORVA_CHECK(tab_valor, DORVA_TAB_VALOR == 13);
DORVA_CHECK(tab_order, DORVA_TAB_CPTO + DORVA_TAB_CPTO_WIDTH <= DORVA_TAB_VALOR);
/* 13 + 8 = 21: the value ends exactly where the row does, so a wider write would leave the buffer. */
DORVA_CHECK(tab_inside, DORVA_INSIDE(DORVA_TAB_VALOR, DORVA_REAL_WIDTH, DORVA_TAB_ROW_SIZE));

/* ---- the binding structures: pointers of 4 or 8 bytes, no other padding ---- */
#define DORVA_P sizeof(void*)
/* Data and function pointers must have one width, since the structures below mix both and are
   measured in units of DORVA_P. */
DORVA_CHECK(pointer_size, (DORVA_P == 4 || DORVA_P == 8) && sizeof(void (*)(void)) == DORVA_P);

DORVA_CHECK(thread_records_size, sizeof(dorva_thread_records) == 9 * DORVA_P);
/* Swapping two pointers leaves the size unchanged, so each member gets an offset check of its own. */
DORVA_CHECK(thread_records_msp, offsetof(dorva_thread_records, msp) == 0);
DORVA_CHECK(thread_records_cmp, offsetof(dorva_thread_records, cmp) == 1 * DORVA_P);
DORVA_CHECK(thread_records_cpr, offsetof(dorva_thread_records, cpr) == 2 * DORVA_P);
DORVA_CHECK(thread_records_tnm, offsetof(dorva_thread_records, tnm) == 3 * DORVA_P);
DORVA_CHECK(thread_records_cpt, offsetof(dorva_thread_records, cpt) == 4 * DORVA_P);
DORVA_CHECK(thread_records_rru, offsetof(dorva_thread_records, rru) == 5 * DORVA_P);
DORVA_CHECK(thread_records_cpt_file, offsetof(dorva_thread_records, cpt_file) == 6 * DORVA_P);
DORVA_CHECK(thread_records_cpt_key, offsetof(dorva_thread_records, cpt_key) == 7 * DORVA_P);
DORVA_CHECK(thread_records_rru_file, offsetof(dorva_thread_records, rru_file) == 8 * DORVA_P);

/* Version 1: `unsigned version` padded to a pointer's width. */
DORVA_CHECK(host_size, sizeof(dorva_host) == 10 * DORVA_P);
/* With 8-byte pointers 4 bytes of padding follow; with 4-byte pointers none do. */
DORVA_CHECK(host_version, offsetof(dorva_host, version) == 0);
DORVA_CHECK(host_thread_records, offsetof(dorva_host, thread_records) == 1 * DORVA_P);
DORVA_CHECK(host_clear_record, offsetof(dorva_host, clear_record) == 2 * DORVA_P);
DORVA_CHECK(host_get_by_key, offsetof(dorva_host, get_by_key) == 3 * DORVA_P);
DORVA_CHECK(host_add_record, offsetof(dorva_host, add_record) == 4 * DORVA_P);
DORVA_CHECK(host_queue_buffer, offsetof(dorva_host, queue_buffer) == 5 * DORVA_P);
DORVA_CHECK(host_queue, offsetof(dorva_host, queue) == 6 * DORVA_P);
DORVA_CHECK(host_add_row, offsetof(dorva_host, add_row) == 7 * DORVA_P);
DORVA_CHECK(host_varcptgen, offsetof(dorva_host, varcptgen) == 8 * DORVA_P);
DORVA_CHECK(host_o_sldmsp, offsetof(dorva_host, o_sldmsp) == 9 * DORVA_P);

/* Version 2 */
DORVA_CHECK(thread_records_v2_size, sizeof(dorva_thread_records_v2) == 11 * DORVA_P);
/* The version 1 records come first and whole, so their nine offsets hold in version 2 as well; the
   two new members follow at 9 and 10 pointers. */
DORVA_CHECK(thread_records_v2_records, offsetof(dorva_thread_records_v2, records) == 0);
DORVA_CHECK(thread_records_v2_queue_buffer, offsetof(dorva_thread_records_v2, queue_buffer) == 9 * DORVA_P);
DORVA_CHECK(thread_records_v2_queue, offsetof(dorva_thread_records_v2, queue) == 10 * DORVA_P);

DORVA_CHECK(host_v2_size, sizeof(dorva_host_v2) == 12 * DORVA_P);
/* At offset 0 in both versions, so the version can be read before the rest of the layout is known. */
DORVA_CHECK(host_v2_version, offsetof(dorva_host_v2, version) == 0);
/* The context pushes every later member one pointer on from its version 1 place: thread_records
   moves from 1 to 2, o_sldmsp from 9 to 10. A version 1 structure therefore cannot be read as
   version 2. */
DORVA_CHECK(host_v2_context, offsetof(dorva_host_v2, context) == 1 * DORVA_P);
DORVA_CHECK(host_v2_thread_records, offsetof(dorva_host_v2, thread_records) == 2 * DORVA_P);
DORVA_CHECK(host_v2_clear_record, offsetof(dorva_host_v2, clear_record) == 3 * DORVA_P);
DORVA_CHECK(host_v2_get_by_key, offsetof(dorva_host_v2, get_by_key) == 4 * DORVA_P);
DORVA_CHECK(host_v2_add_record, offsetof(dorva_host_v2, add_record) == 5 * DORVA_P);
DORVA_CHECK(host_v2_queue_buffer, offsetof(dorva_host_v2, queue_buffer) == 6 * DORVA_P);
DORVA_CHECK(host_v2_queue, offsetof(dorva_host_v2, queue) == 7 * DORVA_P);
DORVA_CHECK(host_v2_add_row, offsetof(dorva_host_v2, add_row) == 8 * DORVA_P);
DORVA_CHECK(host_v2_varcptgen, offsetof(dorva_host_v2, varcptgen) == 9 * DORVA_P);
DORVA_CHECK(host_v2_o_sldmsp, offsetof(dorva_host_v2, o_sldmsp) == 10 * DORVA_P);
DORVA_CHECK(host_v2_facts, offsetof(dorva_host_v2, facts) == 11 * DORVA_P);

/* The facts: the same 48 bytes on every platform. */
DORVA_CHECK(facts_size, sizeof(dorva_call_facts) == 48);
/* The four reals come first, at multiples of 8, so the offsets agree whether an ABI aligns a
   double to 4 bytes or to 8. */
DORVA_CHECK(facts_interest, offsetof(dorva_call_facts, interest) == 0);
DORVA_CHECK(facts_installment, offsetof(dorva_call_facts, installment) == 8);
DORVA_CHECK(facts_capital, offsetof(dorva_call_facts, capital) == 16);
DORVA_CHECK(facts_insurance, offsetof(dorva_call_facts, insurance) == 24);
DORVA_CHECK(facts_size_member, offsetof(dorva_call_facts, size) == 32);
DORVA_CHECK(facts_fch_fnl_int, offsetof(dorva_call_facts, fch_fnl_int) == 36);
/* From here on the members take one byte each, 40 to 47. */
DORVA_CHECK(facts_due, offsetof(dorva_call_facts, due) == 40);
DORVA_CHECK(facts_interest_method, offsetof(dorva_call_facts, interest_method) == 41);
DORVA_CHECK(facts_interest_generated, offsetof(dorva_call_facts, interest_generated) == 42);
DORVA_CHECK(facts_installment_bounded, offsetof(dorva_call_facts, installment_bounded) == 43);
DORVA_CHECK(facts_capital_concept, offsetof(dorva_call_facts, capital_concept) == 44);
DORVA_CHECK(facts_insurance_outcome, offsetof(dorva_call_facts, insurance_outcome) == 45);
DORVA_CHECK(facts_write_backs, offsetof(dorva_call_facts, write_backs) == 46);
/* The byte at 47 fills the structure to 48, a multiple of 8, so no padding is needed at the end. */
DORVA_CHECK(facts_reserved, offsetof(dorva_call_facts, reserved) == 47);

#undef DORVA_P
#undef DORVA_INSIDE

#endif /* DORVA_TESTS_C_ABI_CHECKS_H_ */
