// concept_file.h: the stand-in concept file CPT. The codes it holds are one
// set for the process (filled by the host before the calls); each thread
// reads them through its own ConceptFile, which owns that thread's
// CPT:RECORD buffer and key.
#ifndef DORVA_STANDIN_CONCEPT_FILE_H_
#define DORVA_STANDIN_CONCEPT_FILE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dorva/layout.h"
#include "standin/record_file.h"

namespace dorva::standin {

// Replaces the codes of the concept file. Codes are compared with trailing
// spaces ignored. Not to be called while calls are running.
void SetConceptCodes(const std::vector<std::string>& codes);

inline constexpr const char* kRecordNotFound = "Record not found";

class ConceptFile : public RecordFile {
 public:
  unsigned char* record() { return record_.data(); }
  void* key() { return &key_; }
  // Resets CPT:RECORD: the code field to blank.
  void ClearRecord() override { record_.fill(0); }
  // Reads the concept whose code equals the one in the buffer. Returns ""
  // on success, else an error text; on failure the buffer is left as is.
  const char* GetByKey(void* key) override;
  // The concept file is read only.
  void AddRecord() override {}

 private:
  std::array<unsigned char, DORVA_CPT_SIZE> record_{};
  int key_ = 0;  // CPT:CPTLLAVE: the code field is its only component
};

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_CONCEPT_FILE_H_
