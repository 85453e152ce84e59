/* layout.h: byte layout of the shared records and the results-queue row,
 * as the module reads and writes them. Texts end at their first NUL (a
 * field of n bytes holds at most n-1 characters); reals are IEEE 754
 * doubles and wholes signed 32-bit integers, both little-endian; dates are
 * packed: byte 0 day, byte 1 month, bytes 2-3 year (little-endian), four
 * zero bytes for no date. Offsets not listed belong to the data module. */
#ifndef DORVA_LAYOUT_H_
#define DORVA_LAYOUT_H_

/* The widths of the fixed encodings; a text field's width is its own
 * DORVA_*_WIDTH. */
#define DORVA_REAL_WIDTH 8
#define DORVA_WHOLE_WIDTH 4
#define DORVA_DATE_WIDTH 4

/* Loan, MSP:RECORD */
#define DORVA_MSP_SIZE 192
#define DORVA_MSP_EMPLEADO 0 /* text, 21 bytes */
#define DORVA_MSP_EMPLEADO_WIDTH 21
#define DORVA_MSP_PRESTAMO 21 /* text, 57 bytes */
#define DORVA_MSP_PRESTAMO_WIDTH 57
#define DORVA_MSP_F_PRESTAMO 78    /* date */
#define DORVA_MSP_VLR_PRESTAMO 82  /* real */
#define DORVA_MSP_AMORTIZACION 110 /* whole */
#define DORVA_MSP_PAG_INTERES 127  /* text, 2 bytes */
#define DORVA_MSP_PAG_INTERES_WIDTH 2
#define DORVA_MSP_I 129           /* real */
#define DORVA_MSP_PER_I 145       /* whole */
#define DORVA_MSP_F_ULT_DSCTO 157 /* date */
#define DORVA_MSP_F_ULT_INT 161   /* date */
#define DORVA_MSP_CUOTA 167       /* real */
#define DORVA_MSP_TASA_SEG 175    /* real */
#define DORVA_MSP_TP_ANO 185      /* text, 2 bytes */
#define DORVA_MSP_TP_ANO_WIDTH 2

/* Loan-concept setup, CMP:RECORD */
#define DORVA_CMP_SIZE 112
#define DORVA_CMP_CPTO_K 36 /* text, 10 bytes */
#define DORVA_CMP_CPTO_K_WIDTH 10
#define DORVA_CMP_CPTO_I 46 /* text, 5 bytes */
#define DORVA_CMP_CPTO_I_WIDTH 5
#define DORVA_CMP_VLR_I_EXC 51 /* real */
#define DORVA_CMP_CPTO_S 69    /* text, 13 bytes */
#define DORVA_CMP_CPTO_S_WIDTH 13
#define DORVA_CMP_VLR_MIN_SEG 82 /* real */
#define DORVA_CMP_CPTO_KN 96     /* text, 10 bytes */
#define DORVA_CMP_CPTO_KN_WIDTH 10

/* Payroll period, CPR:RECORD */
#define DORVA_CPR_SIZE 216
#define DORVA_CPR_F_INI 203 /* date */
#define DORVA_CPR_F_FIN 207 /* date */

/* Payroll type, TNM:RECORD */
#define DORVA_TNM_SIZE 64
#define DORVA_TNM_DIV_SEG 36 /* real */
#define DORVA_TNM_FAC_SEG 44 /* real */
#define DORVA_TNM_DIAS_P 52  /* real */

/* Concept file buffer, CPT:RECORD */
#define DORVA_CPT_SIZE 5
#define DORVA_CPT_CODIGO 0 /* text, 5 bytes; key field of CPT:CPTLLAVE */
#define DORVA_CPT_CODIGO_WIDTH 5

/* Trace record, RRU:RECORD: one fixed space-padded text. */
#define DORVA_RRU_SIZE 1500

/* Row of GLO:TAB_N */
#define DORVA_TAB_ROW_SIZE 21
#define DORVA_TAB_CPTO 0 /* text, 5 bytes */
#define DORVA_TAB_CPTO_WIDTH 5
#define DORVA_TAB_VALOR 13 /* real; bytes 5-12 are the data module's */

#endif /* DORVA_LAYOUT_H_ */
