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


--
-- Name: dorva_part_kept(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.dorva_part_kept() RETURNS trigger
    LANGUAGE plpgsql
    AS $$BEGIN
    IF EXISTS (SELECT 1 FROM run WHERE run.period_id = OLD.period_id) THEN
      RAISE EXCEPTION 'the settled periods of a store are kept';
    END IF;
    RETURN OLD;
  END$$;


--
-- Name: dorva_period_kept(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.dorva_period_kept() RETURNS trigger
    LANGUAGE plpgsql
    AS $$BEGIN
    IF EXISTS (SELECT 1 FROM run WHERE run.period_id = OLD.id) THEN
      RAISE EXCEPTION 'the settled periods of a store are kept';
    END IF;
    RETURN OLD;
  END$$;


SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: call; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.call (
    run_id bigint NOT NULL,
    loan_position bigint NOT NULL,
    first_row bigint NOT NULL,
    rows bigint NOT NULL,
    concept_1 text,
    amount_1 double precision,
    concept_2 text,
    amount_2 double precision,
    concept_3 text,
    amount_3 double precision,
    concept_4 text,
    amount_4 double precision,
    trace_lines bigint NOT NULL,
    f_ult_int_before text,
    f_ult_int_after text,
    per_i_before text,
    per_i_after text,
    interest double precision,
    installment double precision,
    capital double precision,
    insurance double precision,
    fch_fnl_int text,
    due smallint,
    interest_method smallint,
    interest_generated smallint,
    installment_bounded smallint,
    capital_concept smallint,
    insurance_outcome smallint,
    write_backs smallint,
    installment_given double precision,
    installment_used double precision,
    CONSTRAINT call_first_row_check CHECK ((first_row >= 0)),
    CONSTRAINT call_loan_position_check CHECK ((loan_position >= 0)),
    CONSTRAINT call_rows_check CHECK ((rows >= 0)),
    CONSTRAINT call_trace_lines_check CHECK ((trace_lines >= 0))
);


--
-- Name: call_fact; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.call_fact AS
 SELECT call.run_id,
    call.loan_position,
    call.interest,
    call.installment,
    call.capital,
    call.insurance,
    call.fch_fnl_int,
    call.due,
    call.interest_method,
    call.interest_generated,
    call.installment_bounded,
    call.capital_concept,
    call.insurance_outcome,
    call.write_backs
   FROM public.call
  WHERE (call.due IS NOT NULL);


--
-- Name: call_row; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.call_row (
    run_id bigint NOT NULL,
    "position" bigint NOT NULL,
    loan_position bigint NOT NULL,
    concept text NOT NULL,
    amount double precision,
    CONSTRAINT call_row_loan_position_check CHECK ((loan_position >= 0)),
    CONSTRAINT call_row_position_check CHECK (("position" >= 0))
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
    balance double precision NOT NULL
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
    skipped text DEFAULT ''::text NOT NULL,
    imported text DEFAULT ''::text NOT NULL,
    os_user text DEFAULT ''::text NOT NULL,
    db_role text DEFAULT ''::text NOT NULL,
    dorva_version text DEFAULT ''::text NOT NULL,
    digest text DEFAULT ''::text NOT NULL,
    loans_digest text DEFAULT ''::text NOT NULL,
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
-- Name: row_slot; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.row_slot (
    n integer NOT NULL
);


--
-- Name: result_row; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.result_row AS
 SELECT c.run_id,
    ((c.first_row + k.n) - 1) AS "position",
    c.loan_position,
        CASE k.n
            WHEN 1 THEN c.concept_1
            WHEN 2 THEN c.concept_2
            WHEN 3 THEN c.concept_3
            ELSE c.concept_4
        END AS concept,
        CASE k.n
            WHEN 1 THEN c.amount_1
            WHEN 2 THEN c.amount_2
            WHEN 3 THEN c.amount_3
            ELSE c.amount_4
        END AS amount
   FROM (public.call c
     JOIN public.row_slot k ON ((k.n <= c.rows)))
UNION ALL
 SELECT call_row.run_id,
    call_row."position",
    call_row.loan_position,
    call_row.concept,
    call_row.amount
   FROM public.call_row;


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
    db_role text DEFAULT ''::text NOT NULL,
    note text DEFAULT ''::text NOT NULL,
    totals text DEFAULT ''::text NOT NULL,
    sections text DEFAULT ''::text NOT NULL,
    seal text DEFAULT ''::text NOT NULL,
    final_installment text DEFAULT ''::text NOT NULL,
    CONSTRAINT run_loans_check CHECK ((loans >= 0)),
    CONSTRAINT run_rows_check CHECK ((rows >= 0)),
    CONSTRAINT run_status_check CHECK ((status = ANY (ARRAY['settled'::text, 'replaced'::text]))),
    CONSTRAINT run_trace_lines_check CHECK ((trace_lines >= 0))
);


--
-- Name: result_rows; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.result_rows AS
 SELECT c.run_id,
    ((c.first_row + k.n) - 1) AS "position",
    c.loan_position,
    l.empleado AS employee,
    l.prestamo AS loan,
        CASE k.n
            WHEN 1 THEN c.concept_1
            WHEN 2 THEN c.concept_2
            WHEN 3 THEN c.concept_3
            ELSE c.concept_4
        END AS concept,
        CASE k.n
            WHEN 1 THEN c.amount_1
            WHEN 2 THEN c.amount_2
            WHEN 3 THEN c.amount_3
            ELSE c.amount_4
        END AS amount
   FROM (((public.loan l
     JOIN public.run ON ((run.period_id = l.period_id)))
     JOIN public.call c ON (((c.run_id = run.id) AND (c.loan_position = l."position"))))
     JOIN public.row_slot k ON ((k.n <= c.rows)))
UNION ALL
 SELECT r.run_id,
    r."position",
    r.loan_position,
    l.empleado AS employee,
    l.prestamo AS loan,
    r.concept,
    r.amount
   FROM ((public.call_row r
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
-- Name: setting; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.setting (
    name text NOT NULL,
    value text NOT NULL
);


--
-- Name: trace_block; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trace_block (
    run_id bigint NOT NULL,
    block bigint NOT NULL,
    first_loan bigint NOT NULL,
    loans bigint NOT NULL,
    lines bigint NOT NULL,
    bytes bigint NOT NULL,
    data bytea NOT NULL,
    CONSTRAINT trace_block_block_check CHECK ((block >= 0)),
    CONSTRAINT trace_block_bytes_check CHECK ((bytes >= 0)),
    CONSTRAINT trace_block_first_loan_check CHECK ((first_loan >= 0)),
    CONSTRAINT trace_block_lines_check CHECK ((lines >= 0)),
    CONSTRAINT trace_block_loans_check CHECK ((loans >= 0))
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
-- Name: withdrawn; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.withdrawn (
    id bigint NOT NULL,
    f_ini text NOT NULL,
    f_fin text NOT NULL,
    loans bigint NOT NULL,
    digest text NOT NULL,
    withdrawn text NOT NULL,
    os_user text NOT NULL,
    db_role text NOT NULL,
    dorva_version text NOT NULL,
    CONSTRAINT withdrawn_loans_check CHECK ((loans >= 0))
);


--
-- Name: withdrawn_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.withdrawn_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: withdrawn_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.withdrawn_id_seq OWNED BY public.withdrawn.id;


--
-- Name: write_back; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.write_back AS
 SELECT call.run_id,
    call.loan_position,
    'F_Ult_Int'::text AS field,
    call.f_ult_int_before AS before,
    call.f_ult_int_after AS after
   FROM public.call
  WHERE (call.f_ult_int_after IS NOT NULL)
UNION ALL
 SELECT call.run_id,
    call.loan_position,
    'Per_I'::text AS field,
    call.per_i_before AS before,
    call.per_i_after AS after
   FROM public.call
  WHERE (call.per_i_after IS NOT NULL);


--
-- Name: period id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.period ALTER COLUMN id SET DEFAULT nextval('public.period_id_seq'::regclass);


--
-- Name: run id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.run ALTER COLUMN id SET DEFAULT nextval('public.run_id_seq'::regclass);


--
-- Name: withdrawn id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.withdrawn ALTER COLUMN id SET DEFAULT nextval('public.withdrawn_id_seq'::regclass);


--
-- Data for Name: call; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.call VALUES (1, 0, 0, 3, 'I001', 7885, 'K002', 42115, 'S001', 12, NULL, NULL, 0, NULL, NULL, NULL, NULL, 7885, 50000, 42115, 12, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 1, 3, 3, 'I001', 12360, 'K002', 287640, 'S002', 10.8, NULL, NULL, 0, NULL, NULL, NULL, NULL, 12360, 300000, 287640, 10.8, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 2, 6, 2, 'I001', 400, 'K002', 20000, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 400, 20400, 20000, 0, '', 1, 2, 1, 1, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 3, 8, 2, 'I001', 27660, 'KN01', 22660, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 27660, 5000, -22660, 0, '', 1, 2, 1, 0, 2, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 4, 10, 3, 'I002', 9856, 'K002', 40144, 'S002', 6, NULL, NULL, 0, NULL, NULL, NULL, NULL, 9856, 50000, 40144, 6, '2026-06-30', 1, 1, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 5, 13, 2, 'I002', 6000, 'K002', 34000, NULL, NULL, NULL, NULL, 0, '', '2026-05-20', '0', '30', 6000, 40000, 34000, 0, '2026-06-30', 1, 1, 1, 0, 1, 1, 3, NULL, NULL);
INSERT INTO public.call VALUES (1, 6, 15, 1, 'K002', 25000, NULL, NULL, NULL, NULL, NULL, NULL, 0, '', '2026-06-05', '0', '30', 0, 25000, 25000, 0, '', 1, 1, 0, 0, 1, 1, 3, NULL, NULL);
INSERT INTO public.call VALUES (1, 7, 16, 2, 'I002', 1774, 'K002', 18226, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 1774, 20000, 18226, 0, '2026-06-30', 1, 1, 1, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 8, 18, 1, 'K001', 10000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 10000, 10000, 0, '', 1, 0, 0, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 9, 19, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 0, 0, 0, '', 0, 0, 0, 0, 0, 0, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 10, 19, 2, 'I001', 37454, 'K001', 62546, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 37454, 100000, 62546, 0, '', 1, 2, 1, 0, 1, 4, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 11, 21, 3, 'I003', 6000, 'K003', 34000, 'S001', 9.375, NULL, NULL, 11, NULL, NULL, NULL, NULL, 6000, 40000, 34000, 9.375, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (1, 12, 24, 1, 'K002', 45000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 45000, 45000, 0, '', 1, 0, 0, 0, 1, 3, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 0, 0, 3, 'I001', 7885, 'K002', 42115, 'S001', 12, NULL, NULL, 0, NULL, NULL, NULL, NULL, 7885, 50000, 42115, 12, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 1, 3, 3, 'I001', 12360, 'K002', 287640, 'S002', 10.8, NULL, NULL, 0, NULL, NULL, NULL, NULL, 12360, 300000, 287640, 10.8, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 2, 6, 2, 'I001', 400, 'K002', 20000, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 400, 20400, 20000, 0, '', 1, 2, 1, 1, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 3, 8, 2, 'I001', 27660, 'KN01', 22660, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 27660, 5000, -22660, 0, '', 1, 2, 1, 0, 2, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 4, 10, 3, 'I002', 9856, 'K002', 40144, 'S002', 6, NULL, NULL, 0, NULL, NULL, NULL, NULL, 9856, 50000, 40144, 6, '2026-06-30', 1, 1, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 5, 13, 2, 'I002', 6000, 'K002', 34000, NULL, NULL, NULL, NULL, 0, '', '2026-05-20', '0', '30', 6000, 40000, 34000, 0, '2026-06-30', 1, 1, 1, 0, 1, 1, 3, NULL, NULL);
INSERT INTO public.call VALUES (2, 6, 15, 1, 'K002', 25000, NULL, NULL, NULL, NULL, NULL, NULL, 0, '', '2026-06-05', '0', '30', 0, 25000, 25000, 0, '', 1, 1, 0, 0, 1, 1, 3, NULL, NULL);
INSERT INTO public.call VALUES (2, 7, 16, 2, 'I002', 1774, 'K002', 18226, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 1774, 20000, 18226, 0, '2026-06-30', 1, 1, 1, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 8, 18, 1, 'K001', 10000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 10000, 10000, 0, '', 1, 0, 0, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 9, 19, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 0, 0, 0, '', 0, 0, 0, 0, 0, 0, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 10, 19, 2, 'I001', 37454, 'K001', 62546, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 37454, 100000, 62546, 0, '', 1, 2, 1, 0, 1, 4, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 11, 21, 3, 'I003', 6000, 'K003', 34000, 'S001', 9.375, NULL, NULL, 11, NULL, NULL, NULL, NULL, 6000, 40000, 34000, 9.375, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (2, 12, 24, 1, 'K002', 45000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 45000, 45000, 0, '', 1, 0, 0, 0, 1, 3, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 0, 0, 3, 'I001', 7055, 'K002', 42945, 'S001', 12, NULL, NULL, 0, NULL, NULL, NULL, NULL, 7055, 50000, 42945, 12, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 1, 3, 3, 'I001', 6492, 'K002', 293508, 'S002', 7.348319999999999, NULL, NULL, 0, NULL, NULL, NULL, NULL, 6492, 300000, 293508, 7.348319999999999, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 2, 6, 2, 'I001', 28360, 'KN01', 23360, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 28360, 5000, -23360, 0, '', 1, 2, 1, 0, 2, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 3, 8, 3, 'I002', 9065, 'K002', 40935, 'S002', 5.5182720000000005, NULL, NULL, 0, NULL, NULL, NULL, NULL, 9065, 50000, 40935, 5.5182720000000005, '2026-07-30', 1, 1, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 4, 11, 2, 'I002', 3990, 'K002', 36010, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 3990, 40000, 36010, 0, '2026-07-30', 1, 1, 1, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 5, 13, 2, 'I002', 6099, 'K002', 18901, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 6099, 25000, 18901, 0, '2026-07-30', 1, 1, 1, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 6, 15, 2, 'I002', 1594, 'K002', 18406, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 1594, 20000, 18406, 0, '2026-07-30', 1, 1, 1, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 7, 17, 1, 'K001', 10000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 10000, 10000, 0, '', 1, 0, 0, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 8, 18, 1, 'K001', 30000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 30000, 30000, 0, '', 1, 0, 0, 0, 1, 1, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 9, 19, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 0, 0, 0, '', 0, 0, 0, 0, 0, 0, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 10, 19, 3, 'I003', 5660, 'K003', 34340, 'S001', 9.375, NULL, NULL, 11, NULL, NULL, NULL, NULL, 5660, 40000, 34340, 9.375, '', 1, 2, 1, 0, 1, 7, 0, NULL, NULL);
INSERT INTO public.call VALUES (3, 11, 22, 1, 'K002', 45000, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, 0, 45000, 45000, 0, '', 1, 0, 0, 0, 1, 3, 0, NULL, NULL);


--
-- Data for Name: call_row; Type: TABLE DATA; Schema: public; Owner: -
--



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

INSERT INTO public.period VALUES (1, '2026-06-01', '2026-06-30', 30, 1, 30, '', '2027-01-02T07:17:38.165Z', 'root', 'postgres', '1.1.0', 'ab2c11af5725c26c12774034a0b977cdbf26071ec9c718621bd26e662ec914c5', '85c550500217a6618d60111438e23c385b5dc90aab4c6de70b87a45d4cf96186');
INSERT INTO public.period VALUES (2, '2026-07-01', '2026-07-31', 30, 1, 30, '', '2027-01-02T07:17:38.233Z', 'root', 'postgres', '1.1.0', '408a8bd017d5858ff86e98922e1e5036ed5124d68fe9b4e85fa8cd6391272df5', '6c810895bd8434a90c506a7255cc5645d711e0cacbcbe7e50809f21e91b02601');


--
-- Data for Name: row_slot; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.row_slot VALUES (1);
INSERT INTO public.row_slot VALUES (2);
INSERT INTO public.row_slot VALUES (3);
INSERT INTO public.row_slot VALUES (4);


--
-- Data for Name: run; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.run VALUES (2, 1, 'settled', '2027-01-02T07:17:38.206Z', '2027-01-02T07:17:38.212Z', '1.1.0', '1.1.0', 'root', 13, 25, 11, NULL, 'postgres', '', 'I001 85759
I002 17630
I003 6000
K001 72546
K002 512125
K003 34000
KN01 22660
S001 21.375
S002 16.8
', '893d66440560dc0adfebfa4565b58073c0048e95b2f88969454c5f12051ffdac 3de3e31b087e542ff2d4ea8cd8afe9c3422b17f7620df468a93be5f70f4bd126 47840421d64727275fb2a110c7f67f21c1eea8726d226ac1fdb720763bc1063d 37ac0beb2ea4e43066c2ab9524c69c0b5fc21bd8b0ff10b6a41c2da79533cb0e', '859ce4d70df252006ffbc939fd4132348ceb6c99ad07f5f36d5550d64b1852af', 'off');
INSERT INTO public.run VALUES (1, 1, 'replaced', '2027-01-02T07:17:38.183Z', '2027-01-02T07:17:38.189Z', '1.1.0', '1.1.0', 'root', 13, 25, 11, 2, 'postgres', '', 'I001 85759
I002 17630
I003 6000
K001 72546
K002 512125
K003 34000
KN01 22660
S001 21.375
S002 16.8
', '893d66440560dc0adfebfa4565b58073c0048e95b2f88969454c5f12051ffdac 3de3e31b087e542ff2d4ea8cd8afe9c3422b17f7620df468a93be5f70f4bd126 47840421d64727275fb2a110c7f67f21c1eea8726d226ac1fdb720763bc1063d 37ac0beb2ea4e43066c2ab9524c69c0b5fc21bd8b0ff10b6a41c2da79533cb0e', 'c76b61c50e74e87a0ae9b3394c2ffe741166946860dbd7360e40fbc00889ae38', 'off');
INSERT INTO public.run VALUES (3, 2, 'settled', '2027-01-02T07:17:38.237Z', '2027-01-02T07:17:38.239Z', '1.1.0', '1.1.0', 'root', 12, 23, 11, NULL, 'postgres', '', 'I001 41907
I002 20748
I003 5660
K001 40000
K002 495705
K003 34340
KN01 23360
S001 21.375
S002 12.866592
', '2b668cd2a6fd5d5c6fed411f1ee777bf97677e9f9ecde7620ed5a1da6ae4e2ae 12790284219964f0d42b996b0096ab77c31be5802fae9d9ddaa4305f074c94db e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 fe70f0d8ab42984124487e9987c4a989531474df1d626aa6c1c4906219139aad', '6c332025748d8a7d080d01eb7be8bece7bb5549bfc7808b4fb3d81c036e69514', 'off');


--
-- Data for Name: schema_version; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.schema_version VALUES (1, 4);


--
-- Data for Name: setting; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.setting VALUES ('currency_digits', '2');
INSERT INTO public.setting VALUES ('schema_digest', 'bc5a585374cc393db504d93ab807e46a1e2c260db9174a18aca19e760d99d3c8');


--
-- Data for Name: trace_block; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.trace_block VALUES (1, 0, 11, 1, 11, 906, '\x28b52ffd648a023d0c0086d748233067ac0ed13e461aa8151969522cb37a7ac53bc3505db88ab609f094db5838a8c112023e0040003d006f038bc0229d17f83826d99e94625df78944820dc8e36778e4abd5d75699fcc11c1fa57a31a84808fe3976cd19ccd23c126a1419418f6ed0925ea84cf579957d5d18f87c8009a1b13d996b3a92a30c4878e4bd31a06529581c716f579d5327cc9b556b39107eab77b28c742981e4c8083ade9e066c40e7c9e37748f8c02fb400713d997372bcd56be9c91cf11e1d1ff8ed5e71ca2433b3fb84d04851ca68013333276ff436281a2d7eaf38d1865843818ca7e03eadc13da00d1a7b0566461c07b3e20aa95e0c266f95a26defc41a22ee0054267b32bf5754640455aa2b8a59156d2bab8bdbca565975aff8a607136d887853f4ad079099932c2520504252d0ec5d289fc7856fb4fce6a249d21c395d5878c03d0a9c386089cc70a2415029e3ccb19e3eb249706112ba7210d8e0a6f6003f00e700c248be06d1c70a1a1b10128dafbdd22ae75f5d017505df5c4a996c193b5c0c5ace2fc806ab28c26c9fcd');
INSERT INTO public.trace_block VALUES (2, 0, 11, 1, 11, 906, '\x28b52ffd648a023d0c0086d748233067ac0ed13e461aa8151969522cb37a7ac53bc3505db88ab609f094db5838a8c112023e0040003d006f038bc0229d17f83826d99e94625df78944820dc8e36778e4abd5d75699fcc11c1fa57a31a84808fe3976cd19ccd23c126a1419418f6ed0925ea84cf579957d5d18f87c8009a1b13d996b3a92a30c4878e4bd31a06529581c716f579d5327cc9b556b39107eab77b28c742981e4c8083ade9e066c40e7c9e37748f8c02fb400713d997372bcd56be9c91cf11e1d1ff8ed5e71ca2433b3fb84d04851ca68013333276ff436281a2d7eaf38d1865843818ca7e03eadc13da00d1a7b0566461c07b3e20aa95e0c266f95a26defc41a22ee0054267b32bf5754640455aa2b8a59156d2bab8bdbca565975aff8a607136d887853f4ad079099932c2520504252d0ec5d289fc7856fb4fce6a249d21c395d5878c03d0a9c386089cc70a2415029e3ccb19e3eb249706112ba7210d8e0a6f6003f00e700c248be06d1c70a1a1b10128dafbdd22ae75f5d017505df5c4a996c193b5c0c5ace2fc806ab28c26c9fcd');
INSERT INTO public.trace_block VALUES (3, 0, 10, 1, 11, 906, '\x28b52ffd648a02850c0086184c233067ac0ed13e463a342932d2a45866f5f48a7145a0ba54258bcab01cc83c69284315024100430041007c80ee6d601158a4f302bf6393ed59298deb3e491236c0830f03245f1b7dad95c93fe6e7cf542f161519c51f8e5df305b334908c1a454ad1a51bb4a4372a54851ef65561e0f3012884c6f664aee94c8e3220e3dd7b5b44cb52a038746f579d5427cc9bd5c622a5e8ee217ce0f7562f6599e95282c99152e4de1bc4888ce81c39f838240108cc6801743d9933f2deeab5f4648e38fe383ef0dbbd1e2a93ccccee1442333d53460b981941e01bbd8c8a4a8adfeba168478ca1c40554709fd6e01ed0068ddd0a05463cc47bcc8927a67ab198c0b75ad1b677621da13b4095c99ecc21ff5e8f22a5a8566d51ac61d16e6455716b592bb3eef5bce901453b3233e22dd1b71e44460222005d5bfcfc16e7c68a2699e6c8db85c50eb85f05ce70c012418a1331082a9171e6483d7d904d2a2e00095d7020883981f8000c0e200c12b806111e2baab1a18444ebd75eab558e7e75655157cc9b43799c1e9c2e02b4a3123c5b31cdcfcc66cb');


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
-- Data for Name: withdrawn; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Name: period_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.period_id_seq', 2, true);


--
-- Name: run_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.run_id_seq', 3, true);


--
-- Name: withdrawn_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.withdrawn_id_seq', 1, false);


--
-- Name: call call_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.call
    ADD CONSTRAINT call_pkey PRIMARY KEY (run_id, loan_position);


--
-- Name: call_row call_row_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.call_row
    ADD CONSTRAINT call_row_pkey PRIMARY KEY (run_id, "position");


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
-- Name: row_slot row_slot_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.row_slot
    ADD CONSTRAINT row_slot_pkey PRIMARY KEY (n);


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
-- Name: setting setting_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.setting
    ADD CONSTRAINT setting_pkey PRIMARY KEY (name);


--
-- Name: trace_block trace_block_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trace_block
    ADD CONSTRAINT trace_block_pkey PRIMARY KEY (run_id, block);


--
-- Name: variable variable_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.variable
    ADD CONSTRAINT variable_pkey PRIMARY KEY (period_id, "position");


--
-- Name: withdrawn withdrawn_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.withdrawn
    ADD CONSTRAINT withdrawn_pkey PRIMARY KEY (id);


--
-- Name: call_lowered; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX call_lowered ON public.call USING btree (run_id, loan_position) WHERE (installment_used IS NOT NULL);


--
-- Name: loan_employee; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX loan_employee ON public.loan USING btree (empleado, prestamo);


--
-- Name: run_period; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX run_period ON public.run USING btree (period_id);


--
-- Name: run_settled; Type: INDEX; Schema: public; Owner: -
--

CREATE UNIQUE INDEX run_settled ON public.run USING btree (period_id) WHERE (status = 'settled'::text);


--
-- Name: call call_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER call_kept BEFORE DELETE OR TRUNCATE ON public.call FOR EACH STATEMENT EXECUTE FUNCTION public.dorva_kept();


--
-- Name: call_row call_row_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER call_row_kept BEFORE DELETE OR TRUNCATE ON public.call_row FOR EACH STATEMENT EXECUTE FUNCTION public.dorva_kept();


--
-- Name: concept concept_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER concept_kept BEFORE DELETE ON public.concept FOR EACH ROW EXECUTE FUNCTION public.dorva_part_kept();


--
-- Name: loan loan_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER loan_kept BEFORE DELETE ON public.loan FOR EACH ROW EXECUTE FUNCTION public.dorva_part_kept();


--
-- Name: period period_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER period_kept BEFORE DELETE ON public.period FOR EACH ROW EXECUTE FUNCTION public.dorva_period_kept();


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
-- Name: trace_block trace_block_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trace_block_kept BEFORE DELETE OR TRUNCATE ON public.trace_block FOR EACH STATEMENT EXECUTE FUNCTION public.dorva_kept();


--
-- Name: variable variable_kept; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER variable_kept BEFORE DELETE ON public.variable FOR EACH ROW EXECUTE FUNCTION public.dorva_part_kept();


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


