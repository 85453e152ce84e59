// file_identity.h: what a name given on the command line stands for: no
// file, a regular file, or something else (a directory, a device, a pipe);
// and whether two names are one regular file. Used by the command's checks
// of its targets, from the main thread.
#ifndef DORVA_PLATFORM_FILE_IDENTITY_H_
#define DORVA_PLATFORM_FILE_IDENTITY_H_

#include <string>

namespace dorva::platform {

enum class FileKind { kMissing, kRegular, kOther };

FileKind KindOf(const std::string& path);

// True when both names lead to one existing regular file.
bool SameRegularFile(const std::string& a, const std::string& b);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_FILE_IDENTITY_H_
