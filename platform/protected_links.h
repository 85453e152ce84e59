// protected_links.h: how an output follows the symbolic link it is named
// by, with the rule the kernel's protected_symlinks applies: a link in a
// sticky world-writable directory (such as /tmp) is followed only when the
// user running dorva owns it or the directory's owner does, so that another
// user's planted link cannot aim a run at a file of ours. Used by
// OutputFile::Open on POSIX, from any thread. (Windows has no such rule to
// apply: creating a link takes a privilege there, and its outputs are
// written as named.)
#ifndef DORVA_PLATFORM_PROTECTED_LINKS_H_
#define DORVA_PLATFORM_PROTECTED_LINKS_H_

#include <string>

namespace dorva::platform {

// The file that writing to `path` would write: `path` itself unless it is a
// symbolic link to an existing file, which is then followed (link after
// link) to that file. A link that names nothing is not followed (the output
// replaces the link). False, with `refusal` saying which link and why, when
// a link on the way breaks the rule above or the chain does not end.
bool FollowOutputLinks(const std::string& path, std::string& resolved, std::string& refusal);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_PROTECTED_LINKS_H_
