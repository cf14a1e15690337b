#pragma once

// States and program texts a host or a user could hand the plug-in that it must refuse or read
// safely: the shapes the state tests and the fuzzer found, and random mutations of real ones.

#include "PluginProcessor.h"
#include "ProcessorStressSteps.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace HostileStates
{
    /** A state blob around raw text bytes (which need not be valid UTF-8), with its final zero. */
    inline juce::MemoryBlock blobWithText (const std::string& text)
    {
        juce::MemoryBlock blob (8 + text.size() + 1, true);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
        std::memcpy (blob.getData(), "VC2!", 4);
        std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
        std::memcpy (static_cast<char*> (blob.getData()) + 8, text.data(), text.size());
        return blob;
    }

    /** The text of a state blob (empty for anything that is not one). */
    inline std::string textOf (const juce::MemoryBlock& blob)
    {
        if (blob.getSize() < 9)
            return {};

        const auto* text = static_cast<const char*> (blob.getData()) + 8;
        return std::string (text, std::find (text, text + blob.getSize() - 8, '\0'));
    }

    /** State texts that are malformed, that would stall or overrun the framework's parser, or that
        carry values no parameter can hold. */
    inline std::vector<std::string> texts()
    {
        std::string nested = "<ORVANTIS_3.0.0 parGain=\"0.9\">";

        for (int i = 0; i < 20000; ++i)
            nested += "<a x='>'>";

        return {
            "<ORVANTIS_3.0.0 parGain=\"0.9",               // unterminated value
            "\xff\xfe<ORVANTIS_3.0.0 parGain=\"0.9\"/>",   // invalid UTF-8
            "<ORVANTIS_3.0.0 parGain=\"0.9\"/>\xf0\x9f",   // truncated sequence at the end
            "plain text",
            nested,                                                             // deep nesting
            "<?xml version=\"1.0\"?> <ORVANTIS_3.0.0 parGain=\"0.9\"><?p?>x",   // would never return
            "<?p?><ORVANTIS_3.0.0 parGain=\"0.9\" x=\"\"\"<?p?>x",
            "<!DOCTYPE a [<!ENTITY e \"<a>\">]><ORVANTIS_3.0.0 parGain=\"0.9\">&e;</ORVANTIS_3.0.0>",
            "<ORVANTIS_3.0.0 parGain=\"0.9\"> <a>&#x605",   // reads past the end
            "<ORVANTIS_3.0.0 parGain=\"0.9\" currentName=\"&#55296;\"/>",
            "<ORVANTIS_3.0.0 parGain=\"0.9\" currentName=\"&unknown;\"/>",
            "<ORVANTIS_3.0.0 currentName=\"" + std::string (1 << 21, 'x') + "\" parGain=\"0.25\"/>",
            // Values: not numbers, infinities, exponents past an int, out of range, counts past the slots.
            "<ORVANTIS_3.0.0 parGain=\"nan\" parStereoWidth=\"inf\" parPunch=\"-inf\" parSizzle=\"1e99999999999\""
            " parShape=\"-1e-99999999999\" parEQGain=\"1e40\" parImaging=\"17\" numEQ=\"-3\" eqX0=\"2\" eqY0=\"-2\"/>",
            "<ORVANTIS_3.0.0 numEQ=\"1\" eqX0=\"0.5\" eqX1=\"0.4\" eqX2=\"0.3\" eqX3=\"0.2\" eqX4=\"0.1\"/>",
            "<ORVANTIS_3.0.0 numEQ=\"0\"/>",
            "<ORVANTIS_3.0.0 parImaging=\"1\" uiHeight=\"-40\"/>",
            "<ORVANTIS_3.0.0 uiHeight=\"2147483647\" parActive=\"0\"/>",
            "<ORVANTIS_3.0.0 uiHeight=\"99999999999999999999\" parInfo=\"1\"/>",
            "<ORVANTIS_3.0.0 uiHeight=\"3\"/>",
            "<orvantis_3.0.0 parGain=\"0.1\"/>",   // another case of the tag
            "<OTHER parGain=\"0.1\"/>",
            "<ORVANTIS_3.0.0/>",
        };
    }

    /** An older-format record with every float the given value (NaN, infinity, huge or plain). */
    inline juce::MemoryBlock oldRecord (float value, size_t leadingBytes)
    {
        juce::MemoryBlock record (leadingBytes + (size_t) Program::recordSize, true);

        for (size_t offset = 0; offset + 4 <= (size_t) Program::recordSize; offset += 4)
            std::memcpy (static_cast<char*> (record.getData()) + leadingBytes + offset, &value, 4);

        return record;
    }

    /** Every hostile blob: the texts wrapped, framing faults of a real blob, older records. */
    inline std::vector<juce::MemoryBlock> blobs (const juce::MemoryBlock& real)
    {
        std::vector<juce::MemoryBlock> result;

        for (const auto& text : texts())
            result.push_back (blobWithText (text));

        const auto* bytes = static_cast<const char*> (real.getData());
        const auto realText = textOf (real);

        result.emplace_back (bytes, 4);                    // magic only
        result.push_back (blobWithText ({}));              // length 0
        result.emplace_back (bytes, real.getSize() / 2);   // truncated
        result.emplace_back (bytes, real.getSize() - 1);   // no final zero

        for (const juce::uint32 length : { 0xffffffffu, 0x7fffffffu, 1u })   // negative, long, short lengths
        {
            auto framed = real;
            std::memcpy (static_cast<char*> (framed.getData()) + 4, &length, 4);
            result.push_back (framed);
        }

        auto wrongMagic = real;
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        result.push_back (wrongMagic);

        for (const auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -1.0e30f, 0.5f })
            for (const size_t leading : { (size_t) 0, (size_t) 4 })
                result.push_back (oldRecord (value, leading));

        return result;
    }

    /** A real blob or program text mutated: damaged as the processor stress run damages states, a
        run of random bytes, a piece repeated, a value replaced by a hostile number, or a nested
        start inserted. */
    inline juce::MemoryBlock mutate (const juce::MemoryBlock& real, std::mt19937& random)
    {
        auto blob = real;
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        const auto size = blob.getSize();

        switch (random() % 5)
        {
            case 0:
                ProcessorStressSteps::damage (blob, random);
                break;

            case 1:
                for (auto at = random() % size, end = std::min (size, at + 1 + random() % 16); at < end; ++at)
                    bytes[at] = (unsigned char) random();
                break;

            case 2:
            {
                const auto at = random() % size;
                const auto length = std::min (size - at, (size_t) (1 + random() % 64));
                blob.insert (static_cast<const char*> (real.getData()) + at, length, at);   // from the original: the insert moves the copy
                break;
            }

            case 3:
            {
                const char* const numbers[] = { "nan", "-inf", "1e999999999999", "-0", "0x1p3", "", "1e-45", "3.4e38", "\"" };
                std::string text (static_cast<const char*> (real.getData()), size);
                const auto quote = text.find ('"', random() % size);

                if (quote != std::string::npos)
                    text.insert (quote + 1, numbers[random() % std::size (numbers)]);

                blob.replaceAll (text.data(), text.size());
                break;
            }

            default:
                blob.insert ("<a><b>", 6, random() % size);
                break;
        }

        // Half the time the length field follows the mutation, so the whole text is read.
        if (blob.getSize() >= 9 && std::memcmp (blob.getData(), "VC2!", 4) == 0 && random() % 2 == 0)
        {
            const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (blob.getSize() - 9));
            std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
        }

        return blob;
    }
}
