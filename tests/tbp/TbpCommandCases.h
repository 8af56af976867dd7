// TBP configuration command vectors of both frame variants: command records with the data words they
// build and, where worked out, the whole frame on the wire. One table, read by the command tests and by
// the command dialog tests, which compare what the dialogs put on the wire with these frames.
#pragma once

#include "messages/FieldId.h"
#include "messages/FieldValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tbpcmd
{

using Bytes = std::vector<std::uint8_t>;

inline CFieldRecord Record(std::initializer_list<std::pair<int, std::uint32_t>> words)
{
    CFieldRecord record;
    for (const auto& [id, value] : words)
        record.GetField(id)->SetUInt(value);
    return record;
}

// The record with its output masks (key 10) set to the words.
inline CFieldRecord WithMasks(CFieldRecord record, const std::vector<std::uint16_t>& masks)
{
    record.GetField(FieldId::OutputMasks)->SetWordArray(masks.data(), static_cast<int>(masks.size()));
    return record;
}

inline std::vector<std::uint16_t> Padded(std::vector<std::uint16_t> words, std::size_t size)
{
    words.resize(size, 0);
    return words;
}

// An output setting of the first variant: protocol TBP, port 1, 1000, 115200 and the masks 1, 0, 5.
inline CFieldRecord FirstOutputSet()
{
    return WithMasks(Record({{FieldId::CommandClass, 101},
                             {FieldId::Command, 300},
                             {FieldId::OutputProtocol, 201},
                             {FieldId::OutputPort, 1},
                             {FieldId::OutputInterval, 1000},
                             {FieldId::OutputSpeed, 115200},
                             {FieldId::OutputMaskCount, 3}}),
                     {1, 0, 5});
}

struct Case
{
    const char* label;
    int variant;
    CFieldRecord record;
    std::vector<std::uint16_t> data; // the data words
    Bytes wire;                      // the whole frame on the wire, when the example gives it
};

inline const std::vector<Case>& Cases()
{
    // Output settings the way the command dialogs fill them: TBP port at 115200 with the always
    // offered messages 0x203 to 0x207, or NMEA port at 4800 with no message but the empty-mask 29.
    const CFieldRecord tbpPort = WithMasks(Record({{1, 101}, {2, 300}, {8, 201}, {11, 0}, {12, 1000}, {13, 115200}, {9, 50}}),
                                           Padded({0x203, 0x204, 0x205, 0x206, 0x207}, 50));
    const CFieldRecord nmeaPort = WithMasks(Record({{1, 101}, {2, 300}, {8, 200}, {11, 0}, {12, 1000}, {13, 4800}, {9, 50}}),
                                            Padded({29}, 50));
    static const std::vector<Case> cases = {
        {"first version query", 1, Record({{1, 100}, {2, 302}}), Padded({0, 9, 0, 0}, 59), {}},
        {"first version set", 1, Record({{1, 101}, {2, 302}}), {1, 9, 0, 0}, {}},
        {"first output set",
         1,
         FirstOutputSet(),
         Padded({1, 0, 0, 110, 0x0101, 1, 1000, 0xC200, 0x0001, 1}, 59),
         {}},
        {"second version query",
         2,
         Record({{1, 100}, {2, 302}}),
         {9, 0x1100, 0, 42, 0},
         {0x54, 0x4B, 0x00, 0x08, 0x02, 0x06, 0x00, 0x1F, 0x00, 0x05, 0x00,
          0x09, 0x11, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x12, 0x34}},
        {"second control",
         2,
         Record({{1, 102}, {2, 301}, {5, 400}, {6, 600}, {7, 500}}),
         {10, 0x0201, 0, 0, 0, 0, 0, 0, 0},
         {0x54, 0x4B, 0x00, 0x0C, 0x02, 0x06, 0x00, 0x1F, 0x00, 0x09, 0x00, 0x0A, 0x02, 0x01, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}},
        // Control actions: class, section 10, subsection, (first variant: length 0), mode, sleep, window.
        {"first stop", 1, Record({{1, 102}, {2, 301}, {5, 400}, {6, 600}, {7, 500}}), {2, 10, 0, 0, 0, 0, 0}, {}},
        {"first cold start", 1, Record({{1, 102}, {2, 301}, {5, 401}, {6, 600}, {7, 500}}), {2, 10, 0, 0, 1, 0, 0}, {}},
        {"first sleep", 1, Record({{1, 102}, {2, 301}, {5, 405}, {6, 601}, {7, 500}}), {2, 10, 0, 0, 4, 1, 0}, {}},
        {"second cold start",
         2,
         Record({{1, 102}, {2, 301}, {5, 401}, {6, 600}, {7, 500}}),
         {10, 0x0201, 0, 1, 0, 0, 0, 0, 0},
         {}},
        {"second sleep",
         2,
         Record({{1, 102}, {2, 301}, {5, 405}, {6, 601}, {7, 500}}),
         {10, 0x0201, 0, 4, 1, 0, 0, 0, 0},
         {}},
        // Datum: a query of section 13, and the selection (section 16) of datum 5.
        {"first datum query", 1, Record({{1, 100}, {2, 303}}), Padded({0, 13, 0, 0}, 59), {}},
        {"second datum query", 2, Record({{1, 100}, {2, 303}}), {13, 0x1100, 0, 20, 0}, {}},
        {"first datum select", 1, Record({{1, 101}, {2, 304}, {21, 5}}), {1, 16, 0, 2, 5}, {}},
        {"second datum select", 2, Record({{1, 101}, {2, 304}, {21, 5}}), {16, 1, 0, 5, 0}, {}},
        // Output settings: first variant class, section, subsection, 110 bytes, protocol, port,
        // interval, speed (low word first), masks from word 9; second variant section, class,
        // subsection, protocol, port, interval, padding, speed, masks from word 9.
        {"first TBP port",
         1,
         tbpPort,
         Padded({1, 0, 0, 110, 0x0101, 0, 1000, 0xC200, 0x0001, 0x203, 0x204, 0x205, 0x206, 0x207}, 59),
         {}},
        {"second TBP port",
         2,
         tbpPort,
         Padded({0, 1, 0, 0x0101, 0, 1000, 0, 0xC200, 0x0001, 0x203, 0x204, 0x205, 0x206, 0x207}, 59),
         {}},
        {"first NMEA port", 1, nmeaPort, Padded({1, 0, 0, 110, 0, 0, 1000, 0x12C0, 0, 29}, 59), {}},
        {"second NMEA port", 2, nmeaPort, Padded({0, 1, 0, 0, 0, 1000, 0, 0x12C0, 0, 29}, 59), {}},
    };
    return cases;
}

// The row with that label; fails the test when there is none.
inline const Case& Find(const std::string& label)
{
    for (const Case& c : Cases())
    {
        if (label == c.label)
            return c;
    }
    ADD_FAILURE() << "no command row " << label;
    return Cases().front();
}

} // namespace tbpcmd
