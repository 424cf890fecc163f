// The names of the tool's own files beside an output: where such a file goes (past links, on the
// output's file system), what it is called while it is written and once it is whole, and how it
// gets the output's owner, group and mode.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file_posix.h"

namespace semicsv::posix_file {

// The file that `path` names, past links in its last part: a file of the tool's own is made
// beside that file, on its file system, where it can share its blocks or take its name. A link
// in a folder part needs nothing, the system follows it when the folder is opened. Each link's
// target is read relative to the link's folder, so no path grows past what the system takes
// whole (realpath fails past 4096 bytes). "" where the links cannot be followed.
std::string ResolvedPath(const std::string& path) {
  std::string file = path;
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
    const ssize_t length = readlink(file.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
    target.resize(static_cast<size_t>(length));
    const size_t slash = file.find_last_of('/');
    file = target[0] == '/' || slash == std::string::npos ? target
                                                          : file.substr(0, slash + 1) + target;
  }
  return "";
}

// The folder that holds `path`, for a file of the tool's own beside it on the same file system.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a kept result gets beside `file`. `kind` is "new" for a whole result, "partial" for
// one still being written, so that a run killed part way leaves no file that looks whole.
std::string KeptName(const std::string& file, int attempt, const char* kind) {
  const std::string suffix = ".semicsv-" + std::string(kind) +
                             (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
  return NameBeside(file, suffix, "/");
}

// Gives a result made beside the output the output's owner, group and mode (`st`), so that the
// output's owner can read it when root made it, and so that it may take the output's place.
void TakeOwnership(int result, const struct stat& st, const std::string& file) {
  // Only root may give a file away; anyone else keeps it and gives it the output's group. The
  // mode comes last, as a change of owner clears the set-id bits.
  if (fchown(result, st.st_uid, st.st_gid) != 0) {
    (void)!fchown(result, static_cast<uid_t>(-1), st.st_gid);
  }
  // Where the file took a list from its folder, the group's bits would be its mask, and give
  // the list's named users what the output's group may do; where the output has a list or its
  // group could not be given, its mode says more than who may read it.
  struct stat made;
  const bool same_group = fstat(result, &made) == 0 && made.st_gid == st.st_gid;
  (void)fchmod(result, BitsNoWiderThan(st.st_mode & 07777, -1, file.c_str(), same_group,
                                       HasAccessList(result)));
}

// Gives the whole file written beside `file` under the name `partial` the first free name of a
// kept file of its `kind` ("new" for a result, "original" for the old content), and returns the
// name it has.
std::string KeepAsNew(const std::string& partial, const std::string& file,
                      const char* kind) {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = KeptName(file, attempt, kind);
    // A second name that replaces nothing, where the file system has them; else a rename to a
    // name that nothing holds.
    if (link(partial.c_str(), name.c_str()) == 0) {
      unlink(partial.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    struct stat taken;
    if (lstat(name.c_str(), &taken) != 0 && errno == ENOENT &&
        rename(partial.c_str(), name.c_str()) == 0) {
      return name;
    }
  }
  return partial;
}

}  // namespace semicsv::posix_file
