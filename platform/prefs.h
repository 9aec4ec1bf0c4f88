// The preference store: everything the game remembers between launches.
//
// Provides: PrefsStore, typed values (string, int, float) under string keys,
// held in memory until an explicit Commit writes them all to one file in a
// crash-safe way; and PlayerPrefs, the static facade game code uses, which
// forwards to the store the session sets.
//
// Commit: every value is written to "<file>.tmp" in the same directory, the
// temporary file is flushed to disk, renamed over the store file, and the
// directory is flushed. A crash at any instant leaves the store file holding
// either the old or the new store, never a torn one. A commit that fails at
// any step returns false, says why in an engine diagnostic, leaves the old
// file as it was (a rename that reached the directory but not the disk is
// undone) and keeps the changes in memory for the next commit. A store that
// would be larger than a load reads (PrefsFileSystem::kReadLimitBytes) is
// never written: that commit fails.
//
// Load: a missing file is an empty store. A file larger than
// PrefsFileSystem::kReadLimitBytes or nested deeper than 16 levels is not
// read as a store (it is measured before it is parsed, without recursion).
// A file that cannot be read as a store is never overwritten or deleted: it
// is renamed to the first free
// "<file>.unreadable-<n>" (n = 1, 2, ...), a diagnostic names both files and
// the store starts empty. If even that rename fails, the file stays where it
// is and every commit refuses to replace it until it can be moved aside. A
// "<file>.tmp" left by a crash is removed.
//
// A file that exists but cannot be read at all (permission denied, an I/O
// error) says nothing about its contents, which may be the player's whole
// progress: it is neither moved nor replaced. The store starts empty and is
// read-only for the rest of its life: values can still be set and read, but
// every commit refuses and writes nothing, until a later Load reads the file.
//
// Commit status: CommitStatus() tells whether the last commit failed (or was
// refused) and why, in the system's words, so the game can tell the player
// while saving fails; a successful commit clears it. Its version changes with
// every change of the status, so a reader can follow it without comparing
// texts.
//
// The committed view (Committed*) is the store as of the last successful load
// or commit: what is on disk (empty while read-only: nothing was read).
//
// File format (UTF-8 JSON; keys sorted; exactly one typed member per value):
//
//   {
//     "format": 1,
//     "values": {
//       "conn":     {"int": 0},
//       "gameData": {"string": "{\"money\":100}"},
//       "volume":   {"float": 0.75},
//       "blob":     {"bytes": "gP8A..."}
//     }
//   }
//
//   "int"     a JSON integer in the 32-bit range
//   "float"   a JSON number in the float range, written as the shortest text
//             that reads back as the same float; "nan", "inf" and "-inf" as
//             JSON strings, since JSON has no such numbers
//   "string"  a string value that is valid UTF-8
//   "bytes"   a string value that is not valid UTF-8, as base64 (standard
//             alphabet, padded): it reads back as the same string, byte for
//             byte
//
// A file with another "format" (a newer build wrote it), another shape or a
// value of the wrong type is unreadable as a whole and is kept aside. Keys
// must be valid UTF-8; a set with any other key is refused with a diagnostic.
//
// One store object per file at a time: two stores committing the same file
// would share its temporary file.
//
// Threading: main loop only. Commit and Load block on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/prefs_file_system.h"

namespace sky {

enum class PrefsLoadOutcome {
    Loaded,       // the file was read; the store holds its values
    NoFile,       // there was no file: an empty store
    KeptAside,    // the file could not be read as a store and was renamed to keptAsidePath; an empty store
    KeptInPlace,  // as KeptAside, but the rename failed too: the file stays and commits refuse to replace it
    NotRead,      // the file exists but could not be read (permissions, I/O): left as it is; an empty, read-only store
};

struct PrefsLoadReport {
    PrefsLoadOutcome outcome = PrefsLoadOutcome::NoFile;
    std::filesystem::path keptAsidePath;  // KeptAside only
    std::string problem;                  // KeptAside, KeptInPlace, NotRead: why the file could not be read
    bool staleTemporaryRemoved = false;   // a "<file>.tmp" from an interrupted commit was removed
};

// How saving goes, for the player to be told.
struct PrefsCommitStatus {
    bool failed = false;    // the last commit did not put the store on disk (or refused to)
    bool readOnly = false;  // the file could not be read at load: no commit will replace it
    // failed: the system's reason ("No space left on device"), or the refusal
    // when there is no system error; readOnly: why the file could not be read.
    std::string reason;
    std::string detail;         // failed: the failing step and file, as the diagnostic says it
    std::uint64_t version = 0;  // changes whenever any field above changes
};

class PrefsStore {
public:
    // `fs` null means the real file system.
    explicit PrefsStore(std::filesystem::path file, std::shared_ptr<PrefsFileSystem> fs = nullptr);

    // Replaces both the live and the committed values with the file's.
    PrefsLoadReport Load();

    bool HasKey(std::string_view key) const;
    // The value when the key is set with this type, else `defaultValue`.
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    // Replaces the key's value and type.
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes every value; see the header comment. True once the new store is
    // on disk.
    bool Commit();
    bool HasUncommittedChanges() const;
    const PrefsCommitStatus& CommitStatus() const { return status; }

    // The value as of the last successful load or commit, when set with this type.
    std::optional<std::string> CommittedString(std::string_view key) const;
    std::optional<int> CommittedInt(std::string_view key) const;
    std::optional<float> CommittedFloat(std::string_view key) const;

    const std::filesystem::path& File() const { return file; }
    std::filesystem::path TemporaryFile() const;

    using Value = std::variant<int, float, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;

private:
    bool Set(std::string_view key, Value value);
    // Renames the unreadable store file aside; false if it is still in place.
    // `problem` is a copy: it may come from blockedBy, which this clears.
    bool MoveAside(std::string problem, PrefsLoadReport* report);
    // Puts `text` at the store file through the temporary file. On failure
    // the store file is as it was, `failure` names the step and reason and
    // `cause` holds the system's error (empty for a write that stopped short).
    bool Replace(const std::string& text, std::string& failure, std::error_code& cause);
    // After a failed directory flush: the old bytes back, or no file if there
    // was none. False if the new file stays.
    bool Restore(std::string& failure);
    // Records the outcome of a commit (or of a load, for readOnly) in `status`.
    void SetStatus(bool failed, bool readOnly, std::string reason, std::string detail);

    std::filesystem::path file;
    std::shared_ptr<PrefsFileSystem> fs;
    Values live;
    Values committed;
    // The exact bytes now at `file` as this store last read or wrote them;
    // nothing when there is no file (or it was moved aside).
    std::optional<std::string> committedText;
    // An unreadable store file could not be moved aside: commits must not
    // replace it. Holds why it was unreadable.
    std::optional<std::string> blockedBy;
    // The file exists but could not be read: commits must not replace it.
    // Holds the system's reason.
    std::optional<std::string> notReadBecause;
    PrefsCommitStatus status;
};

// The facade game code uses. With no store set, reads return the default and
// writes (and Save) do nothing; a diagnostic says so once after each
// SetStore. The store is not owned and must outlive its use here.
class PlayerPrefs {
public:
    static void SetStore(PrefsStore* store);
    static PrefsStore* Store();

    static bool HasKey(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Commits the store; false when the commit failed or there is no store.
    static bool Save();
};

}  // namespace sky
