// Helpers of the TBP tests: console-line capture, host-order frames from the generator, 48-bit reals
// in data words, message and description handles, tree lookups and the outside XML check.
#pragma once

#include "messages/CoreHooks.h"
#include "messages/MsgBase.h"
#include "messages/MsgXml.h"
#include "protocols/tbp/TbpDesc.h"
#include "protocols/tbp/TbpFrame.h"
#include "protocols/tbp/TbpMsg.h"
#include "tools/tbpgen/TbpGen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tbptest
{

// Collects the console lines printed while it is installed.
class LineCapture : public hooks::ILinePrinter
{
public:
    LineCapture() { hooks::SetLinePrinter(this); }
    ~LineCapture() override { hooks::SetLinePrinter(nullptr); }
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    void PrintLine(std::string_view line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
    }
    // The lines so far, with the time of day of "*** hh:mm:ss ***" replaced by "TIME"; then forgets them.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (std::string line : lines_)
        {
            if (line.size() > 16 && line.compare(0, 4, "*** ") == 0 && line.compare(12, 4, " ***") == 0)
                line.replace(4, 8, "TIME");
            out.push_back(line);
        }
        lines_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A wire frame turned into the host word order the message classes hold.
inline std::vector<std::uint8_t> ToHost(std::vector<std::uint8_t> wire)
{
    for (std::size_t i = 0; i + 1 < wire.size(); i += 2)
        std::swap(wire[i], wire[i + 1]);
    return wire;
}

inline std::vector<std::uint8_t> HostFrame(const tbpgen::FrameSpec& spec)
{
    return ToHost(tbpgen::BuildWireFrame(spec));
}

// A 48-bit real into words[at..at+2]; an infinity as the receiver or a damaged frame may carry it, in
// the largest exponent (the encoder writes 0 for it).
inline void PutF48(std::vector<std::uint16_t>& words, std::size_t at, double value)
{
    std::uint16_t f[3] = {0, static_cast<std::uint16_t>(value > 0 ? 0x4000 : 0xC000), 0x7FFF};
    if (!std::isinf(value))
        tbp::EncodeFloat48(f, value);
    std::copy(f, f + 3, words.begin() + static_cast<std::ptrdiff_t>(at));
}

// Releases a message reference at the end of a scope.
struct MsgRelease
{
    void operator()(CMsgBase* message) const
    {
        if (message != nullptr)
            message->Release();
    }
};
template <class T> using MsgPtr = std::unique_ptr<T, MsgRelease>;

// A fresh message of the variant (1: CTbpMsg, 2: CTbpTransferMsg).
inline MsgPtr<CTbpMsgBase> NewMsg(int variant)
{
    return MsgPtr<CTbpMsgBase>(variant == 1 ? static_cast<CTbpMsgBase*>(CTbpMsg::Create())
                                            : CTbpTransferMsg::Create());
}

// A received message: the generator's frame through the framer's entry, which must take it.
inline MsgPtr<CTbpMsgBase> Received(const tbpgen::FrameSpec& spec)
{
    auto msg = NewMsg(spec.variant);
    const std::vector<std::uint8_t> host = HostFrame(spec);
    EXPECT_TRUE(msg->SetRawBytes(host.data(), static_cast<unsigned>(host.size())));
    return msg;
}

inline MsgPtr<CTbpMsgBase> Received(int variant, std::uint16_t id, const std::vector<std::uint8_t>& data,
                                    std::uint8_t sender = 1)
{
    tbpgen::FrameSpec spec;
    spec.variant = variant;
    spec.id = id;
    spec.sender = sender;
    spec.data = data;
    return Received(spec);
}

// Releases a description reference at the end of a scope.
struct DescRelease
{
    void operator()(CMsgDesc* d) const { d->Release(); }
};
using DescPtr = std::unique_ptr<CTbpMsgDescBase, DescRelease>;

// A new description of the message (it holds its own reference on the message).
inline DescPtr Describe(CTbpMsgBase& msg)
{
    return DescPtr(static_cast<CTbpMsgDescBase*>(msg.CreateDesc()));
}

// The node at a path of XML names, such as \TBP_Datapart\AppCmd, or null.
inline CMsgField* Find(CMsgDesc& desc, std::string_view path)
{
    CMsgField* field = nullptr;
    FindMsgFieldByPath(&desc, path, -1, &field);
    return field;
}

// The child of that name (null node or no such child: null).
inline CMsgField* Child(const CMsgField* node, std::string_view name)
{
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
        if (node->GetChild(i)->GetName() == name)
            return node->GetChild(i);
    return nullptr;
}

// The payload group "TBP Datapart", or null.
inline CMsgField* Payload(CMsgDesc& desc)
{
    return Child(desc.GetRoot(), "TBP Datapart");
}

inline std::vector<std::string> ChildNames(const CMsgField* node)
{
    std::vector<std::string> names;
    for (int i = 0; node != nullptr && i < node->GetChildCount(); ++i)
        names.push_back(node->GetChild(i)->GetName());
    return names;
}

// The XML is well formed for an outside checker. The test command installs xmllint; a missing tool
// is a failure, not a pass.
inline void ExpectXmllintAccepts(const std::string& xml, const std::string& label)
{
    static const bool haveXmllint = std::system("command -v xmllint > /dev/null 2>&1") == 0;
    if (!haveXmllint)
    {
        ADD_FAILURE() << "xmllint is not installed (Debian package libxml2-utils)";
        return;
    }
    const auto path = std::filesystem::temp_directory_path() /
                      ("sarlo_tbp_" + label + "_" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << xml;
    }
    const std::string command = "xmllint --noout '" + path.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << xml.substr(0, 400);
    std::filesystem::remove(path);
}

} // namespace tbptest
