// The render tool's command line: results, and clear failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Runs the render tool through the shell and judges it from outside, by its exit status, its
// printed text and the files it leaves. RunTool hands back a Run with both output streams merged.
// The tests that need files share the path from ScratchDir and remove the directory when they
// finish. The failure test first makes one good and one unreadable input, then checks the
// directory after each bad command, so a leftover shows up at the command that made it.
struct Run
{
    // The status as pclose returns it, so on Linux a tool exit of 1 reads as 256; compare it with
    // zero. It stays -1 if popen fails.
    int exitCode;
    std::string output;
};

// The arguments go to the shell as they are, so callers put single quotes around paths and around
// values with spaces.
Run RunTool(const std::string& args)
{
    const std::string cmd = std::string("'") + BR_RENDER_TOOL + "' " + args + " 2>&1";
    Run r { -1, {} };
    if (FILE* f = popen(cmd.c_str(), "r"))
    {
        char buf[512];
        // Reads to the end before pclose, so the tool can't block on a full pipe. Lines longer
        // than 511 characters arrive in pieces and are joined here.
        while (fgets(buf, sizeof buf, f) != nullptr)
            r.output += buf;
        r.exitCode = pclose(f);
    }
    return r;
}

// The process id keeps test programs running at the same time apart. An existing directory is
// reused with its contents.
fs::path ScratchDir()
{
    auto dir = fs::temp_directory_path() / ("brrender-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Looks for extra entries at the top level, subdirectories included. A name in keep that is
// missing from the directory is not reported, so an empty directory passes.
bool NoFilesBut(const fs::path& dir, std::initializer_list<std::string> keep)
{
    for (const auto& e : fs::directory_iterator(dir))
    {
        bool ok = false;
        for (const auto& k : keep)
            ok = ok || e.path().filename() == k;
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

TEST(RenderTool, RendersAGeneratedSignalNextToTheInput)
{
    const auto dir = ScratchDir();
    const auto in = (dir / "in.wav").string(), out = (dir / "in-reverb.wav").string();
    auto made = RunTool("--make-signal clicks --seconds 1 --out '" + in + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto r = RunTool("--plugin '" BR_VST3_BUNDLE "' --in '" + in + "' --out '" + out +
                     "' --block 300 --text 'Late Alg=Plate' --set 'Wet Mix=0.75'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("realtime factor"), std::string::npos) << r.output;
    // At 48 kHz that is 3 x 48000 x 2 x 4 = 1,152,000 bytes; the input's length alone would give
    // 384,000 and fail.
    EXPECT_GT(fs::file_size(out), 1000000u); // 1 s of input and 2 s of tail, stereo floats
    fs::remove_all(dir);
}

TEST(RenderTool, ListsParameters)
{
    auto r = RunTool("--plugin '" BR_VST3_BUNDLE "' --list");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("27 parameters"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Late Decay"), std::string::npos);
}

TEST(RenderTool, FailuresExitNonZeroAndLeaveNothingBehind)
{
    const auto dir = ScratchDir();
    const auto in = (dir / "in.wav").string();
    ASSERT_EQ(RunTool("--make-signal impulse --seconds 0.2 --out '" + in + "'").exitCode, 0);
    // The file exists under a .wav name but holds plain text, so it gets past the existence check
    // and fails when read.
    std::FILE* bad = std::fopen((dir / "bad.wav").c_str(), "w");
    ASSERT_NE(bad, nullptr);
    std::fputs("this is not audio", bad);
    std::fclose(bad);

    struct Row
    {
        std::string args, message;
    };
    // Each row spoils one argument and keeps the others valid, so the expected message can be tied
    // to that argument.
    const Row rows[] = {
        { "--plugin /nonexistent/Brelmar6.vst3 --in '" + in + "' --out '" + (dir / "o.wav").string() + "'",
          "plug-in not found" },
        { "--plugin '" BR_VST3_BUNDLE "' --in '" + (dir / "bad.wav").string() + "' --out '" +
              (dir / "o.wav").string() + "'",
          "cannot read audio" },
        { "--plugin '" BR_VST3_BUNDLE "' --in '" + (dir / "missing.wav").string() + "' --out '" +
              (dir / "o.wav").string() + "'",
          "input file not found" },
        { "--plugin '" BR_VST3_BUNDLE "' --in '" + in + "' --out '" + (dir / "o.wav").string() +
              "' --set 'No Such Knob=0.5'",
          "unknown parameter" },
        { "--plugin '" BR_VST3_BUNDLE "' --in '" + in + "' --out '" + (dir / "o.wav").string() + "' --block 0",
          "--block" },
        { "--plugin '" BR_VST3_BUNDLE "' --in '" + in + "' --out '" + (dir / "o.wav").string() +
              "' --text 'Late Alg=Bogus'",
          "\"Bogus\" is none of its values (Hall, Plate)" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.args);
        auto r = RunTool(row.args);
        // A crash would also give a non-zero status, which is why the message is checked too.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(row.message), std::string::npos) << r.output;
        EXPECT_TRUE(NoFilesBut(dir, { "in.wav", "bad.wav" }));
    }
    fs::remove_all(dir);
}
