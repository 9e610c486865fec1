#pragma once

#include <functional>
#include <string>

// Whole-file replacement that a crash, a kill or a full disk can never leave half done: the new
// content goes to a temporary file beside the file it replaces, is flushed to disk and only then
// renamed over it, so the file always holds either its old or its new complete content. Symbolic
// links are written through: the link stays, and the file it names is replaced.
class AtomicFile {
  public:
    enum class Result { Ok, CannotOpen, WriteFailed };

    // Called with the temporary file's path once the new content is complete on disk and before
    // it replaces the file. Returning false stops there, as a crash would (tests use it).
    using CommitHook = std::function<bool(const std::string& tempPath)>;

    // Replaces the file at `path` (through links) with `content`. `CannotOpen` when the temporary
    // file cannot be created, `WriteFailed` when writing, flushing or the rename fails; the old
    // file is unchanged in both cases and no temporary file is left behind.
    static Result write(const std::string& path, const std::string& content,
                        const CommitHook& beforeCommit = nullptr);

    // The file `path` finally names after following its symbolic links (relative links are taken
    // from the link's folder); `path` itself when it is no link. Empty when the links loop (more
    // than 40 of them) or one cannot be read.
    static std::string resolve(const std::string& path);

    // Moves the file at `path` (through links) out of the way, to `path` + ".bad", or
    // ".bad.2", ".bad.3" … when that name is taken, so an earlier one is never overwritten.
    // Returns the new name, or the empty string when nothing could be moved.
    static std::string moveAside(const std::string& path);
};
