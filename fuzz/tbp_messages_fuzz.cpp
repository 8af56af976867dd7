// libFuzzer target: random data parts for every catalogued TBP message ID of both variants, through the
// description (every node's value text, message XML) and every navigation getter.
#include "messages/CoreHooks.h"
#include "messages/FieldId.h"
#include "messages/FieldValue.h"
#include "messages/MsgDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "tools/tbpgen/TbpGen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Builds one framed TBP message of a catalogued ID from the input bytes and drives it through its
// getters, description tree, XML writer and memory requests. The catalogue tables supply the IDs,
// the frame builder wraps the data part, and a byte swap gives the raw form the message object
// takes. Results are thrown away; the one explicit check is the size trap at the end. The silent
// printer keeps report lines from slowing the runs.
class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

void Walk(CMsgField* node)
{
    // A null node ends the recursion, so callers may pass GetRoot() or GetChild() unchecked.
    if (node == nullptr)
        return;
    (void)node->GetValueText();
    CMsgFieldFormat format;
    (void)node->GetFormat(format);
    for (int i = 0; i < node->GetChildCount(); ++i)
        Walk(node->GetChild(i));
}

void AskEverything(CMsgBase& m)
{
    platform::SystemTime utc{};
    bool valid = false;
    std::uint16_t w = 0;
    std::uint32_t d = 0;
    double a = 0;
    double b = 0;
    double c = 0;
    int i = 0;
    int j = 0;
    (void)m.GetUtcTime(&utc, &valid);
    (void)m.GetWeekTow(&w, &a);
    (void)m.GetEcefPosition(&a, &b, &c);
    (void)m.GetLatLon(&a, &b);
    (void)m.GetEcefVelocity(&a, &b, &c);
    (void)m.GetEnuVelocity(&a, &b, &c);
    (void)m.GetSpeedHeading(&a, &b);
    (void)m.GetSatsUsedCount(&w);
    (void)m.GetFixMode(&i, &j);
    (void)m.GetFigureOfMerit(&a);
    (void)m.GetReceiverSeconds(&d);
    (void)m.GetDatumId(&w);
    (void)m.GetVisListPosition(&a, &b, &c);
    // One record serves all the getters below and is not cleared between them here, so each must
    // cope with fields already present.
    CFieldRecord r;
    (void)m.GetAltitude(&r);
    (void)m.GetDops(&r);
    (void)m.GetUtcIono(&r);
    (void)m.GetEphemeris(&r);
    (void)m.GetAlmanac(&r);
    (void)m.GetPrnControl(&r);
    (void)m.GetEphemerisPrn(&r);
    (void)m.GetAlmanacPrn(&r);
    (void)m.GetAcqMasks(&r);
    (void)m.GetAcqData(&r);
    (void)m.GetSubframe(&r);
    (void)m.GetTimebase(&r);
    (void)m.GetMemoryData(&r);
    std::vector<std::string> irqs;
    std::vector<std::string> tasks;
    (void)m.GetProfilerData(&r, irqs, tasks);
    // The update calls take whatever GetSatInfo left in the list, which may be nothing.
    CFieldRecordArray list;
    (void)m.GetSatInfo(list);
    (void)m.UpdateSatInView(list);
    (void)m.UpdateSatUsage(list);
    (void)m.GetVisibilityList(list);
    (void)m.GetTrackData(list);
    (void)m.GetSamplingTime(&d, list);
}

std::vector<std::uint16_t> CatalogIds(const tbp::TbpCatalogEntry* row)
{
    std::vector<std::uint16_t> ids;
    // The table has no count: a row with an empty name ends it. Rows with ID 0 are skipped and
    // repeated IDs are kept.
    for (; row->name[0] != '\0'; ++row)
        if (row->id != 0)
            ids.push_back(row->id);
    return ids;
}

} // namespace

// Input: byte 0 picks the variant and the catalogue row, byte 1 how the data length is stated (as built,
// or one word shorter or longer than the data given, as a receiver might), the rest is the data part.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static because SetLinePrinter stores only the pointer, which stays installed after this call
    // returns.
    static QuietPrinter printer;
    hooks::SetLinePrinter(&printer);
    static const std::vector<std::uint16_t> first = CatalogIds(tbp::GetTbpMsgCatalog());
    static const std::vector<std::uint16_t> second = CatalogIds(tbp::GetTbpTransferMsgCatalog());
    if (size < 2)
        return 0;

    const int variant = (data[0] & 0x80) != 0 ? 2 : 1;
    const std::vector<std::uint16_t>& ids = variant == 1 ? first : second;
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    // The modulo keeps the low seven bits inside the list, which must not be empty. Byte 0x85
    // picks variant 2 and index 5 (modulo the list size).
    spec.id = ids[(data[0] & 0x7F) % ids.size()];
    const std::size_t maxBytes =
        2 * (variant == 1 ? tbpgen::kMaxDataWordsFirst : tbpgen::kMaxDataWordsSecond);
    spec.data.assign(data + 2, data + 2 + (size - 2 < maxBytes ? size - 2 : maxBytes));
    // Rounds up to whole words: 5 data bytes count as 3 words. The word count above 0 is required
    // below, since 0 - 1 would wrap to 65535.
    const auto words = static_cast<std::uint16_t>((spec.data.size() + 1) / 2);
    if ((data[1] & 3) == 1 && words > 0)
        spec.dataLength = static_cast<std::uint16_t>(words - 1);
    else if ((data[1] & 3) == 2)
        spec.dataLength = static_cast<std::uint16_t>(words + 1); // last data word doubles as the footer

    std::vector<std::uint8_t> frame = tbpgen::BuildWireFrame(spec);
    // Swaps the two bytes of each 16-bit word, wire order to host order. The bound k + 1 leaves an
    // odd last byte alone.
    for (std::size_t k = 0; k + 1 < frame.size(); k += 2)
        std::swap(frame[k], frame[k + 1]);

    CTbpMsgBase* message =
        variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create()) : CTbpTransferMsg::Create();
    if (message->SetRawBytes(frame.data(), static_cast<unsigned>(frame.size())))
    {
        AskEverything(*message);
        if (CMsgDesc* desc = message->CreateDesc())
        {
            Walk(desc->GetRoot());
            desc->Release();
        }
        std::string xml;
        (void)message->WriteXml(&xml);
        // The memory operations build their requests from records of any content.
        CFieldRecord r;
        // The product is cut to 32 bits, so the address varies with the input size: size 2 gives
        // 1013904226.
        r.GetField(FieldId::MemAddress)->SetDword(static_cast<std::uint32_t>(size * 2654435761u));
        r.GetField(FieldId::MemLength)->SetWord(static_cast<std::uint16_t>(data[1]));
        // Length and data disagree on purpose from 70 up: data[1] = 200 states a length of 200 but
        // supplies 60 words.
        const std::vector<std::uint16_t> words16(data[1] % 70, 0xABCD);
        r.GetField(FieldId::MemData)->SetWordArray(words16.data(), static_cast<int>(words16.size()));
        (void)message->SetMemoryRequest(&r);
        (void)message->SetMemoryData(&r);
        // Checked after both memory calls, as they may have changed the message; its full size
        // must still fit the variant's capacity.
        if (message->GetSize(true) > message->Variant().capacity)
            __builtin_trap();
    }
    // Runs whether or not the frame was accepted, so no message leaks between runs.
    message->Release();
    return 0;
}
