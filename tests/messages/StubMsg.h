// A minimal message class for the message-model tests: the abstract slots over a small byte buffer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "messages/MsgBase.h"

// Holds up to 16 bytes. destroyed (optional) is raised when the object is destroyed, so tests can see
// a Recycle that deletes.
class StubMsg : public CMsgBase
{
public:
    StubMsg() noexcept = default;
    explicit StubMsg(bool* destroyed) noexcept : destroyed_(destroyed) {}
    ~StubMsg() override
    {
        if (destroyed_ != nullptr)
        {
            *destroyed_ = true;
        }
    }

    bool CopyFrom(const CMsgBase* source) override
    {
        const auto* other = dynamic_cast<const StubMsg*>(source);
        if (other == nullptr)
        {
            return false;
        }
        bytes_ = other->bytes_;
        size_ = other->size_;
        return true;
    }
    bool CreateFromXml(CXmlNode*) override { return false; }
    bool CreateEmpty(const char*, const CMsgBase*) override { return false; }
    CMsgDialog* OpenDialog(IMsgOwner*, bool) override { return nullptr; }
    bool SetData(const std::uint8_t* bytes, unsigned length, bool) override
    {
        if (bytes == nullptr || length > bytes_.size())
        {
            return false;
        }
        std::memcpy(bytes_.data(), bytes, length);
        size_ = length;
        return true;
    }
    unsigned GetSize(bool) const override { return size_; }
    std::uint8_t* GetData(bool) override { return bytes_.data(); }
    const std::uint8_t* GetWireFrame() override { return bytes_.data(); }
    bool WriteXml(std::string*) override { return false; }
    bool IsErrorReply() const override { return false; }
    std::string GetTraceText() const override { return {}; }
    bool SetNmeaSentence(const char*) override { return false; }
    std::string GetNmeaSentence() const override { return {}; }

    // Test data that a fresh construction clears.
    int payload = 0;

private:
    bool* destroyed_ = nullptr;
    std::array<std::uint8_t, 16> bytes_{};
    unsigned size_ = 0;
};
