/* The floor of a store's writing: the fastest plain way each database takes
 * the same rows into the same schema, measured beside dorva's own writer by
 * scripts/bench.sh. Given a store the bench made (SOURCE) and a store of the
 * same schema without those rows (TARGET), it reads every row of the named
 * tables from SOURCE into memory, then, timed, writes them into TARGET in one
 * transaction: SQLite with multi-row INSERTs of 256 rows, every value bound,
 * under the store's pragmas; PostgreSQL with one binary COPY a table. It
 * prints the seconds of the write (commit included) and the rows written.
 *
 *   dorva_store_floor sqlite SOURCE.db TARGET.db TABLE...
 *   dorva_store_floor postgres SOURCE-URI TARGET-URI TABLE...
 *
 * A TARGET.db that does not exist is made with SOURCE's schema. Exit status
 * 0, or 1 with a message on any database error. One thread. */
#define _POSIX_C_SOURCE 200809L
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kRowsPerInsert = 256 };

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Fail(const char* what, const char* detail) {
  fprintf(stderr, "dorva_store_floor: %s: %s\n", what, detail);
  return 1;
}

/* --- SQLite --------------------------------------------------------------- */

typedef struct {
  const char* name;
  int columns;
  long long rows;
  sqlite3_value** values; /* rows * columns */
} Table;

static int Exec(sqlite3* db, const char* sql) {
  char* error = NULL;
  if (sqlite3_exec(db, sql, NULL, NULL, &error) == SQLITE_OK) return 0;
  int rc = Fail(sql, error ? error : sqlite3_errmsg(db));
  sqlite3_free(error);
  return rc;
}

/* Every row of src.NAME, each value a copy of its own. */
static int LoadTable(sqlite3* db, const char* name, Table* t) {
  char sql[512];
  snprintf(sql, sizeof sql, "SELECT * FROM src.\"%s\"", name);
  sqlite3_stmt* s = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK) return Fail(sql, sqlite3_errmsg(db));
  t->name = name;
  t->columns = sqlite3_column_count(s);
  t->rows = 0;
  long long capacity = 1024;
  t->values = malloc(sizeof(sqlite3_value*) * (size_t)(capacity * t->columns));
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (t->rows == capacity) {
      capacity *= 2;
      t->values = realloc(t->values, sizeof(sqlite3_value*) * (size_t)(capacity * t->columns));
    }
    for (int c = 0; c < t->columns; ++c)
      t->values[t->rows * t->columns + c] = sqlite3_value_dup(sqlite3_column_value(s, c));
    ++t->rows;
  }
  sqlite3_finalize(s);
  return rc == SQLITE_DONE ? 0 : Fail(sql, sqlite3_errmsg(db));
}

/* INSERT INTO NAME VALUES (?,...),... of `rows` rows. */
static sqlite3_stmt* PrepareInsert(sqlite3* db, const Table* t, int rows) {
  size_t size = strlen(t->name) + 64 + (size_t)rows * ((size_t)t->columns * 2 + 3);
  char* sql = malloc(size);
  char* at = sql + sprintf(sql, "INSERT INTO main.\"%s\" VALUES ", t->name);
  for (int r = 0; r < rows; ++r) {
    *at++ = r ? ',' : ' ';
    *at++ = '(';
    for (int c = 0; c < t->columns; ++c) {
      if (c) *at++ = ',';
      *at++ = '?';
    }
    *at++ = ')';
  }
  *at = 0;
  sqlite3_stmt* s = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK)
    Fail("preparing the INSERT", sqlite3_errmsg(db));
  free(sql);
  return s;
}

static int WriteTable(sqlite3* db, const Table* t) {
  sqlite3_stmt* full = t->rows >= kRowsPerInsert ? PrepareInsert(db, t, kRowsPerInsert) : NULL;
  long long r = 0;
  while (r < t->rows) {
    int n = t->rows - r >= kRowsPerInsert ? kRowsPerInsert : (int)(t->rows - r);
    sqlite3_stmt* s = n == kRowsPerInsert ? full : PrepareInsert(db, t, n);
    if (!s) return 1;
    for (int i = 0; i < n * t->columns; ++i) sqlite3_bind_value(s, i + 1, t->values[r * t->columns + i]);
    if (sqlite3_step(s) != SQLITE_DONE) return Fail(t->name, sqlite3_errmsg(db));
    sqlite3_reset(s);
    if (s != full) sqlite3_finalize(s);
    r += n;
  }
  sqlite3_finalize(full);
  return 0;
}

static int Sqlite(const char* source, const char* target, int count, char** names) {
  int fresh = access(target, F_OK) != 0;
  sqlite3* db = NULL;
  if (sqlite3_open(target, &db) != SQLITE_OK) return Fail(target, sqlite3_errmsg(db));
  /* The store's own pragmas (store/sqlite/sqlite_backend.cc). */
  if ((fresh && Exec(db, "PRAGMA page_size = 65536")) || Exec(db, "PRAGMA journal_mode = WAL") ||
      Exec(db, "PRAGMA foreign_keys = ON") || Exec(db, "PRAGMA cache_size = -65536") ||
      Exec(db, "PRAGMA synchronous = NORMAL"))
    return 1;
  char attach[4096];
  snprintf(attach, sizeof attach, "ATTACH '%s' AS src", source);
  if (Exec(db, attach)) return 1;
  if (fresh) {
    /* SOURCE's schema: tables first, then indexes, views and triggers. */
    sqlite3_stmt* s = NULL;
    const char* ddl =
        "SELECT sql FROM src.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
        "ORDER BY type <> 'table', rowid";
    if (sqlite3_prepare_v2(db, ddl, -1, &s, NULL) != SQLITE_OK) return Fail(ddl, sqlite3_errmsg(db));
    if (Exec(db, "BEGIN")) return 1;
    while (sqlite3_step(s) == SQLITE_ROW)
      if (Exec(db, (const char*)sqlite3_column_text(s, 0))) return 1;
    sqlite3_finalize(s);
    if (Exec(db, "COMMIT")) return 1;
  }
  Table* tables = calloc((size_t)count, sizeof(Table));
  long long rows = 0;
  for (int i = 0; i < count; ++i) {
    if (LoadTable(db, names[i], &tables[i])) return 1;
    rows += tables[i].rows;
  }
  if (Exec(db, "DETACH src")) return 1;

  double start = Now();
  if (Exec(db, "BEGIN")) return 1;
  for (int i = 0; i < count; ++i)
    if (WriteTable(db, &tables[i])) return 1;
  if (Exec(db, "COMMIT")) return 1;
  /* The checkpoint of the WAL into the file, as the store's close does. */
  if (sqlite3_close(db) != SQLITE_OK) return Fail(target, "closing");
  double seconds = Now() - start;
  printf("%.3f s %lld rows\n", seconds, rows);
  for (int i = 0; i < count; ++i) {
    for (long long v = 0; v < tables[i].rows * tables[i].columns; ++v)
      sqlite3_value_free(tables[i].values[v]);
    free(tables[i].values);
  }
  free(tables);
  return 0;
}

/* --- PostgreSQL ------------------------------------------------------------ */

typedef struct {
  char* data;
  size_t size;
  long long rows;
} Copied;

static int Command(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  int ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) Fail(sql, PQerrorMessage(c));
  PQclear(r);
  return ok ? 0 : 1;
}

/* Every row of NAME in COPY's binary form. */
static int CopyOut(PGconn* c, const char* name, Copied* out) {
  char sql[512];
  snprintf(sql, sizeof sql, "COPY \"%s\" TO STDOUT (FORMAT binary)", name);
  PGresult* r = PQexec(c, sql);
  if (PQresultStatus(r) != PGRES_COPY_OUT) {
    PQclear(r);
    return Fail(sql, PQerrorMessage(c));
  }
  PQclear(r);
  size_t capacity = 1 << 20;
  out->data = malloc(capacity);
  out->size = 0;
  char* piece = NULL;
  int n;
  while ((n = PQgetCopyData(c, &piece, 0)) > 0) {
    while (out->size + (size_t)n > capacity) capacity *= 2;
    out->data = realloc(out->data, capacity);
    memcpy(out->data + out->size, piece, (size_t)n);
    out->size += (size_t)n;
    PQfreemem(piece);
  }
  r = PQgetResult(c);
  int ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  out->rows = ok ? strtoll(PQcmdTuples(r), NULL, 10) : 0;
  PQclear(r);
  return ok ? 0 : Fail(sql, PQerrorMessage(c));
}

static int CopyIn(PGconn* c, const char* name, const Copied* in) {
  char sql[512];
  snprintf(sql, sizeof sql, "COPY \"%s\" FROM STDIN (FORMAT binary)", name);
  PGresult* r = PQexec(c, sql);
  if (PQresultStatus(r) != PGRES_COPY_IN) {
    PQclear(r);
    return Fail(sql, PQerrorMessage(c));
  }
  PQclear(r);
  /* In pieces of 128 KiB, as the store's writer sends them. */
  const size_t piece = 128 << 10;
  for (size_t at = 0; at < in->size; at += piece) {
    size_t n = in->size - at < piece ? in->size - at : piece;
    if (PQputCopyData(c, in->data + at, (int)n) != 1) return Fail(sql, PQerrorMessage(c));
  }
  if (PQputCopyEnd(c, NULL) != 1) return Fail(sql, PQerrorMessage(c));
  r = PQgetResult(c);
  int ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  return ok ? 0 : Fail(sql, PQerrorMessage(c));
}

static int Postgres(const char* source, const char* target, int count, char** names) {
  PGconn* from = PQconnectdb(source);
  if (PQstatus(from) != CONNECTION_OK) return Fail(source, PQerrorMessage(from));
  Copied* copied = calloc((size_t)count, sizeof(Copied));
  long long rows = 0;
  for (int i = 0; i < count; ++i) {
    if (CopyOut(from, names[i], &copied[i])) return 1;
    rows += copied[i].rows;
  }
  PQfinish(from);
  PGconn* to = PQconnectdb(target);
  if (PQstatus(to) != CONNECTION_OK) return Fail(target, PQerrorMessage(to));

  double start = Now();
  if (Command(to, "BEGIN")) return 1;
  for (int i = 0; i < count; ++i)
    if (CopyIn(to, names[i], &copied[i])) return 1;
  if (Command(to, "COMMIT")) return 1;
  double seconds = Now() - start;
  printf("%.3f s %lld rows\n", seconds, rows);
  PQfinish(to);
  for (int i = 0; i < count; ++i) free(copied[i].data);
  free(copied);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 5 || (strcmp(argv[1], "sqlite") != 0 && strcmp(argv[1], "postgres") != 0)) {
    fprintf(stderr, "usage: dorva_store_floor sqlite|postgres SOURCE TARGET TABLE...\n");
    return 2;
  }
  if (strcmp(argv[1], "sqlite") == 0) return Sqlite(argv[2], argv[3], argc - 4, argv + 4);
  return Postgres(argv[2], argv[3], argc - 4, argv + 4);
}
