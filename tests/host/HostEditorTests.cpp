/*
    vst2-host's editor sub-command on a private X server (every test process runs
    under tests/editor/with-xvfb): the project's plug-in shows its face at the
    size its state stores, a JUCE-built third-party editor opens and draws, the
    editor probe checks the threads, the window's resizing and the test signals,
    and failures are one line.
*/

#include "HostRunner.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using HostRunner::TempDirectory;

namespace
{
    // Runs vst2-host's editor sub-command under an X server and checks both what it reports on
    // stdout and what its screenshots show. runEditor puts "editor" in front of the arguments.
    // Picture::read decodes a screenshot into tightly packed RGBA through libpng's simplified API.
    // chunkWithEditorHeight fetches the project plug-in's state with chunk-get and patches a
    // stored editor height into it for --chunk. The face tests sample fixed points and rectangles
    // given in 1024-wide face pixels, scaled to the window's actual width. Further tests cover the
    // editor probe's counters, repeated openings and one-line failures, including a missing
    // DISPLAY.
    const std::string pluginPath = ORVANTIS_PLUGIN_PATH;
    const std::string editorProbePath = FAKE_EDITOR_PROBE_PATH;
    // A fixed system path; the only test that uses it skips itself when the file is absent.
    const std::string iemPluginPath = "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libFdnReverb.so";

    /** A PNG file as 8-bit RGBA. */
    struct Picture
    {
        // Both sizes stay 0 and rgba stays empty when reading fails, so a failed read shows up as
        // a size mismatch in the caller's assertions.
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;

        // Returns the 4 bytes of pixel (x, y), with rows stored top to bottom and no padding. For
        // example, x 2, y 1 in a 320-wide picture starts at byte (320 + 2) * 4 = 1288. The size_t
        // casts keep the offset from overflowing int. No bounds are checked.
        const std::uint8_t* at (int x, int y) const { return &rgba[((size_t) y * (size_t) width + (size_t) x) * 4]; }

        // A failure is reported with ADD_FAILURE and an empty picture is returned rather than an
        // exception, so the test goes on and its later checks say what went wrong.
        static Picture read (const std::string& path)
        {
            Picture picture;
            // The simplified API needs a zeroed png_image with its version set before begin_read.
            png_image image {};
            image.version = PNG_IMAGE_VERSION;

            if (png_image_begin_read_from_file (&image, path.c_str()) == 0)
            {
                ADD_FAILURE() << path << ": not a PNG file: " << image.message;
                return picture;
            }

            // Setting RGBA after the header is read makes libpng convert any stored colour type,
            // so at()'s 4-byte layout holds for every file.
            image.format = PNG_FORMAT_RGBA;
            // PNG_IMAGE_SIZE uses the format just set, so the buffer holds 4 bytes per pixel.
            picture.rgba.resize (PNG_IMAGE_SIZE (image));

            // A row stride of 0 asks for packed rows in top-to-bottom order, which is the layout
            // at() expects.
            if (png_image_finish_read (&image, nullptr, picture.rgba.data(), 0, nullptr) == 0)
            {
                ADD_FAILURE() << path << ": cannot decode: " << image.message;
                // Returns an empty picture, dropping the partly filled buffer, so the width and
                // height stay 0.
                return {};
            }

            picture.width = (int) image.width;
            picture.height = (int) image.height;
            return picture;
        }
    };

    HostRunner::Result runEditor (const std::vector<std::string>& args)
    {
        std::vector<std::string> words { "editor" };
        words.insert (words.end(), args.begin(), args.end());
        return HostRunner::run (words);
    }

    /** The plug-in's state with the stored editor height changed: the text of the
        chunk is the state's XML after an 8-byte header (magic, length). */
    std::string chunkWithEditorHeight (const TempDirectory& directory, int height)
    {
        // Every call writes to the same state.chunk, so the returned path holds only the latest
        // height; callers pass it on before calling again.
        const auto path = directory.file ("state.chunk");
        const auto got = HostRunner::run ({ "chunk-get", pluginPath, path });
        EXPECT_EQ (got.exitCode, 0) << got.err;

        auto bytes = HostRunner::readFile (path);
        // Only the fresh state's value of 0 is searched for. A state that already stored a height
        // would not match, and the expectation below fails.
        const std::string unset = "uiHeight=\"0\"";
        const auto found = bytes.find (unset);
        EXPECT_NE (found, std::string::npos) << "a fresh state stores no editor height";

        if (found == std::string::npos)
            return path;

        // Putting "1248" in place of "0" makes the text 3 bytes longer, which is why the length
        // field has to be rewritten below.
        bytes.replace (found, unset.size(), "uiHeight=\"" + std::to_string (height) + "\"");

        // The length counts the text without the header and the closing zero byte.
        const auto length = (std::uint32_t) (bytes.size() - 9);

        // Writes the length little-endian into bytes 4 to 7, low byte first. For example, 491 =
        // 0x1EB is written as 0xEB, 0x01, 0, 0.
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);

        // Truncates first, so the file holds exactly the patched bytes.
        std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    struct FaceRectangle
    {
        int left, top, right, bottom;
        const char* name;
    };   // inclusive, in face pixels

    // Where the face has its three displays, in the 1024 x 1248 face.
    const FaceRectangle displayWindows[] = {
        { 192, 128, 831, 767, "main display" },
        { 192, 800, 831, 831, "width strip" },
        { 64, 984, 959, 1199, "spectrum" }
    };

    // Plain face between the controls and the displays, in face pixels.
    const int facePoints[][2] = { { 20, 20 }, { 512, 60 }, { 160, 480 }, { 1000, 600 }, { 512, 940 }, { 20, 1230 }, { 512, 1230 } };

    // The divisor that turns face coordinates into window pixels: a 512-wide editor gives a scale
    // of 0.5.
    constexpr int faceWidth = 1024;
    constexpr int blackLimit = 8;          // black, read back through the X server
    constexpr int displayEdgeLimit = 40;   // the main display's edges stay dark on silence
    constexpr int glowMinimum = 100;       // a light drawn by a display
    constexpr int faceMinimum = 40;        // the face is grey: its brightest channel is well above black
}

//==============================================================================
TEST (HostEditorOrvantisPro, FaceAtTheStoredSizeWithItsDisplaysDrawingSilence)
{
    TempDirectory directory;

    struct Case
    {
        const char* name;
        int storedHeight;
        int width, height;
    };

    // With no stored height the editor opens at half the face, 512 x 624. With 1248 stored it
    // opens at the full 1024 x 1248, the width following the height.
    for (const auto& c : { Case { "no stored height", 0, 512, 624 }, Case { "stored height 1248", 1248, 1024, 1248 } })
    {
        SCOPED_TRACE (c.name);
        const auto screenshot = directory.file (std::to_string (c.height) + ".png");
        // The silence signal keeps the displays' contents predictable for the brightness checks
        // below.
        std::vector<std::string> args { pluginPath, "--screenshot", screenshot, "--seconds", "1.5", "--signal", "silence" };

        // A chunk is passed only when a height is set, so the first case runs on the plug-in's
        // fresh state.
        if (c.storedHeight != 0)
            args.insert (args.end(), { "--chunk", chunkWithEditorHeight (directory, c.storedHeight) });

        const auto result = runEditor (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto report = HostRunner::parseReport (result.out);
        EXPECT_EQ (report.getInt ("editor-width"), c.width);
        EXPECT_EQ (report.getInt ("editor-height"), c.height);
        // At least one audio block was processed while the editor was open.
        EXPECT_GT (report.getInt ("blocks"), 0);

        const auto picture = Picture::read (screenshot);
        ASSERT_EQ (picture.width, c.width);
        ASSERT_EQ (picture.height, c.height);

        const double scale = (double) c.width / faceWidth;

        for (const auto& point : facePoints)
        {
            // Face point (1000, 600) at scale 0.5 samples pixel (500, 300); the casts truncate
            // toward zero.
            const auto* pixel = picture.at ((int) (point[0] * scale), (int) (point[1] * scale));
            // Alpha 255 means the face is opaque at that point.
            EXPECT_EQ (pixel[3], 255) << "face at " << point[0] << ", " << point[1];
            EXPECT_GT ((int) std::max ({ pixel[0], pixel[1], pixel[2] }), faceMinimum) << "face at " << point[0] << ", " << point[1];
        }

        // The displays show through the face's windows, drawn on silence: the main display's look
        // is dark but for the glow of a zero level at its centre, the width strip shows its lights,
        // and the silent spectrum stays black above the equaliser's centre line.
        struct Region
        {
            const FaceRectangle& window;
            float left, top, right, bottom;
        };

        // Turns a region given as fractions of a display window into window pixels. It returns the
        // largest value of one channel, or of the brightest of R, G and B when channel is
        // negative. The bounds are rounded inward and pulled in by one more pixel, so the window's
        // border and any scaling blur stay out. For the main display's left strip (0 to 0.1 of its
        // 640 pixels) at scale 0.5: left = ceil(96) + 1 = 97, right = floor(128) - 1 = 127.
        auto brightest = [&] (const Region& r, int channel) {
            const auto width = r.window.right + 1 - r.window.left, height = r.window.bottom + 1 - r.window.top;
            const auto left = (int) std::ceil ((r.window.left + r.left * (float) width) * scale) + 1;
            const auto right = (int) std::floor ((r.window.left + r.right * (float) width) * scale) - 1;
            const auto top = (int) std::ceil ((r.window.top + r.top * (float) height) * scale) + 1;
            const auto bottom = (int) std::floor ((r.window.top + r.bottom * (float) height) * scale) - 1;
            int most = 0;

            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    most = std::max (most, channel < 0 ? (int) std::max ({ picture.at (x, y)[0], picture.at (x, y)[1], picture.at (x, y)[2] })
                                                       : (int) picture.at (x, y)[channel]);

            return most;
        };

        const auto& main = displayWindows[0];
        const auto& strip = displayWindows[1];
        const auto& spectrum = displayWindows[2];

        // Four bands, each covering 10% of the main display along one edge.
        for (const auto& edge : { Region { main, 0, 0, 1, 0.1f }, Region { main, 0, 0.9f, 1, 1 },
                                  Region { main, 0, 0, 0.1f, 1 }, Region { main, 0.9f, 0, 1, 1 } })
            EXPECT_LE (brightest (edge, -1), displayEdgeLimit) << "main display edge " << edge.left << ", " << edge.top;

        // A square covering the middle 10% of the main display in each direction.
        const Region centre { main, 0.45f, 0.45f, 0.55f, 0.55f };
        EXPECT_GE (brightest (centre, 0), glowMinimum) << "main display centre, red";
        // Blue must be below red, which rules out a white or blue glow.
        EXPECT_LT (brightest (centre, 2), brightest (centre, 0)) << "main display centre: orange, not white or blue";

        EXPECT_GE (brightest (Region { strip, 0, 0, 1, 1 }, -1), glowMinimum) << "width strip lights";
        // Only the top 30% of the spectrum is checked, where silence leaves it black.
        EXPECT_LE (brightest (Region { spectrum, 0, 0, 1, 0.3f }, -1), blackLimit) << "silent spectrum";
    }
}

//==============================================================================
TEST (HostEditorOrvantisPro, ReopensAtTheStoredHeightWithoutDrift)
{
    TempDirectory directory;

    struct Case
    {
        int storedHeight;
        int width, height;
    };

    // Each closing stores the height it had; the third opening still has the stored one.
    for (const auto& c : { Case { 320, 263, 320 }, Case { 703, 577, 703 } })
    {
        // The expected widths keep the face's 1024:1248 ratio, rounded to the nearest pixel: 320
        // gives 262.6, so 263, and 703 gives 576.8, so 577.
        SCOPED_TRACE ("stored height " + std::to_string (c.storedHeight));
        const auto result = runEditor ({ pluginPath, "--repeat", "3", "--seconds", "0.3", "--signal", "silence", "--chunk",
                                         chunkWithEditorHeight (directory, c.storedHeight) });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto report = HostRunner::parseReport (result.out);
        // All three openings happened, and the size after the last one still matches the stored
        // height.
        EXPECT_EQ (report.getInt ("openings"), 3);
        EXPECT_EQ (report.getInt ("editor-width"), c.width);
        EXPECT_EQ (report.getInt ("editor-height"), c.height);
    }
}

TEST (HostEditorThirdParty, JuceEditorOpensAtItsSizeAndDraws)
{
    // Skips when the third-party plug-in is not installed, so the test passes on machines without
    // it.
    if (! HostRunner::fileExists (iemPluginPath))
        GTEST_SKIP() << iemPluginPath << " is not installed (package iem-plugin-suite-vst)";

    TempDirectory directory;
    const auto screenshot = directory.file ("editor.png");
    const auto result = runEditor ({ iemPluginPath, "--screenshot", screenshot, "--seconds", "1.5", "--signal", "noise" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto report = HostRunner::parseReport (result.out);
    const auto picture = Picture::read (screenshot);
    EXPECT_GT (report.getInt ("editor-width"), 0);
    EXPECT_EQ (picture.width, report.getInt ("editor-width"));
    EXPECT_EQ (picture.height, report.getInt ("editor-height"));

    // Counts the distinct RGB colours over every second pixel in both directions. More than 50
    // shows the editor drew real content rather than leaving a blank or single-colour window.
    std::set<std::uint32_t> colours;

    for (int y = 0; y < picture.height; y += 2)
        for (int x = 0; x < picture.width; x += 2)
        {
            const auto* pixel = picture.at (x, y);
            // Packs R, G and B into a 24-bit key; alpha is left out.
            colours.insert ((std::uint32_t) pixel[0] << 16 | (std::uint32_t) pixel[1] << 8 | pixel[2]);
        }

    EXPECT_GT (colours.size(), 50u) << "the editor drew (almost) nothing";
}

//==============================================================================
TEST (HostEditorProbe, OneGuiThreadTheWindowFollowsTheEditorAndTheSignalPlays)
{
    TempDirectory directory;

    struct Case
    {
        const char* signal;
        double peakFrom, peakTo;
        bool inputsDiffer;
    };

    // Each signal sets a range for the input peak the probe measured: 0 for silence, 0.49 to 0.5
    // for the sine, 0.4 to 0.5 for noise and almost 2 for clip. Only noise is expected to give the
    // two inputs different samples.
    for (const auto& c : { Case { "silence", 0.0, 0.0, false }, Case { "sine:440", 0.49, 0.5, false },
                           Case { "noise", 0.4, 0.5, true }, Case { "clip", 1.99, 2.0, false } })
    {
        SCOPED_TRACE (c.signal);
        const auto screenshot = directory.file ("probe.png");
        const auto result = runEditor ({ editorProbePath, "--screenshot", screenshot, "--seconds", "0.5", "--signal", c.signal });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // A successful run writes nothing at all to stderr.
        EXPECT_EQ (result.err, "");

        const auto report = HostRunner::parseReport (result.out);
        EXPECT_EQ (report["signal"], c.signal);
        EXPECT_EQ (report["probe-editor-faults"], "0");
        // The answer the probe received when it asked for a window resize.
        EXPECT_EQ (report["probe-size-window-answer"], "1");
        EXPECT_GE (report.getInt ("probe-idles"), 15) << "effEditIdle at about 60 Hz for half a second";
        EXPECT_GT (report.getInt ("probe-blocks-while-open"), 0);
        EXPECT_EQ (report.getInt ("probe-inputs-differ") != 0, c.inputsDiffer);

        // std::stod throws on text that is not a number, which also fails the test.
        const auto peak = std::stod (report["probe-input-peak"]);
        EXPECT_GE (peak, c.peakFrom);
        EXPECT_LE (peak, c.peakTo);

        // The editor reported 200 x 100 and then asked for 320 x 160.
        EXPECT_EQ (report["editor-width"], "320");
        EXPECT_EQ (report["editor-height"], "160");
        const auto picture = Picture::read (screenshot);
        EXPECT_EQ (picture.width, 320);
        EXPECT_EQ (picture.height, 160);
    }
}

TEST (HostEditorProbe, RepeatOpensAndClosesTheEditorEachTimeInANewWindow)
{
    TempDirectory directory;

    // Without a picture, and with one of the last opening.
    for (const bool withPicture : { false, true })
    {
        SCOPED_TRACE (withPicture ? "with a picture" : "without a picture");
        const auto screenshot = directory.file ("repeat.png");
        // The pass without a picture runs first, so its check that repeat.png is absent is not
        // spoiled by the file the second pass writes.
        std::vector<std::string> args { editorProbePath, "--repeat", "3", "--seconds", "0.1", "--signal", "noise" };

        if (withPicture)
            args.insert (args.end(), { "--screenshot", screenshot });

        const auto result = runEditor (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto report = HostRunner::parseReport (result.out);
        EXPECT_EQ (report["openings"], "3");
        EXPECT_EQ (report["probe-editor-opens"], "3");
        EXPECT_EQ (report["probe-editor-faults"], "0");
        EXPECT_GT (report.getInt ("probe-blocks-while-open"), 0);
        // stdout has a "screenshot: " line only when a picture was asked for.
        EXPECT_EQ (result.out.find ("screenshot: ") != std::string::npos, withPicture);
        EXPECT_EQ (HostRunner::fileExists (screenshot), withPicture);

        // Every opening starts at the size the editor gives, in a window of its own.
        if (withPicture)
        {
            // Back at the probe's 320-pixel width after three openings, so the size did not carry
            // over or grow between windows.
            EXPECT_EQ (Picture::read (screenshot).width, 320);
        }
    }
}

//==============================================================================
TEST (HostEditorBadInput, FailuresAreOneLine)
{
    TempDirectory directory;
    // No case may create this file; this is checked at the end of the test.
    const auto screenshot = directory.file ("never.png");

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };

    // The first case uses the probe without an editor, which is a runtime failure with exit code
    // 1. The "--seconds 0" case reaches the screenshot step and fails there, writing into a
    // directory that does not exist. The last two cases show that editor-only options are rejected
    // for info.
    const std::vector<Case> cases = {
        { { "editor", FAKE_PROBE_PATH, "--screenshot", screenshot }, 1, std::string (FAKE_PROBE_PATH) + ": the plug-in has no editor" },
        { { "editor", editorProbePath }, 2, "editor: expected --screenshot FILE" },
        { { "editor", editorProbePath, "--screenshot", screenshot, "--signal", "pink" }, 2, "--signal: bad value 'pink'" },
        { { "editor", editorProbePath, "--screenshot", screenshot, "--signal", "sine:0" }, 2, "--signal: bad value 'sine:0'" },
        { { "editor", editorProbePath, "--screenshot", screenshot, "--seconds", "-1" }, 2, "--seconds: bad value '-1'" },
        { { "editor", editorProbePath, "--screenshot", screenshot, "--chunk", directory.file ("missing.chunk") }, 1, directory.file ("missing.chunk") + ": cannot read" },
        { { "editor", editorProbePath, "--screenshot", editorProbePath }, 2, "refusing to overwrite the input" },
        { { "editor", editorProbePath, "--screenshot", directory.file ("no/such/dir.png"), "--seconds", "0" }, 1, directory.file ("no/such/dir.png") + ": screenshot failed" },
        { { "info", editorProbePath, "--screenshot", screenshot }, 2, "option --screenshot does not apply to 'info'" },
        { { "editor", editorProbePath, "--repeat", "0" }, 2, "--repeat: bad value '0'" },
        { { "editor", editorProbePath, "--repeat", "2.5" }, 2, "--repeat: bad value '2.5'" },
        { { "info", editorProbePath, "--repeat", "2" }, 2, "option --repeat does not apply to 'info'" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::PrintToString (c.args));
        HostRunner::expectFailure (HostRunner::run (c.args), c.exitCode, c.message);
    }

    // The expected message shows that the host needs DISPLAY in its environment before it opens
    // any window.
    SCOPED_TRACE ("without DISPLAY");
    HostRunner::expectFailure (HostRunner::runWithout ({ "DISPLAY" }, { "editor", editorProbePath, "--screenshot", screenshot }), 1,
                               "cannot open an X display: DISPLAY is not set");
    // Neither the failing cases nor the run without a display wrote a screenshot.
    EXPECT_FALSE (HostRunner::fileExists (screenshot));
}
