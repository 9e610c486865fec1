#pragma once

#include <functional>
#include <string>

// Whole-file replacement that a crash, a kill or a full disk can never leave half done: the new
// content goes to a temporary file beside the file it replaces, is flushed to disk and only then
// renamed over it, so the file always holds either its old or its new complete content. The
// temporary file gets a fresh name each time and is created only where no file or link of that
// name exists, so a link planted beside the file can never redirect the write. A symbolic link at
// the file's own name is written through unless asked otherwise: the link stays, and the file it
// names is replaced.
class AtomicFile {
  public:
    enum class Result { Ok, CannotOpen, WriteFailed };
    // What a symbolic link at the path to be written means: the file it names is the one to
    // replace (a link the player made), or the link itself is replaced by the new file (a file
    // of the game's own, such as a backup).
    enum class Links { Follow, Replace };
    // Where the folder refuses the temporary file (no write permission there) but the file itself
    // may be written: fail, or rewrite the file in place, flushed. In place, a crash during the
    // write can leave the file incomplete; it is the last resort for files that must be kept.
    enum class Fallback { None, RewriteInPlace };

    // Called with the temporary file's path once the new content is complete on disk and before
    // it replaces the file. Returning false stops there, as a crash would (tests use it). Not
    // called for a rewrite in place.
    using CommitHook = std::function<bool(const std::string& tempPath)>;

    // Replaces the file at `path` with `content`. `CannotOpen` when the temporary file cannot be
    // created (nor the file be rewritten in place, with that fallback), `WriteFailed` when
    // writing, flushing or the rename fails; the old file is unchanged in both cases and no
    // temporary file is left behind.
    static Result write(const std::string& path, const std::string& content,
                        const CommitHook& beforeCommit = nullptr, Links links = Links::Follow,
                        Fallback fallback = Fallback::None);

    // The file `path` finally names after following its symbolic links (relative links are taken
    // from the link's folder); `path` itself when it is no link. Empty when the links loop (more
    // than 40 of them) or one cannot be read.
    static std::string resolve(const std::string& path);

    // Moves the file at `path` (through links) out of the way, to `path` + ".bad", or
    // ".bad.2", ".bad.3" … when that name is taken, so an earlier one is never overwritten.
    // Returns the new name, or the empty string when nothing could be moved.
    static std::string moveAside(const std::string& path);

    // Tests: a folder for which this answers true refuses new files as one without write
    // permission does, which a test run by the superuser (whom permissions do not stop) cannot
    // arrange otherwise. Empty in the game.
    static inline std::function<bool(const std::string& folder)> mRefusesNewFiles;
};
