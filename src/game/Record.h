#pragma once

#include <functional>
#include <map>
#include <string>

// The best finishing time of every level, kept in the records file (`paths.records`, relative to
// the working directory, or to the player's data folder in an installed game; see GamePaths). The
// file is re-read before every question so that edits made while the game runs are seen, and
// rewritten in full whenever a record is set.
class Record {
  public:
    // The process-wide records, created on first use with an empty table.
    static Record& instance();

    // Re-reads the file, then reports whether it holds a time for the level file name.
    bool hasRecord(const std::string& name);
    // The stored time in seconds, or the largest finite float when there is none. Does not re-read
    // the file: call `hasRecord` first.
    float getRecord(const std::string& name) const;
    // Offers a finishing time. Returns true when it is a new record (equal to or below the stored
    // one, or the first for the level) and it was written to the file. A time that is not a
    // finite float is refused with an error. A file that could not be read or parsed (or, reached
    // through a link, holds more than records) is first moved aside (see
    // `AtomicFile::moveAside`), so what it holds is never overwritten; a folder, pipe or device
    // at the path is never replaced. In an installed game a new record that cannot be written
    // (the player's home cannot be written) is kept in `mUnsaved` and counts as stored: true.
    bool submit(const std::string& name, float time);
    // Empties the table and fills it with the numeric members of the file; values that are not
    // finite floats are skipped with an error. Better times of `mUnsaved` take their place.
    void load();
    // As `load`, but says nothing about a missing or unreadable file or its invalid times: for
    // the title's list, which reads the file once for all its levels while the level loads and
    // the finishes report what they find.
    void loadSilently();

    // The path of the records file in the current layout.
    static std::string path();

    // Level file name -> best time in seconds, ordered byte-wise by name.
    std::map<std::string, float> mRecords;
    // Records an installed game could not write, kept until it quits (or until a later write
    // takes them into the file).
    std::map<std::string, float> mUnsaved;

    // Called after the new content is completely written to the temporary file and before it
    // replaces the records file. Returning false stops the commit there, as a crash or a failed
    // write would (tests use it); the old file stays as it was.
    std::function<bool(const std::string& tempPath)> mBeforeCommit;

  private:
    Record() = default;
    bool write(const std::string& path);
    // `load`, reporting the file's problems on the console when `report`.
    void read(bool report);
    void readFile(const std::string& path, bool report);

    // The last load found a file it could not read as records (it could not be read or parsed,
    // or, reached through a link, holds more than records): a rewrite keeps it aside first.
    bool mUnreadable = false;
    // The last load found a folder, a pipe or a device at the records path: it is never
    // replaced.
    bool mNotAFile = false;
};
