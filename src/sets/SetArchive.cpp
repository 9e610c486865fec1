/*
 * Turns an archive into a set's folder and back through libarchive. Unpacking reads the archive as
 * a stream: an entry must pass the checks on count, kind and path before a folder or file is made
 * for it, and its data is counted before it is written. Packing lists the folder before it opens a
 * writer, writes to a ".part" file and renames that at the end. Both give up at the first problem
 * and leave its reason in `problem`.
 */
#include "sets/SetArchive.h"

#include "base/PrintableText.h"
#include "config/SetPaths.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Frees the reader on each return from `unpack`; archive_read_free also closes an archive that is
// still open.
struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
// Frees the writer when `pack` returns. That is too late to report a failed write, so `pack`
// closes the archive itself and looks at the result before the rename.
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The size of a regular file; 0 when it cannot be asked (reading it then says why).
std::uint64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

std::string archiveError(archive* a) {
    // libarchive gives null when it has recorded no error, and a std::string may not be built from
    // null.
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

// What kind of entry `entry` is, when it is one a set may not hold; empty for a file or folder.
std::string refusedKind(archive_entry* entry) {
    // A hard link entry can carry the type of a regular file, so it is told by its link target
    // before the type is looked at.
    if (archive_entry_hardlink(entry) != nullptr) {
        return "a hard link";
    }
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return {};
    case AE_IFLNK:
        return "a symbolic link";
    case AE_IFIFO:
        return "a fifo";
    case AE_IFCHR:
    case AE_IFBLK:
        return "a device";
    case AE_IFSOCK:
        return "a socket";
    default:
        return "not a file or folder";
    }
}

// Makes the folders of `relative` below `root`, each a real folder (never a link).
bool makeFolders(const std::string& root, const std::string& relative, std::string& problem) {
    // For `relative` "set/models" this makes root/set, then root/set/models. `root` must exist
    // already, since mkdir makes one level at a time.
    std::string path = root;
    std::size_t begin = 0;
    while (begin < relative.size()) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string::npos) {
            end = relative.size();
        }
        path += "/" + relative.substr(begin, end - begin);
        // A folder that is already there is no failure: many entries share their parent folders.
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            problem = std::strerror(errno);
            return false;
        }
        struct stat status;
        // EEXIST does not say what is there. lstat looks at the name itself and not at a link's
        // target, so a link to a folder is refused here just as a file is.
        if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            problem = "a file of that name is in the way";
            return false;
        }
        begin = end + 1;
    }
    return true;
}

bool isTarGz(const std::string& name) {
    auto endsWith = [&](const std::string& end) {
        // The name must be longer than the ending, so ".tgz" alone is refused. Case counts:
        // "x.TGZ" does not match.
        return name.size() > end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".tar.gz") || endsWith(".tgz");
}

bool isZip(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
}

} // namespace

bool SetArchive::unpack(const std::string& archivePath, const std::string& into, std::string& top,
                        std::string& problem, const Limits& limits) {
    // An empty `top` means that no entry has been accepted yet; the loop and the last check rely
    // on it.
    top.clear();
    std::unique_ptr<archive, ReadCloser> reader(archive_read_new());
    archive* a = reader.get();
    // Only zip and tar, the latter plain or gzipped, are enabled; any other format ends in an
    // error from libarchive.
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_gzip(a);
    if (archive_read_open_filename(a, archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        problem = archivePath + ": cannot be read: " + archiveError(a);
        return false;
    }
    std::uint32_t entries = 0;
    std::uint64_t bytes = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // After a warning the entry can still be used, so only worse results stop the unpacking.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            problem = archivePath + ": damaged or truncated: " + archiveError(a);
            return false;
        }
        const char* rawName = archive_entry_pathname(entry);
        // `name` stays raw for the checks and the path on disk; `shown` is its spelt form, for
        // messages only.
        std::string name = rawName != nullptr ? rawName : "";
        const std::string shown =
            name.empty() ? "(an entry without a name)" : PrintableText::spelt(name);
        // Folders count as well. With a limit of 10000 the 10000th entry passes and the next is
        // refused before anything is made for it.
        if (++entries > limits.files) {
            problem = archivePath + ": more than " + std::to_string(limits.files) + " entries";
            return false;
        }
        const std::string kind = refusedKind(entry);
        if (!kind.empty()) {
            problem = shown + ": " + kind + ", which a set may not hold";
            return false;
        }
        if (!name.empty() && name[0] == '/') {
            problem = shown + ": an absolute path";
            return false;
        }
        // One leading "./" goes, then the slashes that end a folder's name: "./set/models/"
        // becomes "set/models". Comparing from position 0 does not throw, even on an empty name.
        if (name.compare(0, 2, "./") == 0) {
            name.erase(0, 2);
        }
        while (!name.empty() && name.back() == '/') {
            name.pop_back();
        }
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        if (!SetPaths::isPlainName(name)) {
            // This only picks the wording, as the entry is refused in any case. "..", "../a",
            // "a/../b" and "a/.." count as climbing; "a..b" does not.
            const bool climbs = name == ".." || name.compare(0, 3, "../") == 0 ||
                                name.find("/../") != std::string::npos ||
                                (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0);
            const bool control = std::any_of(name.begin(), name.end(), PrintableText::isControl);
            problem = shown + (climbs    ? ": a \"..\" part in its path"
                               : control ? ": a control character in its name"
                                         : ": not a plain path");
            return false;
        }
        // For "set/levels.json" `first` is "set"; without a slash, substr takes the whole name.
        // The first entry fixes `top`, and the later ones must agree with it.
        const std::size_t slash = name.find('/');
        const std::string first = name.substr(0, slash);
        if (top.empty()) {
            top = first;
        } else if (first != top) {
            problem = shown + ": outside the archive's one top folder " + top;
            return false;
        }
        // Without this a lone "readme.txt" would pass as the top folder, since it has just been
        // taken as `top`.
        if (slash == std::string::npos && !folder) {
            problem = shown + ": a file beside the set's folder, not in it";
            return false;
        }
        std::string reason;
        if (folder) {
            if (!makeFolders(into, name, reason)) {
                problem = shown + ": cannot be unpacked: " + reason;
                return false;
            }
            continue;
        }
        // An archive need not list its folders, or may list them after their files, so the parents
        // are made here. A slash is certain to be found: a file without one was refused above.
        const std::string parent = name.substr(0, name.find_last_of('/'));
        if (!makeFolders(into, parent, reason)) {
            problem = shown + ": cannot be unpacked: " + reason;
            return false;
        }
        const std::string target = into + "/" + name;
        // O_EXCL fails on a name that exists, so a second entry cannot overwrite the first and a
        // link is not written through. The mode is fixed, not taken from the entry.
        const int file =
            open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0) {
            problem = shown + (errno == EEXIST
                                   ? ": appears twice in the archive"
                                   : ": cannot be unpacked: " + std::string(std::strerror(errno)));
            return false;
        }
        // An error in the loop clears this and breaks instead of returning, so that the file is
        // still closed below.
        bool written = true;
        for (;;) {
            const la_ssize_t read = archive_read_data(a, buffer.data(), buffer.size());
            if (read == 0) {
                break;
            }
            if (read < 0) {
                problem = shown + ": damaged or truncated: " + archiveError(a);
                written = false;
                break;
            }
            // Counted over all entries and before the write, so the block that would cross the
            // limit never reaches the disk.
            bytes += static_cast<std::uint64_t>(read);
            if (bytes > limits.bytes) {
                problem = shown + ": unpacks past the limit of " +
                          std::to_string(limits.bytes >> 20) + " MiB for a set";
                written = false;
                break;
            }
            if (::write(file, buffer.data(), static_cast<std::size_t>(read)) != read) {
                problem = shown + ": cannot be unpacked: " + std::strerror(errno);
                written = false;
                break;
            }
        }
        // close stands first in the condition so that it runs after an error too; its own failure
        // is reported only when there is no earlier reason to keep.
        if (close(file) != 0 && written) {
            problem = shown + ": cannot be unpacked: " + std::strerror(errno);
            written = false;
        }
        if (!written) {
            return false;
        }
    }
    if (top.empty()) {
        problem = archivePath + ": holds no set";
        return false;
    }
    return true;
}

bool SetArchive::pack(const std::string& folder, const std::string& archivePath,
                      std::string& problem) {
    const bool zip = isZip(archivePath);
    if (!zip && !isTarGz(archivePath)) {
        problem = archivePath + ": not a .zip, .tar.gz or .tgz name";
        return false;
    }
    std::error_code error;
    // Resolves links, "." and a trailing slash, so that filename() below gives the real folder's
    // name; for "sets/x/" it would be empty.
    const fs::path root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root, error)) {
        problem = folder + ": not a folder";
        return false;
    }
    const std::string top = root.filename().string();
    if (!SetPaths::isSetName(top)) {
        problem = folder + ": not a set's folder name (letters, digits, '-', '_' and '.')";
        return false;
    }
    // The archive need not exist yet, which canonical would refuse; weakly_canonical resolves as
    // much of the path as exists.
    const fs::path target = fs::weakly_canonical(fs::absolute(archivePath), error);
    if (SetPaths::staysInside((root / "").string(), target.string())) {
        problem = archivePath + ": inside the folder it would pack";
        return false;
    }
    // Sorted, so the same folder always makes the same archive.
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        paths.push_back(it->path());
    }
    // A failed step ends the loop just as the end of the folder does. Without this test a part of
    // the folder would be packed as if it were the whole.
    if (error) {
        problem = folder + ": cannot be read: " + error.message();
        return false;
    }
    // Paths compare part by part, so a folder comes before what it holds.
    std::sort(paths.begin(), paths.end());
    // The one more is the top folder's own entry, which `unpack` counts too: 9999 paths make 10000
    // entries, the most it takes by default.
    if (paths.size() + 1 > kMaxFiles) {
        problem = folder + ": more than " + std::to_string(kMaxFiles) + " files";
        return false;
    }

    const std::string partial = archivePath + ".part";
    std::unique_ptr<archive, WriteCloser> writer(archive_write_new());
    archive* a = writer.get();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    if (archive_write_open_filename(a, partial.c_str()) != ARCHIVE_OK) {
        problem = archivePath + ": cannot be written: " + archiveError(a);
        return false;
    }
    // `text` is built before the call, libarchive's message included, so closing cannot replace
    // it. Returns false, for the caller to pass on.
    auto fail = [&](const std::string& text) {
        problem = text;
        archive_write_close(a);
        fs::remove(partial, error);
        return false;
    };
    // Writes one entry, the header and then the data. Only name, kind, size and fixed permissions
    // are set; owner and times are not copied from the disk.
    auto addEntry = [&](const std::string& name, const fs::path& path, bool isFolder) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), isFolder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), isFolder ? 0755 : 0644);
        std::string content;
        if (!isFolder) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                return false;
            }
            // The whole file is read first, so the size in the header is that of the data written
            // after it, even if the file changed since it was counted.
            content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
        }
        if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
            return false;
        }
        return isFolder || archive_write_data(a, content.data(), content.size()) ==
                               static_cast<la_ssize_t>(content.size());
    };
    if (!addEntry(top + "/", root, true)) {
        return fail(archivePath + ": cannot be written: " + archiveError(a));
    }
    std::uint64_t bytes = 0;
    for (const fs::path& path : paths) {
        // With the root "/sets/x", the path "/sets/x/models/a.obj" becomes "x/models/a.obj".
        const std::string name = top + "/" + path.lexically_relative(root).generic_string();
        // Asks about the name itself. A status that follows links would show a link as its target,
        // and the link test below would not see it.
        const fs::file_status status = fs::symlink_status(path, error);
        const bool isFolder = fs::is_directory(status);
        if (fs::is_symlink(status)) {
            return fail(name + ": a symbolic link, which a set may not hold");
        }
        if (!isFolder && !fs::is_regular_file(status)) {
            return fail(name + ": not a file or folder, which a set may not hold");
        }
        if (!isFolder) {
            bytes += sizeOf(path);
            if (bytes > kMaxBytes) {
                return fail(folder + ": more than " + std::to_string(kMaxBytes >> 20) +
                            " MiB of files");
            }
        }
        if (!addEntry(isFolder ? name + "/" : name, path, isFolder)) {
            return fail(name + ": cannot be packed: " + archiveError(a));
        }
    }
    // Closing writes out what is still buffered and the archive's end, so a full disk may show
    // only here. It has to succeed before the rename.
    if (archive_write_close(a) != ARCHIVE_OK) {
        return fail(archivePath + ": cannot be written: " + archiveError(a));
    }
    // Puts the finished archive in place in one step; an older one of that name stays whole until
    // then.
    fs::rename(partial, archivePath, error);
    if (error) {
        fs::remove(partial, error);
        problem = archivePath + ": cannot be written: " + error.message();
        return false;
    }
    return true;
}
