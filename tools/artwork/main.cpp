/*  orvantis_artwork: draws the editor's images from code and writes them as 8-bit RGBA PNG files.

    The images are committed in resources/images, so a build needs no generation step and this tool
    never runs during one. To change the artwork, edit the drawing here, then:

        cmake --build build --target orvantis_artwork
        build/tools/artwork/orvantis_artwork_artefacts/Release/orvantis_artwork resources/images
        git add resources/images

    A second argument names the font file (default: the project's League Spartan Medium). The
    output is the same on every run: the metal's grain comes from fixed seeds; the editor tests
    check that the committed images are what this tool draws.
*/

#include "Artwork.h"
#include "Painting.h"

#include <iostream>

namespace
{
    struct Output
    {
        const char* fileName;
        juce::Image image;
    };
}

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: orvantis_artwork OUTPUT_FOLDER [FONT_FILE]\n";
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto folder = here.getChildFile (juce::String (argv[1]));
    const auto fontFile = here.getChildFile (argc > 2 ? juce::String (argv[2]) : juce::String (ORVANTIS_FONT_FILE));

    juce::MemoryBlock fontData;

    if (! fontFile.loadFileAsData (fontData) || fontData.getSize() == 0)
    {
        std::cerr << "cannot read the font " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    if (typeface == nullptr)
    {
        std::cerr << "not a usable font: " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const Output outputs[] = {
        { "background.png", Artwork::drawFace (typeface) },
        { "toggleOff.png", Artwork::drawSwitch (false) },
        { "toggleOn.png", Artwork::drawSwitch (true) },
        { "widthThumb.png", Artwork::drawThumb (86, 64, true) },
        { "gainThumb.png", Artwork::drawThumb (64, 86, false) },
        { "eqGainThumb.png", Artwork::drawThumb (28, 37, false) },
        { "menuButton.png", Artwork::drawMenuButton (85, 41, false) },
        { "menuButtonDown.png", Artwork::drawMenuButton (84, 40, true) },
    };

    for (const auto& o : outputs)
    {
        if (! Painting::writePng (o.image, folder.getChildFile (o.fileName)))
        {
            std::cerr << "cannot write " << o.fileName << "\n";
            return 1;
        }
    }

    return 0;
}
