// The background file writer: the player's files (records, replays, key
// bindings) are written whole by writeFileAtomically, which syncs the file
// and its folder and can take a long while on a busy disk. The frame loop
// posts them here and goes on; one worker thread writes them.
//
// Before startFileWriter (tools, tests) or when its thread cannot start, a
// post is written on the caller at once, as it always was.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a file holds. `make`, when set, fills bytes on the worker before the
// first write (a replay's zlib coding); shared, it runs once for every file
// that names this content.
struct FileContent {
  std::vector<uint8_t> bytes;
  std::function<void(std::vector<uint8_t>* bytes)> make;
};

struct FileJob {
  std::string path;
  std::shared_ptr<FileContent> content;
  // Run on the writing thread just before the write (making the folders);
  // false with error skips the write and reports the error.
  bool (*prepare)(const std::string& path, std::string* error) = nullptr;
  // Run on the writing thread when the file could not be written; it says so.
  void (*failed)(const std::string& error) = nullptr;
  // For a file that two games on one profile may both write: the write then
  // holds the lock beside it (lockBeside), reads what the file holds at that
  // moment (null when there is none or it cannot be read) and writes what
  // merge makes of it and the content, so that neither game loses what the
  // other wrote.
  void (*merge)(const std::string& path, const std::vector<uint8_t>* onDisk, std::vector<uint8_t>* bytes) = nullptr;
};

// How long a merged write waits for the other game's lock before it writes
// without it (a game that holds it that long is stuck).
const int MERGE_LOCK_WAIT_MS = 5000;
// The merged write of a job's steps, on the calling thread: lock, read, merge,
// write. False with error.
bool writeMerged(const std::string& path, const std::vector<uint8_t>& bytes,
                 void (*merge)(const std::string&, const std::vector<uint8_t>*, std::vector<uint8_t>*),
                 size_t maxBytes, std::string* error);

// Starts the worker; false when its thread cannot start (posts then write on
// the caller). Application start-up.
bool startFileWriter();
// Writes every file posted so far, then ends the worker; later posts write on
// the caller again. The application calls it on quit, once the frame loop
// has ended, so nothing posted is lost.
void stopFileWriter();
// Waits until every file posted so far has been written (or has failed).
void drainFileWriter();
// The same for at most `milliseconds`; false when files were still waiting
// or being written then (the game is ending and cannot wait for ever).
bool drainFileWriterFor(int milliseconds);
// Whether the worker runs.
bool fileWriterRunning();

// Hands a file to the worker, or writes it now when there is none. A file
// already waiting for the same path is replaced: the latest content wins.
// Files for different paths are written in the order posted. Returns false
// only when it wrote on the caller and the write failed (failed was called).
bool postFile(FileJob job);

// Every missing folder above path, made 0755; false with error when one
// cannot be made.
bool makeFoldersAbove(const std::string& path, std::string* error);
// The same as a job's prepare step that refuses only when the file's folder
// is not there afterwards, saying why it could not be made.
bool makeFoldersAboveThenWrite(const std::string& path, std::string* error);
