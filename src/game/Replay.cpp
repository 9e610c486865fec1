/*
 * Keeps a recorded play, its level, settings and the inputs of each step, and turns it into
 * checksummed bytes and back. `addStep` folds equal steps into runs, `encode` writes them through
 * `Writer`, and `decode` reads them through `Reader`, first checking the frame (magic, version,
 * length, checksum) and then the content. A `Cursor` unrolls the runs again, one step per call.
 * The writing and reading sides must list the same fields in the same order; a change to one needs
 * the other and a new `kVersion`, or older files would be misread.
 */
#include "game/Replay.h"

#include "base/AtomicFile.h"
#include "base/ContentHash.h"
#include "base/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace {

// The file begins with these bytes, then the format version, the length of the body, the body
// and the checksum of everything before it. Numbers are little-endian.
constexpr char kMagic[8] = {'P', 'B', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 4 + 4;
constexpr std::size_t kChecksumSize = 8;
constexpr std::uintmax_t kMaxFileSize = 64u << 20;
// Bounds that no recording comes near; larger counts can only come from damage.
constexpr std::uint32_t kMaxEventsPerStep = 64;
constexpr std::size_t kMaxLevelName = 4096;

class Writer {
  public:
    void u8(std::uint8_t value) { mBytes.push_back(static_cast<char>(value)); }
    // The lowest byte goes first whatever the machine's own order: 0x0102 in 16 bits is written as
    // 02 01.
    template <typename T> void number(T value) {
        static_assert(std::is_unsigned<T>::value, "raw bits only");
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            u8(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void f32(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        number(bits);
    }
    void vec3(const glm::vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    // Unsigned LEB128: counts are mostly small.
    void varint(std::uint32_t value) {
        // Seven bits per byte, lowest first, the top bit meaning that more follow: 300 leaves 0x2C
        // with that bit set, 0xAC, then 300 >> 7 = 2, so AC 02.
        while (value >= 0x80) {
            u8(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        u8(static_cast<std::uint8_t>(value));
    }
    void text(const std::string& value) {
        varint(static_cast<std::uint32_t>(value.size()));
        mBytes += value;
    }
    std::string& bytes() { return mBytes; }

  private:
    std::string mBytes;
};

// Reads what Writer wrote; any read past the end makes `ok` false for good and yields zeros.
class Reader {
  public:
    Reader(const char* data, std::size_t size) : mData(data), mSize(size) {}

    std::uint8_t u8() {
        // The position never passes the size, which the subtraction in `text` relies on. Since the
        // failure is kept, callers may read several fields and ask `ok` once.
        if (mPos >= mSize) {
            mOk = false;
            return 0;
        }
        return static_cast<std::uint8_t>(mData[mPos++]);
    }
    template <typename T> T number() {
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value |= static_cast<T>(static_cast<T>(u8()) << (8 * i));
        }
        return value;
    }
    float f32() {
        const std::uint32_t bits = number<std::uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    glm::vec3 vec3() {
        const float x = f32();
        const float y = f32();
        return {x, y, f32()};
    }
    std::uint32_t varint() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t byte = u8();
            // The fifth byte starts at bit 28 and has room for 4 bits; anything above 0x0f would
            // exceed 32 bits or announce a sixth byte.
            if (shift == 28 && byte > 0x0f) {
                mOk = false; // more than 32 bits
                return 0;
            }
            value |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        mOk = false;
        return 0;
    }
    std::string text(std::size_t limit) {
        const std::uint32_t size = varint();
        // Compared with what remains, so a huge length cannot overflow a sum, and tested before
        // the string is allocated.
        if (size > limit || size > mSize - mPos) {
            mOk = false;
            return {};
        }
        std::string value(mData + mPos, size);
        mPos += size;
        return value;
    }
    bool ok() const { return mOk; }
    bool atEnd() const { return mPos == mSize; }

  private:
    const char* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
    bool mOk = true;
};

void writeSettings(Writer& out, const SimulationSettings& settings) {
    const PlayerSettings& p = settings.player;
    out.vec3(p.spawn);
    out.vec3(p.jumpImpulse);
    out.vec3(p.jumpForce);
    for (const float value :
         {p.jumpCooldown, p.impulseCooldown, p.acceleration, p.mass, p.restitution, p.dampingLinear,
          p.dampingAngular, p.friction, p.frictionRolling, settings.updatesPerSecond}) {
        out.f32(value);
    }
    out.number(static_cast<std::uint32_t>(settings.physicsSubsteps));
    out.u8(settings.convexReduce ? 1 : 0);
}

void readSettings(Reader& in, SimulationSettings& settings) {
    PlayerSettings& p = settings.player;
    p.spawn = in.vec3();
    p.jumpImpulse = in.vec3();
    p.jumpForce = in.vec3();
    for (float* value : {&p.jumpCooldown, &p.impulseCooldown, &p.acceleration, &p.mass,
                         &p.restitution, &p.dampingLinear, &p.dampingAngular, &p.friction,
                         &p.frictionRolling, &settings.updatesPerSecond}) {
        *value = in.f32();
    }
    settings.physicsSubsteps = static_cast<int>(in.number<std::uint32_t>());
    settings.convexReduce = in.u8() != 0;
}

std::uint64_t checksum(const char* data, std::size_t size) {
    ContentHash hash;
    hash.add(data, size);
    return hash.value();
}

} // namespace

void Replay::addStep(const std::vector<InputEvent>& events) {
    // Idle or steady play shrinks to one entry: three equal steps and a different one give counts
    // 3 and 1. A full counter starts a new run instead of wrapping to 0.
    if (!mRuns.empty() && mRuns.back().events == events && mRuns.back().count < UINT32_MAX) {
        ++mRuns.back().count;
    } else {
        mRuns.push_back({1, events});
    }
}

std::uint32_t Replay::stepCount() const {
    std::uint64_t steps = 0;
    for (const Run& run : mRuns) {
        steps += run.count;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(steps, UINT32_MAX));
}

std::string Replay::encode() const {
    Writer body;
    body.text(mLevel);
    body.number(mLevelHash);
    writeSettings(body, mSettings);
    body.u8(mFinished ? 1 : 0);
    body.f32(mFinishTime);
    body.number(stepCount());
    body.number(static_cast<std::uint32_t>(mRuns.size()));
    for (const Run& run : mRuns) {
        body.varint(run.count);
        body.varint(static_cast<std::uint32_t>(run.events.size()));
        for (const InputEvent& event : run.events) {
            // The kind decides what follows: 9 bytes in all for a move, 5 for a heading, 1 for the
            // others, with no length stored. A new kind with values needs a branch here and in
            // `decode`.
            body.u8(static_cast<std::uint8_t>(event.kind));
            if (event.kind == InputEvent::Kind::Yaw) {
                body.f32(event.a);
            } else if (event.kind == InputEvent::Kind::Move) {
                body.f32(event.a);
                body.f32(event.b);
            }
        }
    }

    Writer file;
    for (const char c : kMagic) {
        file.u8(static_cast<std::uint8_t>(c));
    }
    file.number(kVersion);
    file.number(static_cast<std::uint32_t>(body.bytes().size()));
    file.bytes() += body.bytes();
    // The argument is computed before anything is appended, so the sum covers the header and body
    // but not itself.
    file.number(checksum(file.bytes().data(), file.bytes().size()));
    return file.bytes();
}

namespace {

Replay::ReadResult failed(Replay::Status status, std::string reason = std::string()) {
    Replay::ReadResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

Replay::ReadResult damaged(std::string reason) {
    return failed(Replay::Status::Damaged, std::move(reason));
}

bool finite(float value) {
    return std::isfinite(value);
}

} // namespace

std::uint32_t Replay::maxSteps(const SimulationSettings& settings) {
    const double steps = std::floor(double(kMaxSeconds) * double(settings.updatesPerSecond));
    // A rate that is not a number or not positive gives 0, and the cap comes before the
    // conversion, which is undefined for a double too large for the type. An hour at 60 updates
    // per second allows 216000 steps.
    return steps > 0.0 ? static_cast<std::uint32_t>(std::min(steps, double(UINT32_MAX))) : 0u;
}

// Accepts relative paths without a `..` part: "a/b" and "a..b" pass, "/a" and "a/../b" do not.
bool Replay::isLevelName(const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is
        // signed and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    std::size_t part = 0;
    // The end of the name closes the last part, and the step past it ends the loop: for "a/b" the
    // parts start at 0 and 2, then 4 exceeds the size 3.
    while (part <= name.size()) {
        const std::size_t end = std::min(name.find('/', part), name.size());
        if (name.compare(part, end - part, "..") == 0 && end - part == 2) {
            return false;
        }
        part = end + 1;
    }
    return true;
}

Replay::ReadResult Replay::decode(const std::string& bytes) {
    // Each stage needs the one before it, and the replay itself is assigned only at the end, so a
    // failed read leaves it unchanged.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        // A file cut inside the first bytes of a replay still begins like one.
        const std::size_t shown = std::min(bytes.size(), sizeof kMagic);
        // "PBR" alone counts as truncated, while an empty file or eight other bytes are no replay.
        return failed(!bytes.empty() && std::memcmp(bytes.data(), kMagic, shown) == 0
                          ? Status::Truncated
                          : Status::NotAReplay);
    }
    Reader header(bytes.data() + sizeof kMagic, bytes.size() - sizeof kMagic);
    ReadResult result;
    result.version = header.number<std::uint32_t>();
    const std::uint32_t bodySize = header.number<std::uint32_t>();
    if (!header.ok()) {
        result.status = Status::Truncated;
        return result;
    }
    // Tested before length and checksum, as another version may lay out the rest differently.
    if (result.version != kVersion) {
        result.status = Status::WrongVersion;
        return result;
    }
    // A body of 100 bytes makes 16 + 100 + 8 = 124; fewer is a cut file, more is damage.
    const std::size_t total = kHeaderSize + std::size_t(bodySize) + kChecksumSize;
    if (bytes.size() < total) {
        return failed(Status::Truncated);
    }
    if (bytes.size() > total) {
        return damaged("more bytes than it declares");
    }
    Reader tail(bytes.data() + kHeaderSize + bodySize, kChecksumSize);
    if (tail.number<std::uint64_t>() != checksum(bytes.data(), kHeaderSize + bodySize)) {
        return damaged("its checksum does not match its content");
    }

    // From here on the file is as some program wrote it; what it says is checked as well.
    Replay replay;
    Reader in(bytes.data() + kHeaderSize, bodySize);
    replay.mLevel = in.text(kMaxLevelName);
    replay.mLevelHash = in.number<std::uint64_t>();
    readSettings(in, replay.mSettings);
    const std::uint8_t finished = in.u8();
    replay.mFinished = finished != 0;
    replay.mFinishTime = in.f32();
    const std::uint32_t steps = in.number<std::uint32_t>();
    const std::uint32_t runs = in.number<std::uint32_t>();
    if (!in.ok()) {
        return damaged("its content is inconsistent");
    }
    if (!isLevelName(replay.mLevel)) {
        return damaged("its level name is not a file in the levels folder");
    }
    std::string problem;
    // Comes before `maxSteps`, which computes the step limit from the update rate in these
    // settings.
    if (!replay.mSettings.check(problem)) {
        return damaged("its setting " + problem);
    }
    if (finished > 1 || !finite(replay.mFinishTime) ||
        std::fabs(replay.mFinishTime) > kMaxSeconds) {
        return damaged("its finish time is not a time of play");
    }
    const std::uint32_t stepLimit = maxSteps(replay.mSettings);
    if (steps > stepLimit) {
        return damaged(std::to_string(steps) + " steps, more than the " +
                       std::to_string(stepLimit) + " of an hour of play");
    }
    std::uint64_t counted = 0;
    std::uint64_t restarts = 0;
    // The declared number of runs reserves no memory; if it is too large, the reader runs out of
    // bytes and the decoding fails.
    for (std::uint32_t r = 0; r < runs && in.ok(); ++r) {
        Run run;
        run.count = in.varint();
        const std::uint32_t events = in.varint();
        if (run.count == 0 || events > kMaxEventsPerStep) {
            return damaged("its content is inconsistent");
        }
        bool restart = false;
        for (std::uint32_t e = 0; e < events && in.ok(); ++e) {
            const std::uint8_t kind = in.u8();
            if (kind >= InputEvent::kKinds) {
                return damaged("its content is inconsistent");
            }
            InputEvent event;
            event.kind = static_cast<InputEvent::Kind>(kind);
            if (event.kind == InputEvent::Kind::Yaw) {
                event.a = in.f32();
            } else if (event.kind == InputEvent::Kind::Move) {
                event.a = in.f32();
                event.b = in.f32();
            } else if (event.kind == InputEvent::Kind::Restart) {
                if (restart) {
                    return damaged("a step restarts the level twice");
                }
                restart = true;
            }
            // `Player::move` can scale down huge inputs but not infinite ones, which would reach
            // the body as no number.
            if (!finite(event.a) || !finite(event.b)) {
                return damaged("an input is not a finite number");
            }
            run.events.push_back(event);
        }
        counted += run.count;
        // The run repeats its events in each step, so one restart in a run of 50 steps counts 50
        // times.
        restarts += restart ? run.count : 0;
        // Checked as the runs come: a file may declare few steps and hold many.
        if (counted > steps) {
            break;
        }
        if (restarts > kMaxRestarts) {
            return damaged("more than " + std::to_string(kMaxRestarts) + " restarts");
        }
        replay.mRuns.push_back(std::move(run));
    }
    // Catches a read past the end, bytes left over after the last run, and runs whose sum is not
    // the declared count, such as 3 + 6 for 10.
    if (!in.ok() || !in.atEnd() || counted != steps) {
        return damaged("its content is inconsistent");
    }
    *this = std::move(replay);
    return result;
}

Replay::ReadResult Replay::read(const std::string& path) {
    std::string content;
    switch (RegularFile::read(path, content, nullptr, kMaxFileSize)) {
    case RegularFile::Status::Ok:
        return decode(content);
    case RegularFile::Status::TooLarge:
        return damaged("larger than any recording");
    default:
        return failed(Status::CannotOpen);
    }
}

std::string Replay::ReadResult::describe() const {
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::CannotOpen:
        return "cannot be opened";
    case Status::NotAReplay:
        return "not a replay file";
    case Status::WrongVersion:
        return "replay format version " + std::to_string(version) + ", this game reads version " +
               std::to_string(kVersion);
    case Status::Truncated:
        return "truncated";
    case Status::Damaged:
        return reason.empty() ? "damaged" : "damaged (" + reason + ")";
    }
    return "unreadable";
}

bool Replay::write(const std::string& path) const {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A bare file name has no folder to make. A failure to make one is not reported here; the
    // write that follows decides the result.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    return AtomicFile::write(path, encode()) == AtomicFile::Result::Ok;
}

// `mInRun` counts the steps already handed out of the present run: with runs of 2 and 1 steps, the
// first two calls give run 0, the third run 1, the fourth null. Later calls return null too and
// leave `mPosition` alone. The pointer leads into the replay, so it holds only while its runs are
// unchanged.
const std::vector<InputEvent>* Replay::Cursor::next() {
    while (mRun < mReplay->mRuns.size() && mInRun >= mReplay->mRuns[mRun].count) {
        ++mRun;
        mInRun = 0;
    }
    if (mRun >= mReplay->mRuns.size()) {
        return nullptr;
    }
    ++mInRun;
    ++mPosition;
    return &mReplay->mRuns[mRun].events;
}
