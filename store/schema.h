// schema.h: the store's schema, built once for every database from its
// dialect and the loan's field table (loan_columns.h): the statements that
// take a store from schema version `version` - 1 to `version`. Pure.
#ifndef DORVA_STORE_SCHEMA_H_
#define DORVA_STORE_SCHEMA_H_

#include <string>

#include "store/sql_dialect.h"

namespace dorva::store {

// The statements of version `version` (1 to kSchemaVersion); "" for any
// other.
std::string SchemaStep(const SqlDialect& d, int version);

// Version 4's second part, once the rows of the tables it replaces are
// moved: those tables dropped, the views that keep their queries.
std::string RecordViews(const SqlDialect& d);

}  // namespace dorva::store

#endif  // DORVA_STORE_SCHEMA_H_
