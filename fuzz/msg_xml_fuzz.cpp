// libFuzzer target: any bytes read as message XML into a message of a protocol (NMEA, both TBP frame
// variants, AGPS 3GPP and 3GPP2; which one follows from the input's length); every message made is
// written as XML again and read back once more. (Descriptions of any data part are the TBP message target's part.)
#include "messages/CoreHooks.h"
#include "protocols/agps/AgpsProtocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpMsg.h"
#include "xml/XmlNode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace
{

class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

// A message read from XML: its XML, its description, its bytes, and its XML read back by the same maker.
template <typename Make>
void Exercise(CMsgBase* message, Make&& make)
{
    if (message == nullptr)
        return;
    std::string xml;
    message->WriteXml(&xml);
    (void)message->GetTraceText();
    message->Release();
    CXmlNode again;
    if (again.LoadFromString(xml) != nullptr)
        if (CMsgBase* back = make(&again); back != nullptr)
            back->Release();
}

template <typename Msg>
CMsgBase* TbpFromXml(CXmlNode* element)
{
    Msg* message = Msg::Create();
    if (!message->CreateFromXml(element))
    {
        message->Release();
        return nullptr;
    }
    return message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietPrinter quiet;
    hooks::SetLinePrinter(&quiet);
    // A message's XML is a few kilobytes; longer inputs only repeat elements.
    if (size > 16384)
        return 0;
    CXmlNode root;
    if (root.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size)) == nullptr)
        return 0;

    // One maker an input, chosen by its length: trying every maker on every input cost five full
    // readings and writings (a maker builds a generic message of whatever it is given), and the
    // mutations that change the length carry each input to the other makers soon enough.
    static CNmeaProtocol nmea;
    static CAgps3gppProtocol agps3gpp;
    static CAgps3gpp2Protocol agps3gpp2;
    switch (size % 5)
    {
    case 0:
    case 1:
    case 2:
    {
        CProtocol* const protocols[] = {&nmea, &agps3gpp, &agps3gpp2};
        CProtocol* protocol = protocols[size % 5];
        Exercise(protocol->CreateMsgFromXml(&root),
                 [protocol](CXmlNode* element) { return protocol->CreateMsgFromXml(element); });
        break;
    }
    case 3:
        Exercise(TbpFromXml<CTbpMsg>(&root), TbpFromXml<CTbpMsg>);
        break;
    default:
        Exercise(TbpFromXml<CTbpTransferMsg>(&root), TbpFromXml<CTbpTransferMsg>);
        break;
    }
    return 0;
}
