// libFuzzer target: any bytes through the TBP framer in blocks, every framed message through its readers,
// and the same bytes as a raw frame of both message classes.
#include "messages/CoreHooks.h"
#include "messages/MsgDesc.h"
#include "protocols/tbp/TbpMsg.h"
#include "protocols/tbp/TbpProtocol.h"
#include "xml/XmlNode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

class QuietPrinter : public hooks::ILinePrinter
{
public:
    void PrintLine(std::string_view) override {}
};

// Reads every value of a tree (each read is bounded by the frame).
void Walk(CMsgField* node)
{
    if (node == nullptr)
        return;
    (void)node->GetValueText();
    for (int i = 0; i < node->GetChildCount(); ++i)
        Walk(node->GetChild(i));
}

void Exercise(CMsgBase* message)
{
    auto* tbpMessage = static_cast<CTbpMsgBase*>(message);
    if (!tbpMessage->Validate())
        __builtin_trap(); // the framer delivers validated frames only
    (void)message->GetTraceText();
    (void)message->GetNmeaSentence();
    std::string text;
    std::uint32_t number = 0;
    platform::SystemTime time{};
    (void)message->ParseTagHeader(&text, &number, &time);
    message->LearnVersion();
    const std::uint8_t* wire = message->GetWireFrame();
    if (wire == nullptr || message->GetSize(true) > tbpMessage->Variant().capacity)
        __builtin_trap();
    if (CMsgDesc* desc = message->CreateDesc())
    {
        Walk(desc->GetRoot());
        desc->Release();
    }
    // The XML round trip is the slow part: keep it to small frames so the fuzzer stays fast.
    std::string xml;
    if (message->GetSize(false) <= 128 && message->WriteXml(&xml))
    {
        CXmlNode root;
        if (root.LoadFromString(xml) != nullptr)
        {
            CTbpMsgBase* back = tbpMessage->NewOfSameClass();
            (void)back->CreateFromXml(&root);
            back->Release();
        }
    }
}

void OnMessage(void*, CMsgBase* message)
{
    Exercise(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietPrinter printer;
    hooks::SetLinePrinter(&printer);

    // Block sizes come from the first byte, so splits at every place are tried.
    const std::size_t block = size > 0 ? 1u + data[0] % 64u : 1u;
    CTbpProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    protocol.SetMsgCallback(&OnMessage, nullptr);
    for (std::size_t pos = 0; pos < size; pos += block)
    {
        const std::size_t n = size - pos < block ? size - pos : block;
        (void)protocol.Feed(data + pos, static_cast<unsigned>(n));
    }

    // The same bytes as a raw frame in host order, and as data set through a description.
    for (CTbpMsgBase* message :
         {static_cast<CTbpMsgBase*>(CTbpMsg::Create()), static_cast<CTbpMsgBase*>(CTbpTransferMsg::Create())})
    {
        if (message->SetRawBytes(data, static_cast<unsigned>(size)))
            Exercise(message);
        message->SetStatus(MsgStatus::Ok);
        // Trees of large frames only repeat the same nodes: keep to small ones for speed.
        CMsgDesc* desc = message->GetSize(false) <= 256 ? message->CreateDesc() : nullptr;
        if (desc != nullptr)
        {
            (void)desc->SetBytes(data, static_cast<unsigned>(size));
            Walk(desc->GetRoot());
            desc->Release();
        }
        (void)message->GetSize(false);
        message->Release();
    }
    return 0;
}
