/*
 * Maps a control's name to a help text, a kind of readout and a vertical offset, all held in one
 * table that is searched by exact name. readoutText formats the value for that readout from either
 * the plain value v or the engine value g, and readoutBounds centres a label of that text above
 * the control, with every face-pixel size multiplied by the scale. InfoPanel is a read-only,
 * word-wrapping text editor that lets clicks pass through to what lies behind it. It refuses to
 * show while it is empty and records its real visibility in an atomic flag that any thread can
 * read.
 */
#include "HelpTexts.h"

#include "EditorResources.h"

#include <cmath>
#include <iterator>

namespace HelpTexts
{
    namespace
    {
        /** What a control's readout shows. */
        enum class Readout
        {
            none,
            onOff,            // the plain value: on from 0.5
            gainDecibels,     // the engine's linear gain in decibels
            widthPercent,     // the engine's width (0 to 2) in percent of 2
            punch,            // the plain value centred: -1 to 1
            plainValue,       // the plain value in two decimals
            engineValue,      // the engine value in two decimals
            eqGainDecibels,   // the engine value, already in decibels
            algorithm         // the algorithm's name
        };

        // Face pixels between a control's top edge and its readout's centre.
        constexpr int aboveKnob = 24;
        // Sliders take a smaller gap than knobs between the control's top edge and the readout's
        // centre. Any name that has no entry falls back to the knob gap.
        constexpr int aboveSlider = 13;

        // One row per control: name is compared exactly with the name passed to each lookup,
        // readout chooses the branch in readoutText, offset is returned by readoutOffset, and help
        // is returned by helpText.
        struct Entry
        {
            const char* name;
            Readout readout;
            int offset;
            const char* help;
        };

        // clang-format off
        const Entry entries[] = {
            { "parActive", Readout::onOff, aboveKnob,
              "Active switch.\n"
              "This controls whether the plug-in is active or not.\n"
              "Use this to compare the raw audio against the effected one." },

            { "parInfo", Readout::onOff, aboveKnob,
              "Information switch.\n"
              "This switch controls this information text.\n"
              "\n"
              "Hover over any control for information." },

            { "parGain", Readout::gainDecibels, aboveSlider,
              "Gain.\n"
              "The volume of the sound is controlled here. Set it to 0 dB for no influence. The whole square "
              "of the central display will show up red if you've set the volume too high (clipped) for the "
              "current material.\n"
              "\n"
              "Usage.\n"
              " Generally set this just before the Shape value to maximise the volume of the audio. The large "
              "stereo display should be as close as possible to full square red, but not actually red. This "
              "will make sure you're using all the digital bits to export your sound.\n"
              "\n"
              "* Reduce this to give the stereo width effect room to expand without peaking red.\n"
              "\n"
              "Alt-click (Option-click) for neutral position." },

            { "parStereoWidth", Readout::widthPercent, aboveSlider,
              "Stereo Width.\n"
              "The heart of the plug-in. Pushing the slider to the left pulls the audio towards mono, right "
              "pushes the audio out to the sides.\n"
              "The stereo sounds are pushed out like points drawn on a sheet of elastic and pulled at the two "
              "edges. With the central sounds staying where they are, and off centre sounds being moved to "
              "their natural sides.\n"
              "Sounds at the extreme left or right tend to increase slightly in volume, this was found to be "
              "natural and useful for the process.\n"
              "Stereo enhancement uses linear processing, and does not add phasing artifacts to the audio.\n"
              "Usage.\n"
              "* Don't just shove it straight to the right.\n"
              "* IF AUDIO IS ALREADY AT MAX, REDUCE THE GAIN TO GIVE THIS EFFECT ROOM TO EXPAND.\n"
              "\n"
              "Alt-click (Option-click) for neutral position." },

            { "parPunch", Readout::punch, aboveKnob,
              "Punch.\n"
              "This controls the attack of bass sounds. The transient kick of any bass sound can be decreased "
              "or increased. This is not like standard EQ as it only effects the transient attack of a bass "
              "sound.\n"
              "Set to vertical, 0.0, for neutral.\n"
              "\n"
              "Usage.\n"
              "Useful in any situation where a kick drum needs that extra punch, but not muddying up the lower "
              "frequencies.\n"
              "Use negative values for reducing the punch and lighten up the track, and also when you want to "
              "lift the volume without clipping the bass.\n"
              "\n"
              "Alt-click (Option-click) for neutral." },

            { "parSizzle", Readout::plainValue, aboveKnob,
              "Sizzle.\n"
              "This is a high frequency exciter.It's different from an equaliser as it only affects the "
              "transient attacks of high frequency sounds. This adds a sizzle to high frequencies, especially "
              "to noise driven sounds like hi-hats and other percussion.\n"
              "Set to 0 for no effect.\n"
              "\n"
              "Usage.\n"
              "As with the other controls please use carefully.\n"
              "It can be really useful for adding an air or lightness to a track. This is a multiplicative "
              "algorithm, so it doesn't excite the energy when it is not present in the mix to start with.\n"
              "\n"
              "Alt-click (Option-click) for neutral position." },

            { "parShape", Readout::engineValue, aboveKnob,
              "Shape.\n"
              "This controls the final shape of the output, from linear to the extreme distortion.\n"
              "Set to 0.0 for normal linear output, as shown in the graph below the control.\n"
              "\n"
              "Usage.\n"
              "This will never push the audio over the maximum range, so get everything else to be unclipped "
              "before slowly raising its shape.\n"
              "Anything over 1 is very distorted and should only be used for percussive sounds, or if "
              "distortion is the effect you want.\n"
              "\n"
              "* For general music, set to less than 1.0 to reduce distortion.\n"
              "\n"
              "Alt-click (Option-click) for neutral position." },

            { "parEQGain", Readout::eqGainDecibels, aboveSlider,
              "EQ gain.\n"
              "This sets the amount of influence the EQ has on the output signal. The current gain level is "
              "indicated on the EQ itself.\n" },

            { "mainPanel", Readout::none, aboveKnob,
              "Stereo gain panel.\n"
              "This displays the stereo gain of the current output. Solid red indicates a clipped signal.\n"
              "The left and right channels are displayed in their respective half of the panel.\n"
              "The central ring displays the peak bass transients in the output.\n"
              "The white vein effect displays the amount of high frequency excitement present in the output.\n"
              "\n"
              "Usage.\n"
              "For maximum loudness, you should aim to get the shape to be as large and square as possible, "
              "without turning solid red.While the the white vein effect is useful for showing the excited "
              "noise present, in general it shouldn't be kept too bright.\n"
              "The mouse pointer does not control anything on this panel." },

            { "equaliser", Readout::none, aboveKnob,
              "Linear phase Equaliser.\n"
              "This allows you to finely adjust frequency bands. Detailed frequency range adjustments are "
              "possible using a Catmull-Rom spline. This enables sharp cut-offs and smooth curves with a "
              "maximum of 16 points. The background colour shows the intensity of the stereo frequency bands "
              "present after the EQ has been processed.\n"
              "\n"
              "Usage\n"
              "Left-drag the mouse to move the control point around. The two end points can only be moved up "
              "and down, and cannot be removed.\n"
              "\n"
              "Left-click on the line away from a control point to add one.\n"
              "Right-click (Control-click) on a point to remove it.\n"
              "Alt-click (Option-click) to return control point to the 0 dB centre line.\n" },

            { "widthPanel", Readout::none, aboveKnob,
              "Width display.\n"
              "This is a visual impression of how the stereo field is pushed and manipulated depending on the "
              "slider below it.\n"
              "It is just a visual guide, as you can see, in Mono all the lights move to the centre, and in "
              "Wide mode all the lights converge to the sides." },

            { "parMenuBox", Readout::none, aboveKnob,
              "Menu button.\n"
              "This button brings up a menu list to load and save a program and to change the main display type." },

            { "parAlgo", Readout::algorithm, aboveKnob,
              "Select Algorithm.\n"
              "\n"
              "1. Orvantis Pro - is the normal Orvantis Pro, amplifying signals near the edge of the stereo "
              "field.\n"
              "\n"
              "2. Panning - pans the stereo field towards the edges.\n"
              "\n"
              "3.  Orvantis 1 - Uses the phasing technique of the first Orvantis plug-in.\n"
              "\n"
              "4.  Mono split - tries to expand mono audio in a stereo channel. This splits the spectrum into "
              "left and right stripes, in an attempt at getting stereo from a mono signal.\n"
              "This is intended for mono usage, but still requires two channel audio.\n"
              "\n"
              " *Note: Different techniques have varying volumes and may need to be adjusted with the gain "
              "slider." },
        };
        // clang-format on

        const char* const algorithmNames[] = { "Orvantis Pro", "Panning", "Orvantis 1", "Mono Split" };

        // The readout's size in face pixels: wide for texts of wideFrom characters or more.
        constexpr int narrowWidth = 80, wideWidth = 160, wideFrom = 8, labelHeight = 28;
        // This is the readout's font height in face pixels, before readoutFontHeight multiplies it
        // by the scale.
        constexpr float fontHeight = 20.0f;

        // A linear search that returns the first entry whose name matches exactly, case included.
        // Unknown names return null, and every caller turns that into its own default.
        const Entry* find (const juce::String& name)
        {
            for (const auto& e : entries)
                if (name == e.name)
                    return &e;

            return nullptr;
        }

        // Rounds to two decimal places, so -6.0206 becomes "-6.02".
        juce::String twoDecimals (float value) { return juce::String ((double) value, 2); }
    }

    juce::String helpText (const juce::String& name)
    {
        const auto* e = find (name);
        // An unknown name, or a name with no help, gives an empty string, which
        // InfoPanel::setVisible treats as nothing to show.
        return e != nullptr ? juce::String (e->help) : juce::String();
    }

    // v is the parameter's plain value and g is the engine value derived from it; each readout
    // uses only one of the two. Names without a readout, and unknown names, give an empty string.
    juce::String readoutText (const juce::String& name, float v, float g)
    {
        const auto* e = find (name);

        switch (e != nullptr ? e->readout : Readout::none)
        {
            case Readout::onOff: return v >= 0.5f ? "on" : "off";
            case Readout::gainDecibels:
                // Zero or a negative gain has no logarithm, so it reads "-inf.".
                if (g <= 0.0f)
                    return "-inf.";
                // Unity gain is matched exactly and reads "0 dB". For any other gain the formula
                // applies: g = 0.5 gives 20 times log10(0.5), which is -6.02, and so "-6.02dB".
                if (g == 1.0f)
                    return "0 dB";
                return twoDecimals (20.0f * std::log10 (g)) + "dB";
            // clang-format off
            case Readout::widthPercent:   return twoDecimals (g * 50.0f) + "%";
            // The plain range of 0 to 1 is mapped to -1 to 1: v = 0.75 reads "0.50" and v = 0.5
            // reads "0.00". The width line above scales the engine range of 0 to 2 to percent, so
            // g = 1 reads "50.00%".
            case Readout::punch:          return twoDecimals (2.0f * v - 1.0f);
            case Readout::plainValue:     return twoDecimals (v);
            case Readout::engineValue:    return twoDecimals (g);
            // clang-format on
            case Readout::eqGainDecibels: return twoDecimals (g) + "dB";
            case Readout::algorithm:
            {
                // The cast truncates towards zero, so v = 2.9 picks the third name and v = -0.5
                // picks the first. Anything outside the name table reads as an empty string.
                const auto n = (int) v;
                return juce::isPositiveAndBelow (n, (int) std::size (algorithmNames)) ? algorithmNames[n] : "";
            }
            case Readout::none:
                break;
        }

        return {};
    }

    int readoutOffset (const juce::String& name)
    {
        const auto* e = find (name);
        return e != nullptr ? e->offset : aboveKnob;
    }

    // The width is chosen by text length: "-6.02dB" has seven characters, below wideFrom, so its
    // label is narrow. For the control (100, 200, 40, 40) at scale 1 the label centre is (120,
    // 176), and the result is (80, 162, 80, 28). Integer division rounds any odd half-size towards
    // zero.
    juce::Rectangle<int> readoutBounds (juce::Rectangle<int> control, const juce::String& text, int offset, float scale)
    {
        const auto width = (int) ((float) (text.length() >= wideFrom ? wideWidth : narrowWidth) * scale);
        const auto height = (int) ((float) labelHeight * scale);
        const auto x = control.getX() + control.getWidth() / 2;
        const auto y = control.getY() - (int) ((float) offset * scale);
        return { x - width / 2, y - height / 2, width, height };
    }

    float readoutFontHeight (float scale) { return fontHeight * scale; }
}

//==============================================================================
namespace
{
    const juce::Colour infoBackground { 0xff28282du };
}

InfoPanel::InfoPanel()
    : infoFont (juce::Typeface::createSystemTypefaceFor (EditorResources::futuraMedium_ttf,
                                                         (size_t) EditorResources::futuraMedium_ttfSize))
{
    // Character 0 turns off password masking, so the text shows as written.
    setPasswordCharacter (0);
    // Multi-line, with wrapping at word boundaries, so that long help paragraphs fit the panel's
    // width.
    setMultiLine (true, true);
    setReadOnly (true);
    setColour (juce::TextEditor::backgroundColourId, infoBackground);
    // Neither the panel nor its children take clicks, so mouse events reach the components behind
    // it. This is why hovering other controls still works while help is shown.
    setInterceptsMouseClicks (false, false);
}

InfoPanel::~InfoPanel() = default;

float InfoPanel::fontHeightFor (float panelHeight)
{
    // The font height is 4.85 percent of the panel's height, with a floor of 8: a 400-pixel panel
    // gives 19.4, and a 100-pixel panel would give 4.85, so it gets 8.
    return juce::jmax (panelHeight * 0.0485f, 8.0f);
}

void InfoPanel::paint (juce::Graphics& g)
{
    juce::TextEditor::paint (g);
}

void InfoPanel::resized()
{
    // The stored font's height is set from the new size before the text editor lays itself out for
    // that size.
    infoFont.setHeight (fontHeightFor ((float) getHeight()));
    juce::TextEditor::resized();
}

void InfoPanel::setVisible (bool shouldBeVisible)
{
    // An empty panel stays hidden even when it is asked to show. The flag stores the visibility
    // that was actually applied, not the one requested.
    const auto visible = shouldBeVisible && ! isEmpty();
    juce::Component::setVisible (visible);
    // The store is relaxed, so only the flag itself is published; readers on other threads get no
    // ordering with any other data.
    helpShown.store (visible, std::memory_order_relaxed);
}
