// Helpers of the recording tests: a scratch folder, file reading, console-line capture and messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "messages/MsgBase.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "protocols/nmea/NmeaProtocol.h"
#include "protocols/tbp/TbpProtocol.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/tbp/TbpTestUtil.h"

namespace rectest
{

using coretest::ReadFile;
using tbptest::LineCapture;

// Splits at '\n' and drops one '\r' before it, so "a\r\n\r\nb" gives "a", "" and "b". A final
// newline adds no empty line, and empty text gives no lines.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Counts matches that do not overlap, since the search resumes behind each match: "aa" is found
// twice in "aaaa". The searched text must not be empty, or the position would never advance.
inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    {
        ++n;
    }
    return n;
}

// Every message a protocol makes of the bytes, each with one reference the caller releases.
inline std::vector<CMsgBase*> Decode(CProtocol& protocol, const std::string& bytes)
{
    std::vector<CMsgBase*> messages;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    protocol.SetMsgCallback(
        [](void* context, CMsgBase* message) {
            // The reference keeps the message alive after the callback returns; ReleaseAll gives
            // it back.
            message->AddRef();
            static_cast<std::vector<CMsgBase*>*>(context)->push_back(message);
        },
        &messages);
    protocol.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    // The callback's context points at the local vector, so it is detached before the function
    // returns.
    protocol.SetMsgCallback(nullptr, nullptr);
    return messages;
}

// Counterpart of Decode: drops one reference per message, then empties the list so that a second
// call releases nothing twice.
inline void ReleaseAll(std::vector<CMsgBase*>& messages)
{
    for (CMsgBase* message : messages)
    {
        message->Release();
    }
    messages.clear();
}

} // namespace rectest
