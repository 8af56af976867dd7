// sarlo-tbpgen: writes TBP test frames (wire order) to a file or standard output.
#include "platform/Numbers.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "tools/tbpgen/TbpGen.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Turns the command line into one frame description, has the wire bytes built from it and writes
// them to a file or standard output. Options are applied from left to right to one shared spec, so
// a later option replaces what an earlier one set. With --all the spec serves as a template:
// variant, sender and flags stay, while ID and data are replaced for each catalogue row. The
// frames are collected in memory before the output is opened, so a bad option leaves an existing
// output file untouched.
const char* const kHelp =
    "usage: sarlo-tbpgen [options]\n"
    "Writes TBP frames in wire order (every 16-bit word high byte first).\n"
    "\n"
    "options:\n"
    "  --variant 1|2     frame variant: 1 signature \"Tk\", 2 signature \"TK\" (default 2)\n"
    "  --id HEX          message ID, e.g. 0206 (default 0)\n"
    "  --sender N        sender ID (default 1); --flags N: flags byte (default 0)\n"
    "  --words W,W,...   data words in hexadecimal\n"
    "  --text TEXT       data part: the text, its zero byte, padded to a whole word\n"
    "  --pattern N       N data words of a pseudo-random pattern (with --seed S)\n"
    "  --all             one frame per catalogue ID of the variant, with pattern data\n"
    "  -o FILE           output file (default: standard output)\n";

// The value is parsed into 32 bits and checked before narrowing, so 1FFFF is refused instead of
// becoming FFFF. On failure out keeps its old value.
bool ParseHexWord(std::string_view text, std::uint16_t& out)
{
    std::uint32_t value = 0;
    if (!platform::ParseUIntExact(text, value, 16) || value > 0xFFFF)
        return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

// The result is the exit code: 2 for a bad option or an output that cannot be opened, apart from
// the 1 that main returns when writing fails.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "sarlo-tbpgen: %s (see --help)\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    tbpgen::FrameSpec spec;
    bool all = false;
    // --pattern draws its data with the seed known at that point, so --seed affects it only when
    // given first; --all uses the final seed.
    std::uint32_t seed = 1;
    std::uint32_t pattern = 0;
    std::string output;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::uint32_t number = 0;
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // The conditions consume the value with ++i while testing it. A value that fails its check
        // falls through to the last else, which ends the program, so the moved index does not
        // matter.
        if (arg == "--all")
            all = true;
        else if (arg == "--variant" && hasValue && platform::ParseUIntExact(argv[++i], number) &&
                 (number == 1 || number == 2))
            spec.variant = static_cast<int>(number);
        else if (arg == "--id" && hasValue && ParseHexWord(argv[++i], spec.id))
            continue;
        else if (arg == "--sender" && hasValue && platform::ParseUIntExact(argv[++i], number) && number < 256)
            spec.sender = static_cast<std::uint8_t>(number);
        else if (arg == "--flags" && hasValue && platform::ParseUIntExact(argv[++i], number) && number < 256)
            spec.flags = static_cast<std::uint8_t>(number);
        else if (arg == "--seed" && hasValue && platform::ParseUIntExact(argv[++i], seed))
            continue;
        else if (arg == "--pattern" && hasValue && platform::ParseUIntExact(argv[++i], pattern))
            spec.data = tbpgen::PatternData(pattern, seed);
        else if (arg == "--text" && hasValue)
            spec.data = tbpgen::TextToData(argv[++i]);
        else if (arg == "--words" && hasValue)
        {
            std::vector<std::uint16_t> words;
            std::string_view list = argv[++i];
            while (!list.empty())
            {
                const std::size_t comma = list.find(',');
                std::uint16_t word = 0;
                if (!ParseHexWord(list.substr(0, comma), word))
                    return Fail("bad word list");
                words.push_back(word);
                // Without a comma the word was the rest of the list and the loop ends. A trailing
                // comma ends it too, without adding a word.
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
            spec.data = tbpgen::WordsToData(words);
        }
        else if (arg == "-o" && hasValue)
            output = argv[++i];
        else
            return Fail("bad option " + arg);
    }

    std::vector<std::uint8_t> bytes;
    if (all)
    {
        const tbp::TbpCatalogEntry* rows =
            spec.variant == 1 ? tbp::GetTbpMsgCatalog() : tbp::GetTbpTransferMsgCatalog();
        // A row with an empty name marks the end of the catalogue.
        for (const tbp::TbpCatalogEntry* row = rows; row->name[0] != '\0'; ++row)
        {
            if (row->id == 0)
                continue;
            spec.id = row->id;
            // ID 0x0206 is 518, and 518 % 64 gives 6 data words. Adding the ID to the seed gives
            // each ID its own seed while the run stays repeatable.
            spec.data = tbpgen::PatternData(row->id % 64u, seed + row->id);
            const auto frame = tbpgen::BuildWireFrame(spec);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
    }
    else
        bytes = tbpgen::BuildWireFrame(spec);

    std::FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (out == nullptr)
        return Fail("cannot open " + output);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != stdout)
        std::fclose(out);
    return written ? 0 : 1;
}
