// The "$PTRK" command and answer vectors: command records with the sentences they build, and received
// answers with the records they decode into. One table, read by the sentence tests and by the command
// dialog tests, which compare what the dialogs put on the wire with these sentences.
#pragma once

#include "messages/FieldValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ptrktest
{

// One key of a command record with its stored type and value.
struct Key
{
    // The type decides which of the following members carries the value: number for the four
    // integer types, text for a string, words for an array. The others keep their empty defaults.
    int id;
    FieldValueType type;
    // 64 bits hold both an unsigned 32-bit value and a negative signed one unchanged; Fill and
    // ExpectRecord narrow it to the type of the key.
    std::int64_t number = 0;
    std::string text;
    std::vector<std::uint16_t> words;
};

// These short makers keep the table rows readable and tie each key to one stored type. W(23, 1)
// and I(23, 1) are different expectations, since ExpectRecord compares the type as well as the
// number.
inline Key W(int id, std::int64_t value)
{
    return {id, FV_WORD, value, {}, {}};
}
inline Key D(int id, std::int64_t value)
{
    return {id, FV_DWORD, value, {}, {}};
}
inline Key I(int id, std::int64_t value)
{
    return {id, FV_INT, value, {}, {}};
}
inline Key L(int id, std::int64_t value)
{
    return {id, FV_LONG, value, {}, {}};
}
inline Key S(int id, std::string text)
{
    return {id, FV_STRING, 0, std::move(text), {}};
}
inline Key WA(int id, std::vector<std::uint16_t> words)
{
    return {id, FV_WORD_ARRAY, 0, {}, std::move(words)};
}

// Returns void because FAIL() leaves the function with a plain return. Keys before an unsupported
// one have been stored by then. The result of GetField is used at once, so the record must supply
// a value object for an id it does not hold yet.
inline void Fill(CFieldRecord& record, const std::vector<Key>& keys)
{
    for (const Key& key : keys)
    {
        CFieldValue* value = record.GetField(key.id);
        switch (key.type)
        {
        case FV_WORD:
            value->SetWord(static_cast<std::uint16_t>(key.number));
            break;
        case FV_DWORD:
            value->SetDword(static_cast<std::uint32_t>(key.number));
            break;
        case FV_INT:
            value->SetInt(static_cast<std::int32_t>(key.number));
            break;
        case FV_LONG:
            value->SetLong(static_cast<std::int32_t>(key.number));
            break;
        case FV_STRING:
            value->SetString(key.text);
            break;
        case FV_WORD_ARRAY:
            // The count is taken from the vector and is independent of the key that announces a
            // count to the command builder. This lets a row announce 40 entries while its array
            // holds one.
            value->SetWordArray(key.words.data(), static_cast<int>(key.words.size()));
            break;
        default:
            FAIL() << "unsupported type in the test table";
        }
    }
}

// The record holds exactly the expected keys with values; every other command-record key is empty.
inline void ExpectRecord(CFieldRecord& record, const std::vector<Key>& keys)
{
    // The bound belongs to the check: a key above 86 would be compared neither for its value nor
    // for its absence, so a table row that uses one needs a higher bound.
    for (int id = 1; id <= 86; ++id)
    {
        SCOPED_TRACE("key " + std::to_string(id));
        // The search runs on after a match, so with a repeated id the last entry counts, in line
        // with the order in which Fill stores them.
        const Key* expected = nullptr;
        for (const Key& key : keys)
            if (key.id == id)
                expected = &key;
        if (expected == nullptr)
        {
            // A key may be absent or present without a value; both count as empty. Contains is
            // asked first, so GetField is called here only for ids the record holds.
            EXPECT_TRUE(!record.Contains(id) || record.GetField(id)->IsEmpty());
            continue;
        }
        // This has to be an assertion that ends the function, because the next line dereferences
        // the field.
        ASSERT_TRUE(record.Contains(id));
        const CFieldValue& value = *record.GetField(id);
        // The stored type is settled before the value is read, so the switch below uses the
        // accessor that fits it. A WORD where an INT is expected fails here even when the numbers
        // agree.
        ASSERT_EQ(value.GetType(), expected->type);
        switch (expected->type)
        {
        case FV_WORD:
        case FV_DWORD:
            EXPECT_EQ(value.AsUInt(), static_cast<std::uint32_t>(expected->number));
            break;
        case FV_INT:
        case FV_LONG:
            EXPECT_EQ(value.AsInt(), static_cast<std::int32_t>(expected->number));
            break;
        case FV_STRING:
            EXPECT_EQ(std::string(value.GetText()), expected->text);
            break;
        case FV_WORD_ARRAY:
        {
            // A null array counts as an empty list, and GetCount is used only with a real pointer.
            // The comparison covers the length too: an answer list {0x203, 0x204, 0} must keep its
            // closing zero.
            const std::uint16_t* words = value.GetWordArray();
            std::vector<std::uint16_t> actual;
            if (words != nullptr)
                actual.assign(words, words + value.GetCount());
            EXPECT_EQ(actual, expected->words);
            break;
        }
        default:
            FAIL() << "unsupported type in the test table";
        }
    }
}

enum class Direction
{
    Command, // the record builds the sentence (with checksum and CR LF)
    Answer   // the received sentence decodes into the record
};

// One row serves both directions. A command row is read from record to sentence, an answer row
// from sentence to record, and the last two members have a meaning only for answers.
struct PtrkCase
{
    const char* name;
    Direction direction;
    // For a command these are the keys to store before building; for an answer they are the
    // complete result, since ExpectRecord wants other keys empty. Row order of the keys does not
    // matter for the comparison.
    std::vector<Key> record;
    // The two digits after '*' are the exclusive or of the characters between '$' and '*'. For
    // "PTRK,STOP" the running value is 31 after "PTRK,", then 62, 36, 79 and finally 29, all in
    // hexadecimal. Changing a character of a row means working out its checksum again.
    std::string sentence;
    // False does not mean an empty record: the "setting answer" row expects false and still lists
    // three decoded keys.
    bool decodeResult = false; // answers only
    // The two version layouts differ in where the TBP field stands: sixth in the first variant,
    // fourth in the second, counting from CFG_R as the first. A row whose version fits neither
    // expects 0 and no version keys.
    std::int32_t learned = 0;  // answers only: the variant learned afterwards
};

// The table is built at the first call and then shared by reference, so tests can keep pointers to
// rows, and other static objects may use it during their own set-up.
inline const std::vector<PtrkCase>& PtrkCases()
{
    // Mask entries are written in hexadecimal and zeros are skipped, so {0, 0x1D, 0} gives "1D".
    // In answers "TBP_01.00" decodes to 256, which is 1 * 256 + 0, and "TBP_00.09" to 9. The
    // overlong number 2147483647999 stops at 2147483647, the largest signed 32-bit value. A
    // missing last field in the control answer reads like 0 and gives 500, where 02 gives 502.
    static const std::vector<PtrkCase> cases = {
        // ---- commands ----
        {"version query", Direction::Command, {W(1, 100), W(2, 302)}, "$PTRK,GETCONFIG,09*48\r\n"},
        {"output query", Direction::Command, {W(1, 100), W(2, 300), W(3, 0)}, "$PTRK,GETCONFIG,00*41\r\n"},
        {"pinning query", Direction::Command, {W(1, 100), W(2, 305)}, "$PTRK,GETCONFIG,17*47\r\n"},
        {"cold start", Direction::Command, {W(1, 102), W(2, 301), W(5, 401)}, "$PTRK,START,COLD*59\r\n"},
        {"warm start", Direction::Command, {W(1, 102), W(2, 301), W(5, 402)}, "$PTRK,START,WARM*54\r\n"},
        {"hot start", Direction::Command, {W(1, 102), W(2, 301), W(5, 403)}, "$PTRK,START,HOT*0E\r\n"},
        {"fast start", Direction::Command, {W(1, 102), W(2, 301), W(5, 404)}, "$PTRK,START,FAST*5D\r\n"},
        {"auto start", Direction::Command, {W(1, 102), W(2, 301), W(5, 405)}, "$PTRK,START,AUTO*52\r\n"},
        {"stop wins over sleep",
         Direction::Command,
         {W(1, 102), W(2, 301), W(5, 400), W(6, 601)},
         "$PTRK,STOP*29\r\n"},
        {"sleep", Direction::Command, {W(1, 102), W(2, 301), W(5, 401), W(6, 601)}, "$PTRK,SLEEP*7E\r\n"},
        {"TBP in and out at 115200",
         Direction::Command,
         {W(1, 101), W(2, 300), W(8, 201), W(11, 0), W(12, 1000), D(13, 115200), W(9, 5),
          WA(10, {0x203, 0x204, 0x205, 0x206, 0x207})},
         "$PTRK,CONFIG,00,0101,00,1000,115200,203,204,205,206,207*0C\r\n"},
        {"mask list skips zero entries",
         Direction::Command,
         {W(1, 101), W(2, 300), W(8, 200), W(11, 2), W(12, 1), D(13, 9600), W(9, 3), WA(10, {0, 0x1D, 0})},
         "$PTRK,CONFIG,00,0000,02,1,9600,1D*72\r\n"},
        {"mask key that is no array",
         Direction::Command,
         {W(1, 101), W(2, 300), W(8, 1), W(12, 1), D(13, 9600), W(9, 9), D(10, 5)},
         "$PTRK,CONFIG,00,0100,00,1,9600,*04\r\n"},
        {"mask count beyond the array",
         Direction::Command,
         {W(1, 101), W(2, 300), W(8, 1), W(12, 1), D(13, 9600), W(9, 40), WA(10, {0x1D})},
         "$PTRK,CONFIG,00,0100,00,1,9600,1D*71\r\n"},
        {"control setting",
         Direction::Command,
         {W(1, 101), W(2, 301), W(5, 405), W(6, 601), W(7, 502)},
         "$PTRK,CONFIG,10,04,01,02*3D\r\n"},
        {"datum select", Direction::Command, {W(1, 101), W(2, 304), W(21, 5)}, "$PTRK,CONFIG,16,05*39\r\n"},
        {"stop", Direction::Command, {W(1, 102), W(2, 301), W(5, 400), W(6, 600), W(7, 500)}, "$PTRK,STOP*29\r\n"},
        {"datum query", Direction::Command, {W(1, 100), W(2, 303)}, "$PTRK,GETCONFIG,13*43\r\n"},
        {"NMEA out at 4800 with GGA GSA GSV RMC",
         Direction::Command,
         {W(1, 101), W(2, 300), W(8, 200), W(11, 0), I(12, 1000), D(13, 4800), I(9, 50),
          WA(10, {0x1D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
         "$PTRK,CONFIG,00,0000,00,1000,4800,1D*43\r\n"},
        {"NMEA out at 9600 with GGA GSA GSV RMC",
         Direction::Command,
         {W(1, 101), W(2, 300), W(8, 200), W(11, 0), I(12, 1000), D(13, 9600), W(9, 1), WA(10, {0x1D})},
         "$PTRK,CONFIG,00,0000,00,1000,9600,1D*40\r\n"},

        // ---- answers ----
        {"output answer",
         Direction::Answer,
         {W(1, 100), W(2, 300), W(3, 0), W(8, 257), W(11, 1), W(12, 1000), D(13, 115200), W(9, 3),
          WA(10, {0x203, 0x204, 0})},
         "$PTRK,CFG_R,00,0101,01,1000,115200,203,204,0*4E",
         true},
        // The checksum field is no mask entry: the list ends with the missing field's 0.
        {"output answer without closing zero",
         Direction::Answer,
         {W(1, 100), W(2, 300), W(3, 0), W(8, 0x100), W(11, 0), W(12, 1), D(13, 9600), W(9, 2),
          WA(10, {0x1D, 0})},
         "$PTRK,CFG_R,00,0100,00,1,9600,1D*34",
         true},
        {"setting answer", Direction::Answer, {W(1, 101), W(2, 301), W(3, 0)}, "$PTRK,CFG_S,10*52", false},
        {"version answer, first variant",
         Direction::Answer,
         {W(1, 100), W(2, 302), W(3, 0), S(22, "V1"), W(23, 1), W(24, 2), W(27, 9), I(28, 3), I(29, 4),
          I(30, 5), L(33, 6)},
         "$PTRK,CFG_R,09,V1,1,2,TBP_00.09,3,4,5,6*05",
         true,
         1},
        {"version answer, second variant",
         Direction::Answer,
         {W(1, 100), W(2, 302), W(3, 0), S(22, "V2"), W(27, 256), W(23, 7), W(24, 8), I(28, 1), I(29, 2),
          I(30, 3), I(31, 4), I(32, 26000000)},
         "$PTRK,CFG_R,09,V2,TBP_01.00,7,8,1,2,3,4,26000000*2A",
         true,
         2},
        {"version answer, negative and overlong numbers",
         Direction::Answer,
         {W(1, 100), W(2, 302), W(3, 0), S(22, "V9"), W(23, 1), W(24, 2), W(27, 9), I(28, -3), I(29, 4),
          I(30, 5), L(33, 2147483647)},
         "$PTRK,CFG_R,09,V9,1,2,TBP_00.09,-3,4,5,2147483647999*25",
         true,
         1},
        {"version answer of another version",
         Direction::Answer,
         {W(1, 100), W(2, 302), W(3, 0)},
         "$PTRK,CFG_R,09,V3,TBP_02.00,7,8*04",
         true,
         0},
        {"control answer",
         Direction::Answer,
         {W(1, 100), W(2, 301), W(3, 0), W(5, 405), W(6, 601), W(7, 502)},
         "$PTRK,CFG_R,10,04,01,02*78",
         true},
        {"control answer with a missing field",
         Direction::Answer,
         {W(1, 100), W(2, 301), W(3, 0), W(5, 405), W(6, 601), W(7, 500)},
         "$PTRK,CFG_R,10,04,01*56",
         true},
        {"datum answer",
         Direction::Answer,
         {W(1, 100), W(2, 303), W(3, 0), S(19, "WGS84"), W(20, 7)},
         "$PTRK,CFG_R,13,1,2,3,4,5,WGS84,7*35",
         true},
        {"datum select answer",
         Direction::Answer,
         {W(1, 100), W(2, 304), W(3, 0), S(19, "TOKYO"), W(20, 2)},
         "$PTRK,CFG_R,16,1,2,3,4,5,TOKYO,2*3C",
         true},
        {"pinning answer", Direction::Answer, {W(1, 100), W(2, 305), W(3, 0)}, "$PTRK,CFG_R,17,1,2*57", true},
    };
    return cases;
}

// The sentence of the command row with that name; fails the test when there is none.
inline std::string CommandSentence(const std::string& name)
{
    for (const PtrkCase& c : PtrkCases())
    {
        // The direction is compared too, so an answer row that shares a name is passed over. Among
        // commands the first match wins, which makes unique names a rule of the table.
        if (c.direction == Direction::Command && name == c.name)
        {
            return c.sentence;
        }
    }
    // FAIL() cannot be used in a function that returns a value. ADD_FAILURE records the error and
    // lets the function go on, so the caller continues with an empty sentence.
    ADD_FAILURE() << "no command row " << name;
    return {};
}

} // namespace ptrktest
