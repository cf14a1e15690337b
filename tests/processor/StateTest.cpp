// The plug-in state blob, the state element and the older program record.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // This is the exact text a default-constructed processor writes: the tag, three non-parameter
    // attributes, then every parameter in order. FreshBlobLayoutAndText compares it character for
    // character, so any change in attribute order or number formatting must be made here too.
    const char* const freshStateText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ORVANTIS_3.0.0 uiHeight=\"0\" currentProgram=\"-1\" currentName=\"default\""
        " parActive=\"1.0\" parInfo=\"0.0\" parStereoWidth=\"0.5\" parAlgo=\"0.0\" parPunch=\"0.5\" parSizzle=\"0.0\""
        " parShape=\"0.0\" parGain=\"0.5\" parEQGain=\"0.4545454680919647\" parImaging=\"0.0\""
        " eqX0=\"0.0\" eqY0=\"0.5\" eqX1=\"1.0\" eqY1=\"0.5\" eqX2=\"1.0\" eqY2=\"1.0\" eqX3=\"1.0\" eqY3=\"1.0\""
        " eqX4=\"1.0\" eqY4=\"1.0\" eqX5=\"1.0\" eqY5=\"1.0\" eqX6=\"1.0\" eqY6=\"1.0\" eqX7=\"1.0\" eqY7=\"1.0\""
        " eqX8=\"1.0\" eqY8=\"1.0\" eqX9=\"1.0\" eqY9=\"1.0\" eqX10=\"1.0\" eqY10=\"1.0\" eqX11=\"1.0\" eqY11=\"1.0\""
        " eqX12=\"1.0\" eqY12=\"1.0\" eqX13=\"1.0\" eqY13=\"1.0\" eqX14=\"1.0\" eqY14=\"1.0\" eqX15=\"1.0\" eqY15=\"1.0\""
        " numEQ=\"0.125\"/>";

    juce::MemoryBlock stateOf (OrvantisProAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Values are normalised and kept in getParameters order, so two vectors compare equal only
    // when every parameter matches at the same position.
    std::vector<float> normalisedValues (OrvantisProAudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    /** A blob around raw text bytes, which need not be valid UTF-8. */
    std::vector<char> blobWithText (const std::string& text)
    {
        // The layout is four magic bytes, a 4-byte length, the text, then a zero byte. For "plain
        // text" that is 8 + 10 + 1 = 19 bytes, with a length field of 10, since the zero is not
        // counted.
        std::vector<char> bytes (8 + text.size() + 1, 0);
        const auto length = (juce::uint32) text.size();
        std::memcpy (bytes.data(), "VC2!", 4);
        std::memcpy (bytes.data() + 4, &length, 4);
        std::memcpy (bytes.data() + 8, text.data(), text.size());
        return bytes;
    }

    /** An older-format record: values at their offsets, y stored upwards. */
    std::vector<unsigned char> oldRecord (float active, float numEQ, float firstY, size_t leadingBytes = 0)
    {
        // Every byte not written below stays 0xEE, including any leading bytes and everything from
        // offset 160 to the end.
        std::vector<unsigned char> bytes (leadingBytes + 2724, 0xEE);
        // Offsets count from the end of the leading bytes, so a prefix shifts the whole record.
        auto put = [&] (size_t offset, float value) { std::memcpy (bytes.data() + leadingBytes + offset, &value, 4); };

        put (0, active);
        put (4, 0.75f);    // width
        put (8, 0.5f);     // punch
        put (12, 0.25f);   // sizzle
        put (16, 0.1f);    // shape
        put (20, 0.5f);    // gain
        put (24, numEQ);

        // Sixteen x/y pairs, eight bytes each, run from offset 28 to 155. Point 0 sits at x 0 with
        // the given y, and the rest at x 1, y 0.5.
        for (int i = 0; i < 16; ++i)
        {
            put (28 + 8 * (size_t) i, i == 0 ? 0.0f : 1.0f);
            put (32 + 8 * (size_t) i, i == 0 ? firstY : 0.5f);
        }

        put (156, 0.2f);   // equaliser depth
        return bytes;
    }
}

TEST (State, FreshBlobLayoutAndText)
{
    OrvantisProAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // The blob holds at least the 8-byte header, one text byte and the final zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field leaves out the 8 header bytes and the trailing zero, hence size − 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9), freshStateText);
}

// getXMLFromProgram writes into an element it did not create. It renames the tag, overwrites
// attributes already present where they stand, and appends the rest after them.
TEST (State, ElementKeepsExistingAttributesInPlace)
{
    OrvantisProAudioProcessor processor;
    juce::XmlElement element ("SOMETHING");
    element.setAttribute ("parGain", "old");
    element.setAttribute ("extra", "kept");
    processor.getXMLFromProgram (element);

    EXPECT_EQ (element.getTagName(), "ORVANTIS_3.0.0");
    EXPECT_EQ (element.getAttributeName (0), "parGain");
    EXPECT_EQ (element.getAttributeValue (0), "0.5");
    EXPECT_EQ (element.getAttributeName (1), "extra");
    EXPECT_EQ (element.getAttributeName (2), "uiHeight");
    // There are two attributes from before and three non-parameter ones. The other 42 are the
    // fresh text's 43 parameter attributes minus parGain, which was already present.
    EXPECT_EQ (element.getNumAttributes(), 2 + 3 + 42);
}

// Twenty seeded rounds set random parameters and non-parameter fields, save them from one
// processor and restore them into a new one.
TEST (State, RandomSettingsRoundTripExactly)
{
    std::mt19937 random (42);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 20; ++round)
    {
        OrvantisProAudioProcessor source;

        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (unit (random));

        source.uiHeight = 700 + round;
        // The value is negative in the first three rounds, so negative program numbers must
        // survive too.
        source.currentProgram = round - 3;
        // The name has a non-ASCII letter and every XML-special character, so it must be escaped
        // on writing and unescaped on reading.
        source.currentName = juce::String::fromUTF8 ("n\xc3\xa4me <\"&'> ") + juce::String (round);

        const auto block = stateOf (source);
        OrvantisProAudioProcessor target;
        target.setStateInformation (block.getData(), (int) block.getSize());

        // Exact float equality: the written text must carry enough digits to read back the very
        // same values.
        EXPECT_EQ (normalisedValues (target), normalisedValues (source));
        EXPECT_EQ (target.uiHeight.load(), 700 + round);
        EXPECT_EQ (target.currentProgram, round - 3);
        EXPECT_EQ (target.currentName, source.currentName);
        EXPECT_TRUE (target.refreshDisplay.load());
        // The vocoder's own values follow the restored parameters, not only the parameter objects.
        EXPECT_EQ (target.specVocoder->stereoWidth.load(), source.specVocoder->stereoWidth.load());
        EXPECT_EQ (target.specVocoder->eqGainDb.load(), source.specVocoder->eqGainDb.load());
    }
}

// These checks pin down how setProgramFromXML reads values. Out-of-range numbers clamp, unreadable
// ones read 0, NaN is ignored, and absent parameters keep their values.
TEST (State, ElementReadingRules)
{
    OrvantisProAudioProcessor processor;
    processor.setNamedParameter ("numEQ", 5.0f);
    processor.uiHeight = 300;

    // Tag in another letter case; missing attributes: parameters keep their values, the others read 0 or empty.
    juce::XmlElement lower ("orvantis_3.0.0");
    lower.setAttribute ("parGain", "0.25");
    lower.setAttribute ("parSizzle", "not a number");
    // This overflows a float, and the parameter lands at its top, 1.
    lower.setAttribute ("parShape", "1e999");
    lower.setAttribute ("parPunch", "-5");
    lower.setAttribute ("parInfo", "nan");
    // Leading spaces, a plus sign and an exponent with many leading zeros still read as 0.03125e1
    // = 0.3125, which the test expects to land as 5.
    lower.setAttribute ("parImaging", "  +0.03125e0000000000000000001");
    // The exponent is so negative that the value underflows to 0.
    lower.setAttribute ("eqX3", "1e-89955520691234");
    // A huge exponent with trailing junk still reads as a number and clamps to 1.
    lower.setAttribute ("eqX4", "7e89955520691234xyz");
    // This is set just before the read, so only the NaN attribute could change it.
    processor.setNamedParameter ("parInfo", 0.75f);
    processor.setProgramFromXML (&lower);

    // Non-parameter fields absent from the element read as 0 or empty instead of keeping 300 and
    // their earlier values.
    EXPECT_EQ (processor.uiHeight.load(), 0);
    EXPECT_EQ (processor.currentProgram, 0);
    EXPECT_EQ (processor.currentName, "");
    EXPECT_EQ (processor.getNamedParameter ("parGain"), 0.25f);
    EXPECT_EQ (processor.getNamedParameter ("parSizzle"), 0.0f);
    EXPECT_EQ (processor.getNamedParameter ("parShape"), 1.0f);
    EXPECT_EQ (processor.getNamedParameter ("parPunch"), 0.0f);
    EXPECT_EQ (processor.getNamedParameter ("parInfo"), 0.75f);   // a NaN never reaches a parameter
    EXPECT_EQ (processor.getNamedParameter ("numEQ"), 5.0f);
    EXPECT_EQ (processor.getNamedParameter ("parImaging"), 5.0f);   // 0.5e1 of 16
    EXPECT_EQ (processor.getNamedParameter ("eqX3"), 0.0f);
    EXPECT_EQ (processor.getNamedParameter ("eqX4"), 1.0f);
    EXPECT_TRUE (std::isfinite (processor.specVocoder->shapeTarget.load()));

    // Another tag, or no attributes: nothing changes.
    processor.refreshDisplay = false;
    processor.uiHeight = 123;
    juce::XmlElement other ("ORVANTIS_2.0.0");
    other.setAttribute ("uiHeight", 9);
    processor.setProgramFromXML (&other);
    juce::XmlElement bare ("ORVANTIS_3.0.0");
    processor.setProgramFromXML (&bare);
    processor.setProgramFromXML (nullptr);
    EXPECT_EQ (processor.uiHeight.load(), 123);
    EXPECT_FALSE (processor.refreshDisplay.load());
}

// The older fixed-layout record is read both without and with a 4-byte prefix: 2724 and 2728
// bytes.
TEST (State, OlderRecordBySize)
{
    for (const size_t leading : { (size_t) 0, (size_t) 4 })
    {
        OrvantisProAudioProcessor processor;
        // These parameters are not in the older record, and the checks below expect them reset to
        // 0 rather than kept.
        processor.setNamedParameter ("parAlgo", 2.0f);
        processor.setNamedParameter ("parImaging", 4.0f);
        processor.setNamedParameter ("parInfo", 1.0f);
        processor.currentName = "kept";

        const auto record = oldRecord (1.0f, 0.125f, 0.2f, leading);
        processor.setStateInformation (record.data(), (int) record.size());

        EXPECT_EQ (processor.getNamedParameter ("numEQ"), 2.0f) << leading;
        // A stored first y of 0.2 reads upwards as 1 − 0.2 = 0.8.
        EXPECT_EQ (processor.valueTreeState.getParameter ("eqY0")->getValue(), 0.8f);
        EXPECT_EQ (processor.valueTreeState.getParameter ("eqY1")->getValue(), 0.5f);
        EXPECT_EQ (processor.valueTreeState.getParameter ("parStereoWidth")->getValue(), 0.75f);
        // The depth at offset 156 becomes the equaliser gain's normalised value.
        EXPECT_EQ (processor.valueTreeState.getParameter ("parEQGain")->getValue(), 0.2f);
        EXPECT_EQ (processor.getNamedParameter ("parAlgo"), 0.0f);
        EXPECT_EQ (processor.getNamedParameter ("parImaging"), 0.0f);
        EXPECT_EQ (processor.getNamedParameter ("parInfo"), 0.0f);
        EXPECT_EQ (processor.currentName, "kept");
        // Unlike a text restore, this leaves refreshDisplay false.
        EXPECT_FALSE (processor.refreshDisplay.load());
        EXPECT_EQ (processor.uiHeight.load(), 0);   // no editor open
    }
}

// Each broken blob goes to a fresh target already set to the good state's parGain. Any restore
// that applies nothing therefore leaves the values equal to before.
TEST (State, UnreadableBlobsRestoreNothing)
{
    OrvantisProAudioProcessor processor;
    processor.setNamedParameter ("parGain", 0.3f);
    const auto before = normalisedValues (processor);
    const auto good = stateOf (processor);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    std::vector<std::vector<char>> blobs;
    blobs.push_back ({});
    blobs.push_back ({ 'V', 'C', '2', '!' });
    blobs.push_back ({ 'V', 'C', '2', '!', 0, 0, 0, 0, '<' });                                           // length 0
    blobs.push_back ({ 'V', 'C', '2', '!', char (0xff), char (0xff), char (0xff), char (0xff), '<' });   // negative length
    blobs.push_back (std::vector<char> (goodBytes, goodBytes + good.getSize() / 2));                     // truncated
    blobs.push_back (std::vector<char> (goodBytes, goodBytes + good.getSize() - 1));                     // no final zero: still whole text
    {
        auto wrongMagic = std::vector<char> (goodBytes, goodBytes + good.getSize());
        wrongMagic[0] = 'X';
        blobs.push_back (wrongMagic);
    }

    // Each text gets a valid header and a closing zero, so only the text itself is broken.
    for (const auto* text : { "<ORVANTIS_3.0.0 parGain=\"0.9",               // unterminated value
                              "\xff\xfe<ORVANTIS_3.0.0 parGain=\"0.9\"/>",   // invalid UTF-8
                              "<ORVANTIS_3.0.0 parGain=\"0.9\"/>\xf0\x9f",   // truncated sequence at the end
                              "plain text" })
        blobs.push_back (blobWithText (text));

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        OrvantisProAudioProcessor target;
        target.setNamedParameter ("parGain", 0.3f);
        target.refreshDisplay = false;
        target.setStateInformation (blobs[i].data(), (int) blobs[i].size());

        // Blob 5 does restore, but the values it carries equal the target's own, so the value
        // check below holds for it too.
        if (i == 5)
            EXPECT_TRUE (target.refreshDisplay.load()) << "blob " << i;   // the text is whole without its zero byte
        else
            EXPECT_FALSE (target.refreshDisplay.load()) << "blob " << i;

        EXPECT_EQ (normalisedValues (target), before) << "blob " << i;
    }

    // A length field larger than the data reads only what is there.
    auto longer = std::vector<char> (goodBytes, goodBytes + good.getSize());
    const juce::uint32 huge = 0x7fffffff;
    std::memcpy (longer.data() + 4, &huge, 4);
    OrvantisProAudioProcessor target;
    target.setStateInformation (longer.data(), (int) longer.size());
    EXPECT_EQ (normalisedValues (target), before);
    // The restore still succeeds on the text that is present.
    EXPECT_TRUE (target.refreshDisplay.load());
}

// A restore carrying an editor height resizes an open editor. One without a height, stored as 0,
// leaves the editor's bounds alone.
TEST (State, RestoresResizeAnOpenEditor)
{
    OrvantisProAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setBounds (10, 20, 300, 300);

    processor.uiHeight = 624;
    const auto withHeight = stateOf (processor);
    processor.uiHeight = 0;
    const auto withoutHeight = stateOf (processor);

    processor.setStateInformation (withoutHeight.getData(), (int) withoutHeight.getSize());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 20, 300, 300));

    processor.setStateInformation (withHeight.getData(), (int) withHeight.getSize());
    // The position is kept, and a height of 624 gives a 512 × 624 editor.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 20, 512, 624));

    const auto record = oldRecord (1.0f, 0.125f, 0.5f);
    processor.setStateInformation (record.data(), (int) record.size());
    // With an editor open, the older record sets uiHeight to 512 and the editor to 420 × 512. In
    // OlderRecordBySize, with no editor open, the same restore gives 0.
    EXPECT_EQ (processor.uiHeight.load(), 512);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 20, 420, 512));
}

TEST (State, TextThatWouldStallTheParserIsRefused)
{
    // Deep nesting (the framework's parser recurses once per level) is refused; shallow children
    // are no obstacle.
    OrvantisProAudioProcessor processor;
    // The nesting is 200000 levels deep, and the quoted '>' in each attribute must not be taken as
    // the end of a tag.
    std::string nested = "<ORVANTIS_3.0.0 parGain=\"0.9\">";
    for (int i = 0; i < 200000; ++i)
        nested += "<a x='>'>";

    const auto deep = blobWithText (nested);
    processor.setStateInformation (deep.data(), (int) deep.size());
    // parGain keeps the fresh value 0.5, so nothing from the blob was applied.
    EXPECT_EQ (processor.getNamedParameter ("parGain"), 0.5f);

    // A processing instruction inside the element, followed by text: the framework's parser would
    // never return.
    const auto instruction = blobWithText ("<?xml version=\"1.0\"?> <ORVANTIS_3.0.0 parGain=\"0.9\"><?p?>x");
    processor.setStateInformation (instruction.data(), (int) instruction.size());
    EXPECT_EQ (processor.getNamedParameter ("parGain"), 0.5f);

    // Each of these texts is refused as a whole, and parGain stays at 0.5 after every one.
    for (const auto* text : { "<?p?><ORVANTIS_3.0.0 parGain=\"0.9\" x=\"\"\"<?p?>x",
                              "<!DOCTYPE a [<!ENTITY e \"<a>\">]><ORVANTIS_3.0.0 parGain=\"0.9\">&e;</ORVANTIS_3.0.0>",
                              "<ORVANTIS_3.0.0 parGain=\"0.9\"> <a>&#x605",
                              "<ORVANTIS_3.0.0 parGain=\"0.9\" currentName=\"&#55296;\"/>",
                              "<ORVANTIS_3.0.0 parGain=\"0.9\" currentName=\"&unknown;\"/>" })
    {
        const auto blob = blobWithText (text);
        processor.setStateInformation (blob.data(), (int) blob.size());
        EXPECT_EQ (processor.getNamedParameter ("parGain"), 0.5f) << text;
    }

    // A comment, child elements and CDATA are accepted. The name's references, &AMP; included,
    // decode to the text checked below.
    const auto shallow = blobWithText ("<ORVANTIS_3.0.0 parGain=\"0.75\" currentName=\"&lt;&AMP;&#10;&#x1F600;\">"
                                       "<!-- <a><a> --><a><b/><![CDATA[<c><c>]]></a></ORVANTIS_3.0.0>");
    processor.setStateInformation (shallow.data(), (int) shallow.size());
    EXPECT_EQ (processor.getNamedParameter ("parGain"), 0.75f);
    EXPECT_EQ (processor.currentName, juce::String::fromUTF8 ("<&\n\xf0\x9f\x98\x80"));

    // A huge attribute value.
    const auto huge = blobWithText ("<ORVANTIS_3.0.0 currentName=\"" + std::string (20'000'000, 'x') + "\" parGain=\"0.25\"/>");
    processor.setStateInformation (huge.data(), (int) huge.size());
    EXPECT_EQ (processor.getNamedParameter ("parGain"), 0.25f);
    EXPECT_EQ (processor.currentName.length(), 20'000'000);
}
