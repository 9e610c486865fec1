#pragma once

#include <cstdint>
#include <string>

// The archive form of a level set: a .zip or .tar.gz holding one top folder, the set. Unpacking
// trusts nothing in the archive: it refuses an entry with an absolute path or a ".." part, a
// link (symbolic or hard), a device, a fifo or a socket, more than `kMaxFiles` entries or more
// than `kMaxBytes` unpacked (counted as the data comes, not as the archive declares it), and a
// damaged or truncated archive; files are created only below the folder it unpacks into, never
// through an existing link. Main thread only.
class SetArchive {
  public:
    static constexpr std::uint32_t kMaxFiles = 10000;
    static constexpr std::uint64_t kMaxBytes = 512ull << 20;
    // The limits of one unpacking; the game's are the ones above.
    struct Limits {
        std::uint32_t files;
        std::uint64_t bytes;
    };

    // Unpacks `archive` into the existing, empty folder `into`. True with the name of the
    // archive's top folder in `top`; false with `problem` naming the entry (or the archive) and
    // what is wrong. What was unpacked before a refusal stays in `into` for the caller to
    // remove.
    static bool unpack(const std::string& archive, const std::string& into, std::string& top,
                       std::string& problem, const Limits& limits = Limits{kMaxFiles, kMaxBytes});

    // Packs the folder `folder` into `archive` (".zip", or ".tar.gz" / ".tgz") under a top folder
    // of the folder's own name. Refuses what unpacking would refuse (links, devices, fifos) and
    // an archive of another name. The archive is written beside its final name and renamed into
    // place, so a failure leaves no partial archive.
    static bool pack(const std::string& folder, const std::string& archive, std::string& problem);
};
