// Tests of descriptions and field nodes, and of the line-printer and message-window hooks.
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/CoreHooks.h"
#include "messages/MsgDesc.h"
#include "tests/messages/StubMsg.h"

namespace
{

// A leaf showing one byte of the message as a decimal number; it logs its destruction.
class ByteField : public CMsgField
{
public:
    // The log may be null for tests that do not look at the order of destruction. It is not owned
    // and must outlive the field.
    ByteField(CMsgDesc* owner, std::string name, std::vector<std::string>* log) : CMsgField(owner), log_(log)
    {
        SetName(std::move(name));
    }
    ~ByteField() override
    {
        if (log_ != nullptr)
        {
            // This body runs before the base class destructor, so the name is still readable, and
            // a parent is logged before the children that its base part then destroys.
            log_->push_back(GetName());
        }
    }
    const std::string& GetValueText() override
    {
        // The byte is read afresh on each call, so 200 gives "200", and a field without a value
        // pointer gives an empty text. The returned reference is to a member that the next call
        // overwrites.
        valueText_ = GetValuePtr() != nullptr ? std::to_string(*GetValuePtr()) : std::string();
        return valueText_;
    }
    bool SetValueText(const char*, bool*) override { return false; }

private:
    std::vector<std::string>* log_;
};

// The overrides refuse or do nothing, which leaves the behaviour of CMsgDesc itself to be tested.
class StubDesc : public CMsgDesc
{
public:
    StubDesc(CMsgBase* message, std::vector<std::string>* log) : CMsgDesc(message), log_(log) {}
    ~StubDesc() override
    {
        if (log_ != nullptr)
        {
            // A derived destructor runs before that of its base. For "desc" to come last in the
            // log, the tree must already be freed before destruction of the description starts.
            log_->push_back("desc");
        }
    }
    bool MakeNewMessage() override { return false; }
    void SetText(const char*) override {}
    bool FindField(int, int*, int*) override { return false; }
    bool ReplaceField(int, const char*) override { return false; }
    bool SetBytes(const std::uint8_t*, unsigned) override { return false; }

private:
    std::vector<std::string>* log_;
};

// root { a, group { b, c } } over the message's first bytes.
StubDesc* MakeTree(CMsgBase* msg, std::vector<std::string>* log)
{
    // The caller receives the one reference the description starts with and must Release it. The
    // description also takes a reference of its own on the message.
    auto* desc = new StubDesc(msg, log);
    auto root = std::make_unique<ByteField>(desc, "root", log);
    // AddChild takes over the node and returns a plain pointer to it, which is used here to finish
    // setting it up.
    auto* a = root->AddChild(std::make_unique<ByteField>(desc, "a", log));
    // The pointer is fetched once, while the tree is built. A test that reads this value sets the
    // message data before calling MakeTree.
    a->SetValuePtr(msg->GetData(true));
    a->SetByteRange(0, 1);
    auto* group = root->AddChild(std::make_unique<ByteField>(desc, "group", log));
    // Only leaves get a byte range. The group and the root have none set, so theirs must be worked
    // out from their children.
    group->AddChild(std::make_unique<ByteField>(desc, "b", log))->SetByteRange(4, 2);
    group->AddChild(std::make_unique<ByteField>(desc, "c", log))->SetByteRange(2, 1);
    desc->SetRoot(std::move(root));
    return desc;
}

TEST(MsgDesc, NewDescriptionHoldsOneMessageReference)
{
    StubMsg msg;
    std::vector<std::string> log;
    StubDesc* desc = MakeTree(&msg, &log);
    // One reference belongs to the test and one to the description.
    EXPECT_EQ(msg.GetRefCount(), 2);
    EXPECT_EQ(desc->GetRefCount(), 1);
    EXPECT_EQ(desc->GetMessage(), &msg);

    EXPECT_EQ(desc->Release(), 0);
    EXPECT_EQ(msg.GetRefCount(), 1);
    // The tree goes with the description: every node (its own destructor first, then its children in
    // index order), then the description itself.
    const std::vector<std::string> expected = {"root", "a", "group", "b", "c", "desc"};
    EXPECT_EQ(log, expected);
}

TEST(MsgDesc, AddRefRaisesBothCountsAndSurvivesOneRelease)
{
    StubMsg msg;
    std::vector<std::string> log;
    StubDesc* desc = MakeTree(&msg, &log);
    EXPECT_EQ(desc->AddRef(), 2);
    // Each reference on the description is matched by one on the message: 1 of the test plus 2 of
    // the description make 3. Releases lower both again.
    EXPECT_EQ(msg.GetRefCount(), 3);
    EXPECT_EQ(desc->Release(), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(msg.GetRefCount(), 2);
    EXPECT_EQ(desc->Release(), 0);
    EXPECT_EQ(msg.GetRefCount(), 1);
    EXPECT_FALSE(log.empty());
}

TEST(MsgDesc, LastReferenceFreesTreeBeforeMessage)
{
    // The description outlives every other holder: the tree (which points into the message) must be
    // gone before the message is recycled.
    class LoggedMsg : public StubMsg
    {
    public:
        // The message writes to the same log as the tree, which makes their relative order
        // visible.
        explicit LoggedMsg(std::vector<std::string>* log) : log_(log) {}
        ~LoggedMsg() override { log_->push_back("message"); }

    private:
        std::vector<std::string>* log_;
    };
    std::vector<std::string> log;
    auto* msg = new LoggedMsg(&log);
    StubDesc* desc = MakeTree(msg, &log);
    // The creator lets go first. The message survives on the description's reference, and msg
    // stays usable only until the description is released.
    EXPECT_EQ(msg->Release(), 1);
    EXPECT_TRUE(log.empty());
    desc->Release();
    const std::vector<std::string> expected = {"root", "a", "group", "b", "c", "desc", "message"};
    EXPECT_EQ(log, expected);
}

TEST(MsgDesc, FieldChildrenAndFormat)
{
    StubMsg msg;
    const std::uint8_t bytes[] = {200, 1, 2, 3, 4, 5};
    ASSERT_TRUE(msg.SetData(bytes, sizeof bytes, true));
    StubDesc* desc = MakeTree(&msg, nullptr);
    CMsgField* root = desc->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChildCount(), 2);
    // Valid indices are 0 and 1. The count itself and -1 lie just outside on either side and give
    // null, not an error.
    EXPECT_EQ(root->GetChild(root->GetChildCount()), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(root->GetChild(1)->GetName(), "group");
    EXPECT_EQ(root->GetChild(0)->GetValueText(), "200");
    EXPECT_EQ(root->GetChild(0)->GetOwner(), desc);
    EXPECT_EQ(root->GetFlags(), 0);
    EXPECT_EQ(root->GetComment(), "");

    CMsgFieldFormat format;
    // The 9 is a marker: GetFormat returns false here and must leave the caller's structure as it
    // was.
    format.maxLength = 9;
    EXPECT_FALSE(root->GetChild(0)->GetFormat(format));
    EXPECT_EQ(format.maxLength, 9);
    desc->Release();
}

TEST(MsgDesc, ByteRangesOfLeavesAndGroups)
{
    StubMsg msg;
    StubDesc* desc = MakeTree(&msg, nullptr);
    CMsgField* root = desc->GetRoot();
    struct Case
    {
        CMsgField* node;
        // An empty optional means that GetByteRange must return false, as for a node with neither
        // a range nor children.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    };
    ByteField lone(desc, "lone", nullptr);
    // A parent's range runs from the lowest start to the highest end below it. For the group that
    // is 2 up to 6, so length 4, although byte 3 belongs to no child.
    const std::vector<Case> cases = {
        {root->GetChild(0), std::pair{0U, 1U}},
        {root->GetChild(1)->GetChild(0), std::pair{4U, 2U}},
        {root->GetChild(1), std::pair{2U, 4U}}, // union of 4..5 and 2
        {root, std::pair{0U, 6U}},
        {&lone, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.node->GetName());
        // No expected range contains 99, so it shows whether the call wrote to its outputs. On
        // failure the offset must keep it.
        std::uint32_t offset = 99;
        std::uint32_t length = 99;
        ASSERT_EQ(c.node->GetByteRange(offset, length), c.range.has_value());
        if (c.range)
        {
            EXPECT_EQ(offset, c.range->first);
            EXPECT_EQ(length, c.range->second);
        }
        else
        {
            EXPECT_EQ(offset, 99U);
        }
    }
    desc->Release();
}

TEST(MsgDesc, ForwardsToTheMessage)
{
    static const std::string protocol("TBP");
    StubMsg msg;
    msg.SetProtocolName(&protocol);
    StubDesc* desc = MakeTree(&msg, nullptr);
    const std::uint8_t bytes[] = {9, 8, 7};
    // The bytes are written through the description and must then be visible in the message, which
    // holds the only buffer.
    EXPECT_TRUE(desc->SetData(bytes, 3, true));
    EXPECT_EQ(desc->GetSize(true), 3U);
    EXPECT_EQ(desc->GetData(true), msg.GetData(true));
    EXPECT_EQ(desc->GetWireFrame()[2], 7);
    EXPECT_EQ(desc->GetProtocolName(), &protocol);
    desc->Release();

    // A description without a message answers with nothing.
    auto* empty = new StubDesc(nullptr, nullptr);
    // With no message behind it, each forwarding call must check for null before passing on, and
    // so must the reference counting in Release.
    EXPECT_EQ(empty->GetProtocolName(), nullptr);
    EXPECT_EQ(empty->GetData(true), nullptr);
    EXPECT_FALSE(empty->SetData(bytes, 3, true));
    EXPECT_EQ(empty->Release(), 0);
}

// Restores the time zone of the process when the test ends.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
        {
            // The old value is copied because the text returned by getenv may change or vanish
            // once setenv is called.
            old_ = old;
        }
        setenv("TZ", tz, 1);
        // The C library rereads TZ here. Without the call, later local time conversions could go
        // on using the former zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set is removed again, since an empty TZ is not the same as none.
        if (old_)
        {
            setenv("TZ", old_->c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(MsgDesc, GetTimeIsLocalTime)
{
    StubMsg msg;
    platform::SystemTime noon{};
    noon.year = 2024;
    noon.month = 3;
    noon.day = 23;
    noon.hour = 12;
    platform::FileTime stamp;
    // The fields are taken as UTC, so the stamp means noon UTC whatever the zone of the machine.
    ASSERT_TRUE(platform::ToFileTime(noon, stamp));
    msg.SetTimeStamp(stamp);
    StubDesc* desc = MakeTree(&msg, nullptr);
    {
        // POSIX form: two hours east of UTC.
        ScopedTimeZone zone("XST-2");
        const platform::SystemTime local = desc->GetTime();
        EXPECT_EQ(local.hour, 14U);
        EXPECT_EQ(local.day, 23U);
    }
    {
        // A POSIX offset is what must be added to local time to reach UTC, so 13 means 13 hours
        // behind. 12 - 13 = -1 gives 23 o'clock on the day before, the 22nd.
        ScopedTimeZone zone("YST13");
        const platform::SystemTime local = desc->GetTime();
        EXPECT_EQ(local.hour, 23U);
        EXPECT_EQ(local.day, 22U);
    }
    desc->Release();
}

// ---- Hooks ----

class RecordingPrinter : public hooks::ILinePrinter
{
public:
    // The line is copied into a string because the view is only good for the duration of the call.
    void PrintLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST(CoreHooks, LinePrinterDefaultsToStandardError)
{
    // Null means that no printer is installed. The hook is global, so a test that installs one
    // must take it out again.
    ASSERT_EQ(hooks::GetLinePrinter(), nullptr);
    testing::internal::CaptureStderr();
    hooks::PrintFormatted("*** NMEA error: %s %d", {"GPGGA", 3});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** NMEA error: GPGGA 3\n");

    RecordingPrinter printer;
    hooks::SetLinePrinter(&printer);
    // The printer receives finished text without a line end, "1.50" here, whereas the standard
    // error route above adds a newline.
    hooks::PrintFormatted("%.2f", {1.5});
    hooks::PrintLine("plain");
    hooks::SetLinePrinter(nullptr);
    const std::vector<std::string> expected = {"1.50", "plain"};
    EXPECT_EQ(printer.lines, expected);
}

// A message whose description names its type, so the window calls can be seen.
class DescribedMsg : public StubMsg
{
public:
    CMsgDesc* CreateDesc() override
    {
        // Counts the descriptions made, so a test can tell whether one was built at all.
        ++descsMade;
        auto* desc = new StubDesc(this, nullptr);
        desc->SetDescription("NMEA - GPGGA");
        return desc;
    }
    CMsgDialog* OpenDialog(IMsgOwner* owner, bool autoRenew) override
    {
        return hooks::OpenMessageDialog(*this, owner, autoRenew);
    }
    void PublishToWindows() override { hooks::PublishToMessageWindows(*this); }
    int descsMade = 0;
};

class FakeWindows : public hooks::IMsgWindows
{
public:
    CMsgDialog* OpenDialog(CMsgDesc* desc, IMsgOwner* owner, bool editable, bool autoRenew,
                           const std::string& title) override
    {
        // The count is noted during the call, while the description still holds its reference.
        // Afterwards it would already have dropped.
        seenMessageRefs = desc->GetMessage()->GetRefCount();
        seenOwner = owner;
        descOwner = desc->GetOwner();
        seenEditable = editable;
        seenAutoRenew = autoRenew;
        seenTitle = title;
        return dialog;
    }
    bool FindOpen(const std::string& protocolName, const std::string& typeName,
                  std::int32_t receiverIndex) override
    {
        // Joins the search key into one text, such as "NMEA/GPGGA/3", so that one comparison
        // covers all three arguments.
        found = protocolName + "/" + typeName + "/" + std::to_string(receiverIndex);
        return open;
    }
    // Keeps the message pointer and not the description, which the publishing code gives back
    // after this call.
    void PublishToOpen(CMsgDesc* desc) override { published.push_back(desc->GetMessage()); }

    CMsgDialog* dialog = nullptr;
    bool open = false;
    std::int32_t seenMessageRefs = 0;
    IMsgOwner* seenOwner = nullptr;
    IMsgOwner* descOwner = nullptr;
    bool seenEditable = false;
    bool seenAutoRenew = false;
    std::string seenTitle;
    std::string found;
    std::vector<CMsgBase*> published;
};

class NullOwner : public IMsgOwner
{
public:
    bool OnNewMessage(CMsgBase*) override { return false; }
};

TEST(CoreHooks, OpenDialogGoesThroughTheWindowService)
{
    DescribedMsg msg;
    // Headless default: no window.
    EXPECT_EQ(msg.OpenDialog(nullptr, true), nullptr);
    EXPECT_EQ(msg.GetRefCount(), 1);

    FakeWindows windows;
    // This is only a recognisable non-null address for comparison. It does not point to a real
    // dialog and must not be dereferenced.
    auto* fakeDialog = reinterpret_cast<CMsgDialog*>(&windows);
    windows.dialog = fakeDialog;
    hooks::SetMsgWindows(&windows);
    NullOwner owner;
    struct Case
    {
        MsgStatus status;
        bool autoRenew;
    };
    // The two cases set editable and autoRenew to opposite values, so mixing up the two flags
    // would fail in both.
    for (const Case c : {Case{MsgStatus::Template, false}, Case{MsgStatus::Ok, true}})
    {
        SCOPED_TRACE(static_cast<int>(c.status));
        msg.SetStatus(c.status);
        EXPECT_EQ(msg.OpenDialog(&owner, c.autoRenew), fakeDialog);
        EXPECT_EQ(windows.seenEditable, c.status == MsgStatus::Template);
        EXPECT_EQ(windows.seenAutoRenew, c.autoRenew);
        EXPECT_EQ(windows.seenOwner, &owner);
        EXPECT_EQ(windows.descOwner, &owner);
        EXPECT_EQ(windows.seenTitle, "NMEA - GPGGA");
        EXPECT_EQ(windows.seenMessageRefs, 2);
        // The caller's description reference is given back.
        EXPECT_EQ(msg.GetRefCount(), 1);
    }
    // The service is held by plain pointer, so it must be unset before windows goes out of scope.
    hooks::SetMsgWindows(nullptr);
}

TEST(CoreHooks, PublishOnlyWhenAWindowWatches)
{
    static const std::string protocol("NMEA");
    static const std::string type("GPGGA");
    DescribedMsg msg;
    msg.SetProtocolName(&protocol);
    msg.SetName(&type);
    msg.SetReceiverIndex(3);
    FakeWindows windows;
    hooks::SetMsgWindows(&windows);

    msg.PublishToWindows();
    EXPECT_EQ(windows.found, "NMEA/GPGGA/3");
    // With no matching window open, the search alone is made and the cost of building a
    // description is avoided.
    EXPECT_EQ(msg.descsMade, 0);
    EXPECT_TRUE(windows.published.empty());

    windows.open = true;
    msg.PublishToWindows();
    EXPECT_EQ(msg.descsMade, 1);
    ASSERT_EQ(windows.published.size(), 1U);
    EXPECT_EQ(windows.published[0], &msg);
    // The description made for publishing has been released, and with it its reference on the
    // message.
    EXPECT_EQ(msg.GetRefCount(), 1);
    hooks::SetMsgWindows(nullptr);
}

} // namespace
