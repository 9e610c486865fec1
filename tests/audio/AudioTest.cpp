// The audio player over a recording device: volume arithmetic, mute, the playlist, unknown names
// and the absence of allocation where the update step calls in.

#include "audio/Audio.h"
#include "AllocationCount.h"
#include "core/Log.h"
#include "support/ConsoleCapture.h"
#include "support/RecordingAudioDevice.h"
#include "support/TempWorkdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Voice = RecordingAudioDevice::Voice;
// NaN compares false with everything, itself included, so a clamp written as two plain comparisons
// hands it through unchanged; the clamp cases below demand 0 for it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs the player over a recording device inside a temporary work directory, so a test can read
// volume, loop flag, plays and stops straight from the voices instead of listening to output.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log is one instance for the whole process; dropping its kept errors stops an earlier
        // test from influencing which messages appear in this one.
        Log::instance().mErrors.clear();
        // One byte of content is enough because the recording device needs no decodable audio. The
        // names missing.wav and missing.ogg are not written, which makes them the unreadable files
        // of the tests below.
        for (const char* file : {"roll.ogg", "jump.wav", "other.wav"}) {
            dir.write(std::string("res/sounds/") + file, "x");
        }
        for (const char* file : {"a.ogg", "b.ogg", "c.ogg"}) {
            dir.write(std::string("res/music/") + file, "x");
        }
        console.clear();
    }

    // Looks the voice up among those the device recorded. A name without a voice fails the test
    // but still returns a valid reference, to a static placeholder shared by all such calls, so
    // the test can run on without dereferencing null.
    Voice& voice(const std::string& file) {
        Voice* v = device->find(file);
        if (v == nullptr) {
            ADD_FAILURE() << "no voice for " << file;
            static Voice none;
            return none;
        }
        return *v;
    }
    // "roll" looping at 0.4 and "jump" at 0.6, songs a, b, c at 0.5, 0.8 and 1.
    void loadAll() {
        // The order matters to the tests: the device records roll, jump, a, b, c as voices 0 to 4,
        // and the songs get playlist indices 0 to 2.
        audio.addSound("roll", "roll.ogg", 0.4f, true);
        audio.addSound("jump", "jump.wav", 0.6f, false);
        audio.addMusic("a.ogg", 0.5f);
        audio.addMusic("b.ogg", 0.8f);
        audio.addMusic("c.ogg", 1.0f);
        // Drops whatever was printed up to here, so tests can compare the complete console text of
        // their own calls.
        console.clear();
    }

    TempWorkdir dir;
    ConsoleCapture console;
    // Must be declared before the player, whose initializer reads it. The test keeps its own
    // share, so the records can be inspected whatever the player releases.
    std::shared_ptr<RecordingAudioDevice> device = std::make_shared<RecordingAudioDevice>();
    Audio audio{device};
};

TEST_F(AudioTest, AnEffectHoldsItsBaseAloneUntilTheGlobalVolumeIsApplied) {
    audio.setSoundVolume(0.5f);
    audio.setMusicVolume(0.5f);
    loadAll();
    // 0.4 becomes 40 on the voice's scale of 100; had the global 0.5 been applied on adding, this
    // would be 20.
    EXPECT_FLOAT_EQ(voice("roll.ogg").volume, 40.0f);
    EXPECT_TRUE(voice("roll.ogg").loop);
    EXPECT_FLOAT_EQ(voice("jump.wav").volume, 60.0f);
    EXPECT_FALSE(voice("jump.wav").loop);
    EXPECT_FLOAT_EQ(audio.mSounds.at("jump").base, 60.0f);
    EXPECT_EQ(audio.mSounds.at("jump").file, "res/sounds/jump.wav");
    // A song takes the music volume at once, and every song loops on its own.
    EXPECT_FLOAT_EQ(voice("b.ogg").volume, 40.0f);
    EXPECT_TRUE(voice("b.ogg").loop);

    // Setting the global volume is what multiplies it in: 40 * 0.25 = 10 for roll and 60 * 0.25 =
    // 15 for jump.
    audio.setSoundVolume(0.25f);
    EXPECT_FLOAT_EQ(voice("roll.ogg").volume, 10.0f);
    EXPECT_FLOAT_EQ(voice("jump.wav").volume, 15.0f);
    EXPECT_FLOAT_EQ(voice("b.ogg").volume, 40.0f) << "the effect volume leaves the songs";
    audio.setMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(voice("a.ogg").volume, 12.5f);
    EXPECT_FLOAT_EQ(voice("c.ogg").volume, 25.0f);
    EXPECT_FLOAT_EQ(voice("jump.wav").volume, 15.0f) << "the music volume leaves the effects";

    // Unlike adding an effect, changing its base applies the global volume right away: 50 * 0.25 =
    // 12.5. It also prints nothing, as the console check below shows.
    audio.setSoundBaseVolume("roll", 0.5f);
    EXPECT_FLOAT_EQ(audio.mSounds.at("roll").base, 50.0f);
    EXPECT_FLOAT_EQ(voice("roll.ogg").volume, 12.5f);
    EXPECT_EQ(console.out(), "Sound volume: 0.25\nMusic volume: 0.25\n");
    EXPECT_EQ(console.err(), "");
}

// One input for the volume setters, the value they must store, and that value as the console
// prints it.
struct ClampCase {
    float given;
    float kept;
    const char* printed;
};

// Takes the parameter through WithParamInterface because AudioTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class AudioClampTest : public AudioTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(AudioClampTest, GlobalAndBaseVolumesAreClampedToZeroToOne) {
    const ClampCase c = GetParam();
    loadAll();
    audio.setSoundVolume(c.given);
    audio.setMusicVolume(c.given);
    // Compared exactly, since the clamped ends must be precisely 0 and 1; a NaN that got through
    // would fail here because it equals nothing.
    EXPECT_EQ(audio.mSoundVolume, c.kept);
    EXPECT_EQ(audio.mMusicVolume, c.kept);
    EXPECT_EQ(console.out(),
              std::string("Sound volume: ") + c.printed + "\nMusic volume: " + c.printed + "\n");
    EXPECT_FLOAT_EQ(voice("c.ogg").volume, 100.0f * c.kept);

    // Back to full global volume so the voice shows the clamped base alone; with 0.35 still in
    // force, the first case would give 12.25 instead of 35.
    audio.setSoundVolume(1.0f);
    audio.setSoundBaseVolume("jump", c.given);
    EXPECT_EQ(audio.mSounds.at("jump").base, 100.0f * c.kept);
    EXPECT_FLOAT_EQ(voice("jump.wav").volume, 100.0f * c.kept);
}

INSTANTIATE_TEST_SUITE_P(Volumes, AudioClampTest,
                         ::testing::Values(ClampCase{0.35f, 0.35f, "0.35"},
                                           ClampCase{1.3f, 1.0f, "1"}, ClampCase{-0.2f, 0.0f, "0"},
                                           // What a zero loudness setting makes of the marble's
                                           // speed: silence, not an invalid volume.
                                           ClampCase{kNaN, 0.0f, "0"},
                                           ClampCase{INFINITY, 1.0f, "1"}));

// The clamp belongs to the setters only: a volume listed with an entry may exceed 1, so 1.5 is
// kept as 150 and 2.0 reaches the song's voice as 200.
TEST_F(AudioTest, TheVolumePerEntryIsUsedUnchanged) {
    audio.addSound("jump", "jump.wav", 1.5f, false);
    audio.addMusic("a.ogg", 2.0f);
    EXPECT_FLOAT_EQ(audio.mSounds.at("jump").base, 150.0f);
    EXPECT_FLOAT_EQ(audio.mMusic.at(0).base, 200.0f);
    EXPECT_FLOAT_EQ(voice("a.ogg").volume, 200.0f);
}

TEST_F(AudioTest, MutingSilencesWithoutStoppingAndUnmutingRestoresEveryVolume) {
    loadAll();
    audio.setSoundVolume(0.5f);
    audio.playSound("roll");
    audio.playCurrentSong();
    console.clear();

    audio.toggleMute();
    EXPECT_TRUE(audio.mMuted);
    for (const auto& v : device->voices) {
        EXPECT_EQ(v->volume, 0.0f) << v->path;
        EXPECT_EQ(v->stops, 0) << v->path;
    }
    EXPECT_TRUE(voice("roll.ogg").playing);
    EXPECT_TRUE(voice("a.ogg").playing);

    // While muted: no effect starts, the playlist stands still, a base volume is kept for later.
    audio.playSound("jump");
    audio.nextSong();
    // Must change only the stored base: the voice stays at 0 until unmuting, which then yields 20
    // * 0.5 = 10.
    audio.setSoundBaseVolume("roll", 0.2f);
    EXPECT_EQ(voice("jump.wav").plays, 0);
    EXPECT_EQ(audio.mSounds.at("jump").plays, 0);
    EXPECT_EQ(audio.mSongIndex, 0);
    EXPECT_EQ(voice("roll.ogg").volume, 0.0f);

    audio.toggleMute();
    EXPECT_FALSE(audio.mMuted);
    EXPECT_FLOAT_EQ(voice("roll.ogg").volume, 10.0f);
    EXPECT_FLOAT_EQ(voice("jump.wav").volume, 30.0f);
    EXPECT_FLOAT_EQ(voice("a.ogg").volume, 50.0f);
    EXPECT_FLOAT_EQ(voice("b.ogg").volume, 80.0f);
    EXPECT_EQ(voice("a.ogg").plays, 1) << "the song played on; unmuting does not restart it";
    EXPECT_EQ(console.out(), "Audio muted.\nAudio unmuted.\n");
    EXPECT_EQ(console.err(), "");
}

TEST_F(AudioTest, AVolumeChangeWhileMutedUnmutesFirst) {
    loadAll();
    audio.toggleMute();
    // The unmuting comes before the new volume, which the order of the printed lines confirms.
    audio.setMusicVolume(0.5f);
    EXPECT_FALSE(audio.mMuted);
    EXPECT_FLOAT_EQ(voice("jump.wav").volume, 60.0f) << "the effects are back as well";
    EXPECT_FLOAT_EQ(voice("c.ogg").volume, 50.0f);
    EXPECT_EQ(console.out(), "Audio muted.\nAudio unmuted.\nMusic volume: 0.5\n");
}

TEST_F(AudioTest, ThePlaylistWrapsAfterItsLastSong) {
    loadAll();
    // Set directly to the last index, so that the very next step has to wrap to 0.
    audio.mSongIndex = 2;
    audio.playCurrentSong();
    audio.nextSong();
    EXPECT_EQ(audio.mSongIndex, 0);
    EXPECT_EQ(voice("c.ogg").stops, 1);
    EXPECT_FALSE(voice("c.ogg").playing);
    EXPECT_TRUE(voice("a.ogg").playing);
    audio.nextSong();
    audio.nextSong();
    EXPECT_EQ(audio.mSongIndex, 2);
    EXPECT_TRUE(voice("c.ogg").playing);
    EXPECT_FALSE(voice("b.ogg").playing);
    EXPECT_EQ(console.out(), "Song index: 0\nSong index: 1\nSong index: 2\n");
}

// A reload of the settings gives the playlist anew: the song playing goes on while it is listed.
TEST_F(AudioTest, ANewPlaylistKeepsTheSongPlayingWhileItIsListed) {
    loadAll();
    audio.playCurrentSong();
    audio.nextSong(); // b plays
    // Counting the voices opened so far reveals whether the new playlist reuses them or opens the
    // files again.
    const std::size_t opened = device->voices.size();

    audio.setPlaylist({{"c.ogg", 1.0f}, {"b.ogg", 0.2f}, {"a.ogg", 0.5f}});
    ASSERT_EQ(audio.mMusic.size(), 3u);
    EXPECT_EQ(audio.mMusic[0].file, "res/music/c.ogg");
    EXPECT_EQ(audio.mMusic[2].file, "res/music/a.ogg");
    EXPECT_EQ(audio.mSongIndex, 1) << "b stays current at its new place";
    EXPECT_EQ(device->voices.size(), opened) << "listed songs keep their voices";
    EXPECT_FLOAT_EQ(voice("b.ogg").volume, 20.0f) << "at the volume listed now";
    audio.continueCurrentSong();
    EXPECT_EQ(voice("b.ogg").plays, 1) << "not started again";
    EXPECT_EQ(voice("b.ogg").stops, 0);

    // Without b, the first song is current and starts; a song listed twice is there twice.
    audio.setPlaylist({{"a.ogg", 1.0f}, {"a.ogg", 1.0f}});
    ASSERT_EQ(audio.mMusic.size(), 2u);
    // Each entry needs a voice of its own, even for the same file, so that stopping one and
    // starting the other do not act on the same voice.
    EXPECT_NE(audio.mMusic[0].voice, audio.mMusic[1].voice);
    EXPECT_EQ(audio.mSongIndex, 0);
    for (const auto& record : device->voices) {
        if (record->path == "res/music/b.ogg" || record->path == "res/music/c.ogg") {
            // A count of one means that only the device's record still holds the voice, so the
            // player has released it.
            EXPECT_EQ(record.use_count(), 1) << record->path << " was let go";
        }
    }
    // Voice 2 is the a.ogg opened by loadAll. It is taken by index because two voices now carry
    // that path.
    const int aPlays = device->voices[2]->plays;
    audio.continueCurrentSong();
    EXPECT_EQ(device->voices[2]->plays, aPlays + 1);

    // An empty playlist leaves no current song; continuing must then do nothing and, unlike
    // nextSong, report nothing.
    audio.setPlaylist({});
    EXPECT_TRUE(audio.mMusic.empty());
    audio.continueCurrentSong();
    EXPECT_EQ(console.err(), "");
}

TEST_F(AudioTest, NewEffectsReplaceTheOldOnes) {
    loadAll();
    audio.setEffects({{"jump", "other.wav", 0.5f, false}, {"gone", "missing.wav", 1.0f, false}});
    ASSERT_EQ(audio.mSounds.size(), 1u) << "roll is no longer listed, gone cannot be read";
    EXPECT_EQ(audio.mSounds.at("jump").file, "res/sounds/other.wav");
    EXPECT_FLOAT_EQ(audio.mSounds.at("jump").base, 50.0f);
    audio.playSound("roll");
    EXPECT_EQ(console.err(), "Error: Audio: No sound loaded: roll\n");
}

TEST_F(AudioTest, AnEmptyPlaylistIsReportedOnEveryNextSong) {
    audio.nextSong();
    audio.nextSong();
    audio.playCurrentSong();
    // Three calls give two messages: nextSong reports each time, without the once-per-name rule of
    // unknown effects, while playCurrentSong stays silent.
    EXPECT_EQ(console.err(), "Error: Audio: No music loaded.\nError: Audio: No music loaded.\n");
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(audio.mSongIndex, 0);
}

TEST_F(AudioTest, AnUnknownNameIsLoggedOncePerName) {
    loadAll();
    audio.playSound("nope");
    audio.playSound("nope");
    // Playing and setting a base volume share one memory of reported names, so this adds no line
    // for nope, and gone is reported here but not by the playSound after it.
    audio.setSoundBaseVolume("nope", 0.5f);
    audio.setSoundBaseVolume("gone", 0.5f);
    audio.playSound("gone");
    EXPECT_EQ(console.err(), "Error: Audio: No sound loaded: nope\n"
                             "Error: Audio: No sound loaded: gone\n");
    audio.toggleMute();
    audio.playSound("muted");
    EXPECT_EQ(console.err().find("muted"), std::string::npos) << "while muted nothing is looked up";
}

TEST_F(AudioTest, ASecondEffectOfTheSameNameReplacesTheFirst) {
    audio.addSound("jump", "jump.wav", 1.0f, false);
    // The reference outlives the replacement below because the device keeps its record of the
    // voice.
    Voice& first = voice("jump.wav");
    audio.addSound("jump", "other.wav", 0.5f, false);
    audio.addSound("jump", "missing.wav", 1.0f, false); // unreadable: nothing changes
    audio.playSound("jump");
    EXPECT_EQ(first.plays, 0);
    EXPECT_EQ(voice("other.wav").plays, 1);
    EXPECT_EQ(audio.mSounds.size(), 1u);
    EXPECT_FLOAT_EQ(audio.mSounds.at("jump").base, 50.0f);
    EXPECT_EQ(audio.mSounds.at("jump").plays, 1);
}

TEST_F(AudioTest, UnreadableFilesAddNothingAndLogNothing) {
    audio.addSound("jump", "missing.wav", 1.0f, false);
    audio.addMusic("missing.ogg", 1.0f);
    EXPECT_TRUE(audio.mSounds.empty());
    EXPECT_TRUE(audio.mMusic.empty());
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(console.out(), "");
}

TEST_F(AudioTest, PlayingRestartsAVoiceThatIsStillPlaying) {
    loadAll();
    audio.playSound("jump");
    // The second call is not skipped although the voice still plays; both the voice and the
    // player's own counter advance.
    audio.playSound("jump");
    EXPECT_EQ(voice("jump.wav").plays, 2);
    EXPECT_EQ(audio.mSounds.at("jump").plays, 2);
}

// 0.1 has no exact binary form, so ten plain float subtractions would miss 0 slightly. The exact
// comparisons require stepped to remove that drift, while 0.35 to 0.45 shows that it does not snap
// to whole tenths.
TEST(AudioVolumeStep, TenthStepsLandOnTheEndsExactly) {
    float volume = 1.0f;
    for (int i = 0; i < 10; ++i) {
        volume = Audio::stepped(volume, -0.1f);
    }
    EXPECT_EQ(volume, 0.0f);
    for (int i = 0; i < 10; ++i) {
        volume = Audio::stepped(volume, 0.1f);
    }
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(Audio::stepped(0.35f, 0.1f), 0.45f);
    EXPECT_LT(Audio::stepped(0.0f, -0.1f), 0.0f) << "clamping is the volume setter's";
}

// What the marble and the level call in every update step allocates nothing, also when an
// effect is missing (after its one report) or the audio is muted.
TEST_F(AudioTest, TheUpdateStepCallsAllocateNothing) {
    loadAll();
    audio.playSound("nope"); // the one report
    // Read after the first report of nope, which may allocate.
    const long before = allocationCount();
    for (int i = 0; i < 100; ++i) {
        audio.setSoundBaseVolume("roll", 0.01f * float(i));
        audio.playSound("jump");
        audio.setSoundBaseVolume("nope", 0.5f);
        audio.playSound("nope");
    }
    audio.toggleMute();
    // Read after toggleMute, so the first difference covers the hundred rounds and the muting
    // itself, and the second only the calls made while muted.
    const long muteAllocations = allocationCount();
    audio.playSound("jump");
    audio.setSoundBaseVolume("roll", 0.3f);
    // All counts are read before the first expectation, so allocations made by the test framework
    // cannot enter them.
    const long after = allocationCount();
    EXPECT_EQ(muteAllocations - before, 0);
    EXPECT_EQ(after - muteAllocations, 0);
}

} // namespace
