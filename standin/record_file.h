// record_file.h: what the stand-in host runtime can do with one of its
// files: clear its record buffer, read by key, add the buffer as a record.
// Each file belongs to one thread and is used only by it.
#ifndef DORVA_STANDIN_RECORD_FILE_H_
#define DORVA_STANDIN_RECORD_FILE_H_

namespace dorva::standin {

inline constexpr const char* kNotKeyed = "File has no key";

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual void ClearRecord() = 0;
  // "" on success, else an error text.
  virtual const char* GetByKey(void* key) = 0;
  virtual void AddRecord() = 0;
};

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_RECORD_FILE_H_
