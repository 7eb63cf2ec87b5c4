#pragma once
// The program folder: configuration files, pictures and the PDF spool live beside the
// executable, or in the folder named by ZEK_HOME (tests and side-by-side installs).
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zek {

// A file of the program folder could not be read or written.
class EZEKFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The folder named by ZEK_HOME when set and not empty, else the running executable's
// folder. No trailing slash. Read anew on every call.
std::string ProgramFolder();

// ProgramFolder() + "/" + name. The files came from a case-insensitive file system: when
// no file of exactly that name exists but one differs only in ASCII case, that one is
// returned. `name` is a plain file name ("CONFIGURE.CONF"), not a path.
std::string ProgramPath(std::string_view name);

// The whole content of a file; nullopt when it does not exist. Other failures throw.
std::optional<std::string> ReadFileWhole(const std::string& path);

// Writes the file whole: a temporary file in the same folder, flushed to disk, then
// renamed over the target, so readers see the old or the new content, never a part.
// A new file gets the usual permissions (0666 less the umask), an existing one keeps its.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Looks in `folder` for an entry whose name equals `name` ignoring ASCII case; exact
// matches win. Returns the entry's real name or nullopt.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name);

}  // namespace zek
