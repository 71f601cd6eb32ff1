// Reading and writing the player's files without trusting what sits at
// their names: every file the game writes goes through writeFileAtomically,
// and every file it reads through readRegularFile (or openRegularFile).
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What is wrong with a file of this kind for reading or writing as a plain
// file: "is a directory", "is a FIFO", "is a character device", ...; "" for
// a regular file.
std::string fileKindProblem(const struct stat& info);
// An open/stat failure in words: "not found", "is a symlink loop",
// "permission denied", or the system's text.
std::string openErrorText(int error);

// Opens path read-only as a regular file (following links): never waits on a
// FIFO or a device, and refuses both, and directories, at once. Returns the
// descriptor (close it yourself) and, when size is given, the file's size;
// -1 with error = "PATH: is a FIFO" (or the like) otherwise.
int openRegularFile(const std::string& path, int64_t* size, std::string* error);

// Reads a whole regular file of at most maxBytes bytes into out. A longer
// file is refused unless allowLonger, which reads its first maxBytes bytes.
// False with error = "PATH: what is wrong" (see openRegularFile).
bool readRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out, std::string* error,
                     bool allowLonger = false);

// Replaces the file at path by the given bytes, all or nothing: a temporary
// made with O_CREAT|O_EXCL (mkstemp) in the target's folder is written,
// synced and renamed over the target. A symlink at path is followed, so the
// file it names is replaced and the link stays; a target that is not a
// regular file (a folder, a FIFO, a device) is refused. An existing file
// keeps its permissions; a new one gets 0644 less the umask. The folder must
// exist. False with error = "PATH: what is wrong"; the old file is then as
// it was.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);

// path made absolute against the working folder (unchanged when absolute or
// when the working folder cannot be read).
std::string absolutePath(const std::string& path);

// The user's XDG base folder named by `variable` ("XDG_CONFIG_HOME",
// "XDG_DATA_HOME"), else HOME (or the password entry's home) followed by
// `underHome` (".config", ".local/share"). A relative value of the variable
// is ignored, as the XDG rules say; a relative HOME is taken from the
// current folder, so call this before the game changes folder.
std::string xdgBaseFolder(const char* variable, const char* underHome);

// A field of a file as a message quotes it: every byte outside printable
// ASCII (control characters, 0x80 to 0xFF) and the backslash escaped as
// \xNN and \\, at most `most` characters of that, then "..." when cut; so a
// damaged file can neither garble nor fill the terminal.
std::string printable(const std::string& field, size_t most = 40);

// Moves a damaged file aside as PATH.bad (PATH.bad.2, ... when that is
// taken; never over anything). The new name, or "" with errno set.
std::string setAside(const std::string& path);

// Two games may share the player's files: a write that must see what the
// other wrote takes an exclusive lock on ".NAME.lock" beside the file
// (flock, made when missing, never removed), waiting at most waitMs. The
// descriptor to hand to unlockBeside, or -1 with errno set (no folder, a
// read-only one, held longer than the wait).
std::string lockPathBeside(const std::string& path);
int lockBeside(const std::string& path, int waitMs);
void unlockBeside(int fd);

// Whether a folder entry is a temporary of writeFileAtomically for one of
// the game's own files (".records.XXXXXX", ".ravolt.conf.XXXXXX",
// ".options.conf.XXXXXX", ".trackN-last.rvr.XXXXXX", ".trackN-best.rvr.XXXXXX").
bool ourTemporary(const char* name);
