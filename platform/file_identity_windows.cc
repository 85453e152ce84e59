// Names on Windows: a device path (\\.\..., such as a named pipe) or a
// reserved device name (NUL, CON) is never opened to be looked at, since
// opening a pipe takes its connection; nor is a name whose attributes the
// system cannot give (a FIFO under Wine, which a reader opened and closed
// again would empty); a file is told by its volume and file index.
#include <windows.h>

#include "platform/file_identity.h"
#include "platform/text_windows.h"

namespace dorva::platform {
namespace {

bool IsDevicePath(const std::string& path) {
  return path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
         (path[2] == '.' || path[2] == '?') && (path[3] == '\\' || path[3] == '/');
}

// The file's identity, when `path` names an existing regular file.
bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  if (IsDevicePath(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  HANDLE h = ::CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  ::CloseHandle(h);
  return ok;
}

}  // namespace

FileKind KindOf(const std::string& path) {
  if (IsDevicePath(path)) return FileKind::kOther;
  BY_HANDLE_FILE_INFORMATION info{};
  if (Identify(path, info)) return FileKind::kRegular;
  if (::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return FileKind::kOther;
  // A name that is there but has no attributes to give is something else.
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FileKind::kMissing;
    default:
      return FileKind::kOther;
  }
}

bool SameRegularFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return Identify(a, ia) && Identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace dorva::platform
