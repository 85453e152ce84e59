--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Name: dorva_kept(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.dorva_kept() RETURNS trigger
    LANGUAGE plpgsql
    AS $$BEGIN RAISE EXCEPTION 'the %s of a store are kept', TG_TABLE_NAME; END$$;


SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: call_fact; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.call_fact (
    run_id bigint NOT NULL,
    loan_position bigint NOT NULL,
    interest double precision NOT NULL,
    installment double precision NOT NULL,
    capital double precision NOT NULL,
    insurance double precision NOT NULL,
    fch_fnl_int text,
    due smallint NOT NULL,
    interest_method smallint NOT NULL,
    interest_generated smallint NOT NULL,
    installment_bounded smallint NOT NULL,
    capital_concept smallint NOT NULL,
    insurance_outcome smallint NOT NULL,
    write_backs smallint NOT NULL,
    CONSTRAINT call_fact_capital_concept_check CHECK (((capital_concept >= 0) AND (capital_concept <= 2))),
    CONSTRAINT call_fact_due_check CHECK ((due = ANY (ARRAY[0, 1]))),
    CONSTRAINT call_fact_fch_fnl_int_check CHECK ((fch_fnl_int ~ '^[0-9]{4,5}-[0-9]{2,3}-[0-9]{2,3}$'::text)),
    CONSTRAINT call_fact_installment_bounded_check CHECK ((installment_bounded = ANY (ARRAY[0, 1]))),
    CONSTRAINT call_fact_insurance_outcome_check CHECK (((insurance_outcome >= 0) AND (insurance_outcome <= 7))),
    CONSTRAINT call_fact_interest_generated_check CHECK ((interest_generated = ANY (ARRAY[0, 1]))),
    CONSTRAINT call_fact_interest_method_check CHECK (((interest_method >= 0) AND (interest_method <= 2))),
    CONSTRAINT call_fact_loan_position_check CHECK ((loan_position >= 0)),
    CONSTRAINT call_fact_write_backs_check CHECK (((write_backs >= 0) AND (write_backs <= 3)))
);


--
-- Name: concept; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.concept (
    period_id bigint NOT NULL,
    "position" bigint NOT NULL,
    code text NOT NULL,
    CONSTRAINT concept_code_check CHECK (((octet_length(code) <= 4) AND (code !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT concept_position_check CHECK (("position" >= 0))
);


--
-- Name: loan; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.loan (
    period_id bigint NOT NULL,
    "position" bigint NOT NULL,
    empleado text NOT NULL,
    prestamo text NOT NULL,
    f_prestamo date,
    vlr_prestamo double precision NOT NULL,
    amortizacion integer NOT NULL,
    pag_interes text NOT NULL,
    i double precision NOT NULL,
    per_i integer NOT NULL,
    f_ult_dscto date,
    f_ult_int date,
    cuota double precision NOT NULL,
    tasa_seg double precision NOT NULL,
    tp_ano text NOT NULL,
    cpto_k text NOT NULL,
    cpto_i text NOT NULL,
    vlr_i_exc double precision NOT NULL,
    cpto_s text NOT NULL,
    vlr_min_seg double precision NOT NULL,
    cpto_kn text NOT NULL,
    balance double precision NOT NULL,
    CONSTRAINT loan_balance_check CHECK ((balance <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT loan_cpto_i_check CHECK (((octet_length(cpto_i) <= 4) AND (cpto_i !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_cpto_k_check CHECK (((octet_length(cpto_k) <= 9) AND (cpto_k !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_cpto_kn_check CHECK (((octet_length(cpto_kn) <= 9) AND (cpto_kn !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_cpto_s_check CHECK (((octet_length(cpto_s) <= 12) AND (cpto_s !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_cuota_check CHECK ((cuota <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT loan_empleado_check CHECK (((octet_length(empleado) <= 20) AND (empleado !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_f_prestamo_check CHECK (((f_prestamo >= '0001-01-01'::date) AND (f_prestamo <= '9999-12-31'::date))),
    CONSTRAINT loan_f_ult_dscto_check CHECK (((f_ult_dscto >= '0001-01-01'::date) AND (f_ult_dscto <= '9999-12-31'::date))),
    CONSTRAINT loan_f_ult_int_check CHECK (((f_ult_int >= '0001-01-01'::date) AND (f_ult_int <= '9999-12-31'::date))),
    CONSTRAINT loan_i_check CHECK ((i <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT loan_pag_interes_check CHECK (((octet_length(pag_interes) <= 1) AND (pag_interes !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_position_check CHECK (("position" >= 0)),
    CONSTRAINT loan_prestamo_check CHECK (((octet_length(prestamo) <= 56) AND (prestamo !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_tasa_seg_check CHECK ((tasa_seg <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT loan_tp_ano_check CHECK (((octet_length(tp_ano) <= 1) AND (tp_ano !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT loan_vlr_i_exc_check CHECK ((vlr_i_exc <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT loan_vlr_min_seg_check CHECK ((vlr_min_seg <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT loan_vlr_prestamo_check CHECK ((vlr_prestamo <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision])))
);


--
-- Name: period; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.period (
    id bigint NOT NULL,
    f_ini date NOT NULL,
    f_fin date NOT NULL,
    dias_p double precision NOT NULL,
    fac_seg double precision NOT NULL,
    div_seg double precision NOT NULL,
    CONSTRAINT period_check CHECK ((f_fin >= f_ini)),
    CONSTRAINT period_dias_p_check CHECK ((dias_p <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT period_div_seg_check CHECK ((div_seg <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision]))),
    CONSTRAINT period_f_fin_check CHECK (((f_fin >= '0001-01-01'::date) AND (f_fin <= '9999-12-31'::date))),
    CONSTRAINT period_f_ini_check CHECK (((f_ini >= '0001-01-01'::date) AND (f_ini <= '9999-12-31'::date))),
    CONSTRAINT period_fac_seg_check CHECK ((fac_seg <> ALL (ARRAY['NaN'::double precision, 'Infinity'::double precision, '-Infinity'::double precision])))
);


--
-- Name: period_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.period_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: period_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.period_id_seq OWNED BY public.period.id;


--
-- Name: result_row; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.result_row (
    run_id bigint NOT NULL,
    "position" bigint NOT NULL,
    loan_position bigint NOT NULL,
    concept text NOT NULL,
    amount double precision NOT NULL,
    CONSTRAINT result_row_concept_check CHECK ((octet_length(concept) <= 4)),
    CONSTRAINT result_row_loan_position_check CHECK ((loan_position >= 0)),
    CONSTRAINT result_row_position_check CHECK (("position" >= 0))
);


--
-- Name: run; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.run (
    id bigint NOT NULL,
    period_id bigint NOT NULL,
    status text NOT NULL,
    started text NOT NULL,
    ended text NOT NULL,
    dorva_version text NOT NULL,
    library_version text NOT NULL,
    os_user text NOT NULL,
    loans bigint NOT NULL,
    rows bigint NOT NULL,
    trace_lines bigint NOT NULL,
    replaced_by bigint,
    CONSTRAINT run_loans_check CHECK ((loans >= 0)),
    CONSTRAINT run_rows_check CHECK ((rows >= 0)),
    CONSTRAINT run_status_check CHECK ((status = ANY (ARRAY['settled'::text, 'replaced'::text]))),
    CONSTRAINT run_trace_lines_check CHECK ((trace_lines >= 0))
);


--
-- Name: result_rows; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.result_rows AS
 SELECT r.run_id,
    r."position",
    r.loan_position,
    l.empleado AS employee,
    l.prestamo AS loan,
    r.concept,
    r.amount
   FROM ((public.result_row r
     JOIN public.run ON ((run.id = r.run_id)))
     JOIN public.loan l ON (((l.period_id = run.period_id) AND (l."position" = r.loan_position))));


--
-- Name: run_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.run_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: run_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.run_id_seq OWNED BY public.run.id;


--
-- Name: schema_version; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.schema_version (
    one integer NOT NULL,
    version integer NOT NULL,
    CONSTRAINT schema_version_one_check CHECK ((one = 1)),
    CONSTRAINT schema_version_version_check CHECK ((version > 0))
);


--
-- Name: trace_line; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trace_line (
    run_id bigint NOT NULL,
    "position" bigint NOT NULL,
    loan_position bigint NOT NULL,
    text text NOT NULL,
    CONSTRAINT trace_line_loan_position_check CHECK ((loan_position >= 0)),
    CONSTRAINT trace_line_position_check CHECK (("position" >= 0))
);


--
-- Name: variable; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.variable (
    period_id bigint NOT NULL,
    "position" bigint NOT NULL,
    name text NOT NULL,
    concept text NOT NULL,
    value text NOT NULL,
    CONSTRAINT variable_concept_check CHECK (((octet_length(concept) <= 4) AND (concept !~ '[\x01-\x1f\x7f]'::text))),
    CONSTRAINT variable_name_check CHECK ((name !~ '[\x01-\x1f\x7f]'::text)),
    CONSTRAINT variable_position_check CHECK (("position" >= 0)),
    CONSTRAINT variable_value_check CHECK ((value !~ '[\x01-\x1f\x7f]'::text))
);


--
-- Name: write_back; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.write_back (
    run_id bigint NOT NULL,
    loan_position bigint NOT NULL,
    field text NOT NULL,
    before text NOT NULL,
    after text NOT NULL,
    CONSTRAINT write_back_field_check CHECK ((field = ANY (ARRAY['F_Ult_Int'::text, 'Per_I'::text]))),
    CONSTRAINT write_back_loan_position_check CHECK ((loan_position >= 0))
);


--
-- Name: period id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.period ALTER COLUMN id SET DEFAULT nextval('public.period_id_seq'::regclass);


--
-- Name: run id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run ALTER COLUMN id SET DEFAULT nextval('public.run_id_seq'::regclass);


--
-- Data for Name: call_fact; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.call_fact VALUES (2, 0, 7885, 50000, 42115, 12, NULL, 1, 2, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (2, 1, 12360, 300000, 287640, 10.8, NULL, 1, 2, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (2, 2, 400, 20400, 20000, 0, NULL, 1, 2, 1, 1, 1, 1, 0);
INSERT INTO public.call_fact VALUES (2, 3, 27660, 5000, -22660, 0, NULL, 1, 2, 1, 0, 2, 1, 0);
INSERT INTO public.call_fact VALUES (2, 4, 9856, 50000, 40144, 6, '2026-06-30', 1, 1, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (2, 5, 6000, 40000, 34000, 0, '2026-06-30', 1, 1, 1, 0, 1, 1, 3);
INSERT INTO public.call_fact VALUES (2, 6, 0, 25000, 25000, 0, NULL, 1, 1, 0, 0, 1, 1, 3);
INSERT INTO public.call_fact VALUES (2, 7, 1774, 20000, 18226, 0, '2026-06-30', 1, 1, 1, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (2, 8, 0, 10000, 10000, 0, NULL, 1, 0, 0, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (2, 9, 0, 0, 0, 0, NULL, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO public.call_fact VALUES (2, 10, 37454, 100000, 62546, 0, NULL, 1, 2, 1, 0, 1, 4, 0);
INSERT INTO public.call_fact VALUES (2, 11, 6000, 40000, 34000, 9.375, NULL, 1, 2, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (2, 12, 0, 45000, 45000, 0, NULL, 1, 0, 0, 0, 1, 3, 0);
INSERT INTO public.call_fact VALUES (3, 0, 7055, 50000, 42945, 12, NULL, 1, 2, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (3, 1, 6492, 300000, 293508, 7.348319999999999, NULL, 1, 2, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (3, 2, 28360, 5000, -23360, 0, NULL, 1, 2, 1, 0, 2, 1, 0);
INSERT INTO public.call_fact VALUES (3, 3, 9065, 50000, 40935, 5.5182720000000005, '2026-07-30', 1, 1, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (3, 4, 3990, 40000, 36010, 0, '2026-07-30', 1, 1, 1, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (3, 5, 6099, 25000, 18901, 0, '2026-07-30', 1, 1, 1, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (3, 6, 1594, 20000, 18406, 0, '2026-07-30', 1, 1, 1, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (3, 7, 0, 10000, 10000, 0, NULL, 1, 0, 0, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (3, 8, 0, 30000, 30000, 0, NULL, 1, 0, 0, 0, 1, 1, 0);
INSERT INTO public.call_fact VALUES (3, 9, 0, 0, 0, 0, NULL, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO public.call_fact VALUES (3, 10, 5660, 40000, 34340, 9.375, NULL, 1, 2, 1, 0, 1, 7, 0);
INSERT INTO public.call_fact VALUES (3, 11, 0, 45000, 45000, 0, NULL, 1, 0, 0, 0, 1, 3, 0);


--
-- Data for Name: concept; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.concept VALUES (1, 0, 'K001');
INSERT INTO public.concept VALUES (1, 1, 'K002');
INSERT INTO public.concept VALUES (1, 2, 'K003');
INSERT INTO public.concept VALUES (1, 3, 'I001');
INSERT INTO public.concept VALUES (1, 4, 'I002');
INSERT INTO public.concept VALUES (1, 5, 'I003');
INSERT INTO public.concept VALUES (1, 6, 'S001');
INSERT INTO public.concept VALUES (1, 7, 'S002');
INSERT INTO public.concept VALUES (1, 8, 'KN01');
INSERT INTO public.concept VALUES (2, 0, 'K001');
INSERT INTO public.concept VALUES (2, 1, 'K002');
INSERT INTO public.concept VALUES (2, 2, 'K003');
INSERT INTO public.concept VALUES (2, 3, 'I001');
INSERT INTO public.concept VALUES (2, 4, 'I002');
INSERT INTO public.concept VALUES (2, 5, 'I003');
INSERT INTO public.concept VALUES (2, 6, 'S001');
INSERT INTO public.concept VALUES (2, 7, 'S002');
INSERT INTO public.concept VALUES (2, 8, 'KN01');


--
-- Data for Name: loan; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.loan VALUES (1, 0, 'E1001', 'PL-2026-0001', '2026-01-10', 1000000, 30, 'A', 24, 0, '2026-05-15', NULL, 50000, 1.2, 'J', 'K002', 'I001', 0, 'S001', 0, 'KN01', 400000);
INSERT INTO public.loan VALUES (1, 1, 'E1002', 'PL-2025-0417', '2025-09-01', 1500000, 30, 'V', 24, 30, '2026-05-31', '2026-05-31', 300000, 1.2, 'C', 'K002', 'I001', 0, 'S002', 500000, 'KN01', 900000);
INSERT INTO public.loan VALUES (1, 2, 'E1003', 'PL-2024-0102', '2024-07-01', 600000, 30, 'A', 24, 30, '2026-05-31', '2026-05-31', 50000, 0, 'C', 'K002', 'I001', 0, '', 0, 'KN01', 20000);
INSERT INTO public.loan VALUES (1, 3, 'E1004', 'PL-2026-0033', '2026-03-01', 900000, 30, 'V', 36, 30, '2026-05-31', '2026-05-31', 5000, 0, '', 'K002', 'I001', 0, '', 0, 'KN01', 900000);
INSERT INTO public.loan VALUES (1, 4, 'E1005', 'PL-2025-0250', '2025-06-01', 800000, 30, 'A', 24, 30, '2026-05-31', '2026-05-31', 50000, 1.2, 'J', 'K002', 'I002', 0, 'S002', 0, 'KN01', 500000);
INSERT INTO public.loan VALUES (1, 5, 'E1006', 'PL-2026-0058', '2026-05-20', 300000, 30, 'A', 18, 0, NULL, NULL, 40000, 0, '', 'K002', 'I002', 0, '', 0, 'KN01', 300000);
INSERT INTO public.loan VALUES (1, 6, 'E1007', 'PL-2026-0071', '2026-06-05', 250000, 30, 'A', 18, 0, NULL, NULL, 25000, 0, 'J', 'K002', 'I002', 0, '', 0, 'KN01', 250000);
INSERT INTO public.loan VALUES (1, 7, 'E1008', 'PL-2025-0399', '2025-11-15', 400000, 30, 'V', 12, 30, '2026-05-31', '2026-05-31', 20000, 0, 'J', 'K002', 'I002', 50000, '', 0, 'KN01', 250000);
INSERT INTO public.loan VALUES (1, 8, 'E1009', 'AD-2026-0012', '2026-05-26', 120000, 15, '', 0, 0, '2026-06-10', NULL, 10000, 0, '', 'K001', '', 0, '', 0, '', 90000);
INSERT INTO public.loan VALUES (1, 9, 'E1010', 'AD-2026-0005', '2026-03-15', 180000, 60, '', 0, 0, '2026-05-15', NULL, 30000, 0, '', 'K001', '', 0, '', 0, '', 150000);
INSERT INTO public.loan VALUES (1, 10, 'E1011', 'PL-2026-0090', '2026-05-10', 2000000, 45, 'A', 24, 30, NULL, '2026-05-31', 100000, 1.2, 'J', 'K001', 'I001', 0, 'S001', 2000000, 'KN01', 1900000);
INSERT INTO public.loan VALUES (1, 11, 'E1012', 'PL-2025-0777', '2025-12-01', 750000, 15, 'A', 24, 15, '2026-06-05', '2026-06-05', 40000, 1.25, 'C', 'K003', 'I003', 10000, 'S001', 0, 'KN01', 610000);
INSERT INTO public.loan VALUES (1, 12, 'E1013', 'PL-2026-0102', '2026-04-01', 500000, 30, 'a', 24, 30, '2026-05-31', '2026-05-31', 45000, 1.2, 'J', 'K002', 'I002', 0, 'S009', 0, 'KN01', 450000);
INSERT INTO public.loan VALUES (2, 0, 'E1001', 'PL-2026-0001', '2026-01-10', 1000000, 30, 'A', 24, 0, '2026-06-30', NULL, 50000, 1.2, 'J', 'K002', 'I001', 0, 'S001', 0, 'KN01', 357885);
INSERT INTO public.loan VALUES (2, 1, 'E1002', 'PL-2025-0417', '2025-09-01', 1500000, 30, 'V', 24, 30, '2026-06-30', '2026-05-31', 300000, 1.2, 'C', 'K002', 'I001', 0, 'S002', 500000, 'KN01', 612360);
INSERT INTO public.loan VALUES (2, 2, 'E1004', 'PL-2026-0033', '2026-03-01', 900000, 30, 'V', 36, 30, '2026-06-30', '2026-05-31', 5000, 0, '', 'K002', 'I001', 0, '', 0, 'KN01', 922660);
INSERT INTO public.loan VALUES (2, 3, 'E1005', 'PL-2025-0250', '2025-06-01', 800000, 30, 'A', 24, 30, '2026-06-30', '2026-06-30', 50000, 1.2, 'J', 'K002', 'I002', 0, 'S002', 0, 'KN01', 459856);
INSERT INTO public.loan VALUES (2, 4, 'E1006', 'PL-2026-0058', '2026-05-20', 300000, 30, 'A', 18, 30, '2026-06-30', '2026-06-30', 40000, 0, '', 'K002', 'I002', 0, '', 0, 'KN01', 266000);
INSERT INTO public.loan VALUES (2, 5, 'E1007', 'PL-2026-0071', '2026-06-05', 250000, 30, 'A', 18, 30, '2026-06-30', '2026-06-05', 25000, 0, 'J', 'K002', 'I002', 0, '', 0, 'KN01', 225000);
INSERT INTO public.loan VALUES (2, 6, 'E1008', 'PL-2025-0399', '2025-11-15', 400000, 30, 'V', 12, 30, '2026-06-30', '2026-06-30', 20000, 0, 'J', 'K002', 'I002', 50000, '', 0, 'KN01', 231774);
INSERT INTO public.loan VALUES (2, 7, 'E1009', 'AD-2026-0012', '2026-05-26', 120000, 15, '', 0, 0, '2026-06-30', NULL, 10000, 0, '', 'K001', '', 0, '', 0, '', 80000);
INSERT INTO public.loan VALUES (2, 8, 'E1010', 'AD-2026-0005', '2026-03-15', 180000, 60, '', 0, 0, '2026-05-15', NULL, 30000, 0, '', 'K001', '', 0, '', 0, '', 150000);
INSERT INTO public.loan VALUES (2, 9, 'E1011', 'PL-2026-0090', '2026-05-10', 2000000, 45, 'A', 24, 30, '2026-06-30', '2026-05-31', 100000, 1.2, 'J', 'K001', 'I001', 0, 'S001', 2000000, 'KN01', 1837454);
INSERT INTO public.loan VALUES (2, 10, 'E1012', 'PL-2025-0777', '2025-12-01', 750000, 15, 'A', 24, 15, '2026-06-30', '2026-06-05', 40000, 1.25, 'C', 'K003', 'I003', 10000, 'S001', 0, 'KN01', 576000);
INSERT INTO public.loan VALUES (2, 11, 'E1013', 'PL-2026-0102', '2026-04-01', 500000, 30, 'a', 24, 30, '2026-06-30', '2026-05-31', 45000, 1.2, 'J', 'K002', 'I002', 0, 'S009', 0, 'KN01', 405000);


--
-- Data for Name: period; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.period VALUES (1, '2026-06-01', '2026-06-30', 30, 1, 30);
INSERT INTO public.period VALUES (2, '2026-07-01', '2026-07-31', 30, 1, 30);


--
-- Data for Name: result_row; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.result_row VALUES (2, 0, 0, 'I001', 7885);
INSERT INTO public.result_row VALUES (2, 1, 0, 'K002', 42115);
INSERT INTO public.result_row VALUES (2, 2, 0, 'S001', 12);
INSERT INTO public.result_row VALUES (2, 3, 1, 'I001', 12360);
INSERT INTO public.result_row VALUES (2, 4, 1, 'K002', 287640);
INSERT INTO public.result_row VALUES (2, 5, 1, 'S002', 10.8);
INSERT INTO public.result_row VALUES (2, 6, 2, 'I001', 400);
INSERT INTO public.result_row VALUES (2, 7, 2, 'K002', 20000);
INSERT INTO public.result_row VALUES (2, 8, 3, 'I001', 27660);
INSERT INTO public.result_row VALUES (2, 9, 3, 'KN01', 22660);
INSERT INTO public.result_row VALUES (2, 10, 4, 'I002', 9856);
INSERT INTO public.result_row VALUES (2, 11, 4, 'K002', 40144);
INSERT INTO public.result_row VALUES (2, 12, 4, 'S002', 6);
INSERT INTO public.result_row VALUES (2, 13, 5, 'I002', 6000);
INSERT INTO public.result_row VALUES (2, 14, 5, 'K002', 34000);
INSERT INTO public.result_row VALUES (2, 15, 6, 'K002', 25000);
INSERT INTO public.result_row VALUES (2, 16, 7, 'I002', 1774);
INSERT INTO public.result_row VALUES (2, 17, 7, 'K002', 18226);
INSERT INTO public.result_row VALUES (2, 18, 8, 'K001', 10000);
INSERT INTO public.result_row VALUES (2, 19, 10, 'I001', 37454);
INSERT INTO public.result_row VALUES (2, 20, 10, 'K001', 62546);
INSERT INTO public.result_row VALUES (2, 21, 11, 'I003', 6000);
INSERT INTO public.result_row VALUES (2, 22, 11, 'K003', 34000);
INSERT INTO public.result_row VALUES (2, 23, 11, 'S001', 9.375);
INSERT INTO public.result_row VALUES (2, 24, 12, 'K002', 45000);
INSERT INTO public.result_row VALUES (3, 0, 0, 'I001', 7055);
INSERT INTO public.result_row VALUES (3, 1, 0, 'K002', 42945);
INSERT INTO public.result_row VALUES (3, 2, 0, 'S001', 12);
INSERT INTO public.result_row VALUES (3, 3, 1, 'I001', 6492);
INSERT INTO public.result_row VALUES (3, 4, 1, 'K002', 293508);
INSERT INTO public.result_row VALUES (3, 5, 1, 'S002', 7.348319999999999);
INSERT INTO public.result_row VALUES (3, 6, 2, 'I001', 28360);
INSERT INTO public.result_row VALUES (3, 7, 2, 'KN01', 23360);
INSERT INTO public.result_row VALUES (3, 8, 3, 'I002', 9065);
INSERT INTO public.result_row VALUES (3, 9, 3, 'K002', 40935);
INSERT INTO public.result_row VALUES (3, 10, 3, 'S002', 5.5182720000000005);
INSERT INTO public.result_row VALUES (3, 11, 4, 'I002', 3990);
INSERT INTO public.result_row VALUES (3, 12, 4, 'K002', 36010);
INSERT INTO public.result_row VALUES (3, 13, 5, 'I002', 6099);
INSERT INTO public.result_row VALUES (3, 14, 5, 'K002', 18901);
INSERT INTO public.result_row VALUES (3, 15, 6, 'I002', 1594);
INSERT INTO public.result_row VALUES (3, 16, 6, 'K002', 18406);
INSERT INTO public.result_row VALUES (3, 17, 7, 'K001', 10000);
INSERT INTO public.result_row VALUES (3, 18, 8, 'K001', 30000);
INSERT INTO public.result_row VALUES (3, 19, 10, 'I003', 5660);
INSERT INTO public.result_row VALUES (3, 20, 10, 'K003', 34340);
INSERT INTO public.result_row VALUES (3, 21, 10, 'S001', 9.375);
INSERT INTO public.result_row VALUES (3, 22, 11, 'K002', 45000);


--
-- Data for Name: run; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.run VALUES (2, 1, 'settled', '2027-01-02T04:33:51.765Z', '2027-01-02T04:33:51.774Z', '1.1.0', '1.1.0', 'root', 13, 25, 11, NULL);
INSERT INTO public.run VALUES (1, 1, 'replaced', '2027-01-02T04:33:51.735Z', '2027-01-02T04:33:51.746Z', '1.1.0', '1.1.0', 'root', 13, 25, 11, 2);
INSERT INTO public.run VALUES (3, 2, 'settled', '2027-01-02T04:33:51.806Z', '2027-01-02T04:33:51.807Z', '1.1.0', '1.1.0', 'root', 12, 23, 11, NULL);


--
-- Data for Name: schema_version; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.schema_version VALUES (1, 3);


--
-- Data for Name: trace_line; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.trace_line VALUES (2, 0, 11, ' Loc:CtlPag S MSP:EMPLEADO E1012 CMP:Cpto_I I003 Prestamo PL-2025-0777 tnm:dias_p 30');
INSERT INTO public.trace_line VALUES (2, 1, 11, ' FPAGAR$ 20.06.2026 FCTCTL$ 30.06.2026 MSPF_Ult_Dscto$ 05.06.2026');
INSERT INTO public.trace_line VALUES (2, 2, 11, ' FPAGAR$ 30.06.2026 FCTCTL$ 30.06.2026 MSPF_Ult_Dscto$ 05.06.2026 MSPAmortizacion$ 15 NVAAMO$ 25 CPR:F_Fin 30.06.2026 DiasExc# 0 0-No se paga, 1-si se paga 1');
INSERT INTO public.trace_line VALUES (2, 3, 11, ' MSP:EMPLEADO E1012 LOC:TpCalcInt N');
INSERT INTO public.trace_line VALUES (2, 4, 11, ' MSP:EMPLEADO E1012 SldTtl$ 600000 CMP:Vlr_I_Exc 10000');
INSERT INTO public.trace_line VALUES (2, 5, 11, ' MSP:EMPLEADO E1012 PrcInt$ 0.01 MSP:I 24 DiaAno$ 360 DiaInt$ 15');
INSERT INTO public.trace_line VALUES (2, 6, 11, ' MSP:EMPLEADO E1012 VlrInt$ 6000 SldTtl$ 600000 PrcInt$ 0.01');
INSERT INTO public.trace_line VALUES (2, 7, 11, ' MSP:EMPLEADO E1012 CuotaK$ 40000 SldTtl$ 600000 VlrInt$ 6000');
INSERT INTO public.trace_line VALUES (2, 8, 11, ' MSP:EMPLEADO E1012 CuotaK$ 40000 VlrInt$ 6000 PrcInt$ 0.01');
INSERT INTO public.trace_line VALUES (2, 9, 11, 'Calcula Intereses Normal Prestamo PL-2025-0777 empleado E1012 MSP:F_Ult_Int 05.06.2026 PrcInt$ 0.01 CPR:F_Fin 30.06.2026 VlrInt$ 6000 LOC:TpCalcInt N DiaPrd# 15');
INSERT INTO public.trace_line VALUES (2, 10, 11, 'Calcula Capital Prestamo PL-2025-0777 empleado E1012 saldo$ 610000 CMP:Cpto_K K003 CuotaK$ 34000');
INSERT INTO public.trace_line VALUES (3, 0, 10, ' Loc:CtlPag S MSP:EMPLEADO E1012 CMP:Cpto_I I003 Prestamo PL-2025-0777 tnm:dias_p 30');
INSERT INTO public.trace_line VALUES (3, 1, 10, ' FPAGAR$ 15.07.2026 FCTCTL$ 31.07.2026 MSPF_Ult_Dscto$ 30.06.2026');
INSERT INTO public.trace_line VALUES (3, 2, 10, ' FPAGAR$ 31.07.2026 FCTCTL$ 31.07.2026 MSPF_Ult_Dscto$ 30.06.2026 MSPAmortizacion$ 15 NVAAMO$ 31 CPR:F_Fin 31.07.2026 DiasExc# 0 0-No se paga, 1-si se paga 1');
INSERT INTO public.trace_line VALUES (3, 3, 10, ' MSP:EMPLEADO E1012 LOC:TpCalcInt N');
INSERT INTO public.trace_line VALUES (3, 4, 10, ' MSP:EMPLEADO E1012 SldTtl$ 566000 CMP:Vlr_I_Exc 10000');
INSERT INTO public.trace_line VALUES (3, 5, 10, ' MSP:EMPLEADO E1012 PrcInt$ 0.01 MSP:I 24 DiaAno$ 360 DiaInt$ 15');
INSERT INTO public.trace_line VALUES (3, 6, 10, ' MSP:EMPLEADO E1012 VlrInt$ 5660 SldTtl$ 566000 PrcInt$ 0.01');
INSERT INTO public.trace_line VALUES (3, 7, 10, ' MSP:EMPLEADO E1012 CuotaK$ 40000 SldTtl$ 566000 VlrInt$ 5660');
INSERT INTO public.trace_line VALUES (3, 8, 10, ' MSP:EMPLEADO E1012 CuotaK$ 40000 VlrInt$ 5660 PrcInt$ 0.01');
INSERT INTO public.trace_line VALUES (3, 9, 10, 'Calcula Intereses Normal Prestamo PL-2025-0777 empleado E1012 MSP:F_Ult_Int 05.06.2026 PrcInt$ 0.01 CPR:F_Fin 31.07.2026 VlrInt$ 5660 LOC:TpCalcInt N DiaPrd# 15');
INSERT INTO public.trace_line VALUES (3, 10, 10, 'Calcula Capital Prestamo PL-2025-0777 empleado E1012 saldo$ 576000 CMP:Cpto_K K003 CuotaK$ 34340');


--
-- Data for Name: variable; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.variable VALUES (1, 0, 'Msp:CtlPag', 'K001', 'S');
INSERT INTO public.variable VALUES (1, 1, 'Msp:CtlPag', 'K003', 'S');
INSERT INTO public.variable VALUES (1, 2, 'Msp:DebugDORVA', 'K003', '1');
INSERT INTO public.variable VALUES (1, 3, 'Msp:PerInt', 'K003', 'P');
INSERT INTO public.variable VALUES (1, 4, 'MSP:TpCalcInt', 'I001', 'N');
INSERT INTO public.variable VALUES (1, 5, 'MSP:TpCalcInt', 'I003', 'N');
INSERT INTO public.variable VALUES (1, 6, 'MSP:DebugInt', 'I003', '1');
INSERT INTO public.variable VALUES (1, 7, 'Seguro', 'S002', 'S');
INSERT INTO public.variable VALUES (2, 0, 'Msp:CtlPag', 'K001', 'S');
INSERT INTO public.variable VALUES (2, 1, 'Msp:CtlPag', 'K003', 'S');
INSERT INTO public.variable VALUES (2, 2, 'Msp:DebugDORVA', 'K003', '1');
INSERT INTO public.variable VALUES (2, 3, 'Msp:PerInt', 'K003', 'P');
INSERT INTO public.variable VALUES (2, 4, 'MSP:TpCalcInt', 'I001', 'N');
INSERT INTO public.variable VALUES (2, 5, 'MSP:TpCalcInt', 'I003', 'N');
INSERT INTO public.variable VALUES (2, 6, 'MSP:DebugInt', 'I003', '1');
INSERT INTO public.variable VALUES (2, 7, 'Seguro', 'S002', 'S');


--
-- Data for Name: write_back; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.write_back VALUES (2, 5, 'F_Ult_Int', '', '2026-05-20');
INSERT INTO public.write_back VALUES (2, 5, 'Per_I', '0', '30');
INSERT INTO public.write_back VALUES (2, 6, 'F_Ult_Int', '', '2026-06-05');
INSERT INTO public.write_back VALUES (2, 6, 'Per_I', '0', '30');


--
-- Name: period_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.period_id_seq', 2, true);


--
-- Name: run_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.run_id_seq', 3, true);


--
-- Name: call_fact call_fact_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.call_fact
    ADD CONSTRAINT call_fact_pkey PRIMARY KEY (run_id, loan_position);


--
-- Name: concept concept_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.concept
    ADD CONSTRAINT concept_pkey PRIMARY KEY (period_id, "position");


--
-- Name: loan loan_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.loan
    ADD CONSTRAINT loan_pkey PRIMARY KEY (period_id, "position");


--
-- Name: period period_f_ini_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.period
    ADD CONSTRAINT period_f_ini_key UNIQUE (f_ini);


--
-- Name: period period_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.period
    ADD CONSTRAINT period_pkey PRIMARY KEY (id);


--
-- Name: result_row result_row_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.result_row
    ADD CONSTRAINT result_row_pkey PRIMARY KEY (run_id, "position");


--
-- Name: run run_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run
    ADD CONSTRAINT run_pkey PRIMARY KEY (id);


--
-- Name: schema_version schema_version_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.schema_version
    ADD CONSTRAINT schema_version_pkey PRIMARY KEY (one);


--
-- Name: trace_line trace_line_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trace_line
    ADD CONSTRAINT trace_line_pkey PRIMARY KEY (run_id, "position");


--
-- Name: variable variable_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.variable
    ADD CONSTRAINT variable_pkey PRIMARY KEY (period_id, "position");


--
-- Name: write_back write_back_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.write_back
    ADD CONSTRAINT write_back_pkey PRIMARY KEY (run_id, loan_position, field);


--
-- Name: run_settled; Type: INDEX; Schema: public; Owner: -
--

CREATE UNIQUE INDEX run_settled ON public.run USING btree (period_id) WHERE (status = 'settled'::text);


--
-- Name: period period_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER period_kept BEFORE DELETE ON public.period FOR EACH ROW EXECUTE FUNCTION public.dorva_kept();


--
-- Name: period period_kept_whole; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER period_kept_whole BEFORE TRUNCATE ON public.period FOR EACH STATEMENT EXECUTE FUNCTION public.dorva_kept();


--
-- Name: run run_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER run_kept BEFORE DELETE ON public.run FOR EACH ROW EXECUTE FUNCTION public.dorva_kept();


--
-- Name: run run_kept_whole; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER run_kept_whole BEFORE TRUNCATE ON public.run FOR EACH STATEMENT EXECUTE FUNCTION public.dorva_kept();


--
-- Name: concept concept_period_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.concept
    ADD CONSTRAINT concept_period_id_fkey FOREIGN KEY (period_id) REFERENCES public.period(id);


--
-- Name: run run_period_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run
    ADD CONSTRAINT run_period_id_fkey FOREIGN KEY (period_id) REFERENCES public.period(id);


--
-- Name: run run_replaced_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run
    ADD CONSTRAINT run_replaced_by_fkey FOREIGN KEY (replaced_by) REFERENCES public.run(id);


--
-- Name: variable variable_period_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.variable
    ADD CONSTRAINT variable_period_id_fkey FOREIGN KEY (period_id) REFERENCES public.period(id);


--
-- PostgreSQL database dump complete
--


