// State files: a whole configuration saved, loaded back and saved again byte for byte, the older
// root, damaged files, the reading rules of the console bar, tool bars, receivers and viewers, and
// the built-in default configuration.
#include <gtest/gtest.h>

#include <time.h>

#include "core/DefaultConfiguration.h"
#include "core/PluginDll.h"
#include "core/PropertyXml.h"
#include "core/ViewerRecord.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"
#include "tests/core/plugins/FakeViewer.h"
#include "xml/XmlNode.h"

using namespace coretest;
using namespace std::chrono_literals;

namespace
{

// Gives each test a running core over a temporary program folder with one device plug-in and one
// viewer plug-in, and checks how state files are written and read. A test builds receivers and
// viewers or hands over XML text, then compares Workbench(), a text summary of both registries,
// with the wanted lines. The registries are reached through static functions, so receivers and
// viewers are found there and not through the fixture. Loading replaces what is in them, so
// pointers taken before a successful load must not be used after it.
class StateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<CTempProgramFolder>(std::vector<std::filesystem::path>{
            kFakePlugins / "AlphaDevice.so", kFakePlugins / "TestViewer.so"});
        core_ = std::make_unique<CVXCore>(folder_->Root());
        ASSERT_TRUE(core_->Init(&ui_));
        alpha_ = core_->FindDeviceDll("AlphaDevice.so");
        viewerDll_ = core_->FindViewerDll("TestViewer.so");
        ASSERT_NE(alpha_, nullptr);
        ASSERT_NE(viewerDll_, nullptr);
        // The retry delay and the message limit are not held by the fixture and would carry over
        // into later tests of the same program. That is why TearDown sets both again.
        CVXReceiver::SetOpenRetryDelay(1ms);
        GetLoggingSettings()->SetMaxMsgAmount(800);
    }
    void TearDown() override
    {
        core_->Shutdown();
        core_.reset();
        CVXReceiver::SetOpenRetryDelay(200ms);
        GetLoggingSettings()->SetMaxMsgAmount(800);
    }

    std::string Path(const std::string& name) const { return (folder_->Root() / name).string(); }
    void Write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps the CR LF pairs of the text as they are, and truncation lets a test
        // replace a file of the same name.
        std::ofstream out(folder_->Root() / name, std::ios::binary | std::ios::trunc);
        out << text;
    }

    CVXReceiver* MakeReceiver(const std::string& name, std::vector<int> protocolKinds)
    {
        auto* receiver = new CVXReceiver();
        receiver->SetName(name);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a pointer. A failure here is recorded and the helper
        // goes on.
        EXPECT_TRUE(receiver->Create(alpha_, 0, false));
        for (int kind : protocolKinds)
        {
            receiver->AddProtocol(core_->GetProtocol(kind, false));
        }
        EXPECT_TRUE(receiver->Open());
        return receiver;
    }
    CVXViewerRecord* MakeViewer(std::vector<VXReceiver*> receivers, std::uint32_t capabilities)
    {
        auto* record = new CVXViewerRecord();
        EXPECT_TRUE(record->Attach(viewerDll_, nullptr));
        // The capability word has to be set before subscribing, because Subscribe refuses a
        // receiver whose protocol the viewer cannot take. The tests use 1 for a viewer of NMEA
        // receivers and 3 where protocol kind 2 must be accepted too.
        Viewer(record)->SetCapabilityWord(capabilities);
        for (VXReceiver* receiver : receivers)
        {
            EXPECT_TRUE(record->Subscribe(receiver));
        }
        EXPECT_TRUE(record->Open(nullptr));
        return record;
    }
    static CFakeViewer* Viewer(CVXViewerRecord* record)
    {
        // The cast is unchecked, so the record must hold an attached viewer from TestViewer.so.
        return static_cast<CFakeViewer*>(record->GetViewer());
    }

    // A summary of the running workbench: receivers and viewers with what the file keeps of them.
    std::vector<std::string> Workbench()
    {
        std::vector<std::string> lines;
        // The walk ends at the first null from GetAt. Lines come in registry order, which is the
        // order of loading and not of the index: a file with index 2 before index 1 gives
        // "receiver 2" first.
        for (int i = 0; CVXReceiver* receiver = CVXReceiver::GetAt(i); ++i)
        {
            std::string line =
                platform::FormatC("receiver %d %s", {receiver->GetIndex(), *receiver->GetName()});
            for (int p = 0; p < receiver->GetProtocolCount(); ++p)
            {
                line += " " + receiver->GetProtocol(p)->GetKeyName();
            }
            line += " Mode=" + static_cast<CFakeDevice*>(receiver->GetDevice())->Property(0);
            lines.push_back(line);
        }
        for (int i = 0; CVXViewerRecord* record = CVXViewerRecord::GetAt(i); ++i)
        {
            std::string line = "viewer";
            for (VXReceiver* receiver : record->GetSubscribedReceivers())
            {
                line += " " + *receiver->GetName();
            }
            for (const auto& [name, values] : Viewer(record)->Properties())
            {
                line += " " + name + "=";
                for (const std::string& value : values)
                {
                    // The comma after each value keeps an empty list apart from a list with one
                    // empty value: the first prints "Protocol=", the second "Protocol=,".
                    line += value + ",";
                }
            }
            WindowPlacement placement;
            ui_.GetWindowPlacement(record->GetViewWindow(), &placement);
            line += platform::FormatC(" at %d,%d", {placement.left, placement.top});
            lines.push_back(line);
        }
        return lines;
    }

    // Members are destroyed in reverse order, so a core that still exists at that point goes
    // before the user interface it was given in Init and before its program folder.
    std::unique_ptr<CTempProgramFolder> folder_;
    CTestUi ui_;
    std::unique_ptr<CVXCore> core_;
    CVXPluginDll* alpha_ = nullptr;
    CVXPluginDll* viewerDll_ = nullptr;
};

TEST_F(StateFileTest, AConfigurationSavesLoadsBackAndSavesAgainByteForByte)
{
    CVXReceiver* nmea = MakeReceiver("NMEA 1", {1});
    CVXReceiver* both = MakeReceiver("Both", {2, 1});
    // The device starts with Mode "a", so "b" can only be seen after the load if it was saved and
    // read back.
    static_cast<CFakeDevice*>(both->GetDevice())->SetProperty(0, "Mode", {"b"});
    CVXViewerRecord* first = MakeViewer({nmea}, 1);
    Viewer(first)->SetProperty(1, "Colors", {"blue", "x", "y"});
    WindowPlacement placement{10, 20, 300, 400, -1, -1, -1, -1, 0, 1};
    ui_.SetWindowPlacement(first->GetViewWindow(), placement);
    MakeViewer({nmea, both}, 3);
    // This viewer has to come back without a receiver. A receiver that opens is given to viewers
    // that have none, so the comparison holds only if the receivers are opened before the viewers
    // are made.
    MakeViewer({}, 1);
    core_->GetSettings().SetMeasurementUnit(1);
    core_->GetSettings().SetDateFormat("%d.%m.%Y");
    core_->GetSettings().LoadDefaultTags();
    core_->GetSettings().SetTag(2, "LEAVE", 37748736u, true);
    ui_.ShowToolBar(false);
    ui_.SetConsoleBarPlacement(false, WindowPlacement{5, 6, 7, 8, 0, 0, 0, 0, 0, 1});
    ui_.SetNavTimeInUtc(true);

    // The summary is taken as text because the load destroys the receivers and viewers that the
    // pointers above refer to.
    const std::vector<std::string> before = Workbench();
    ASSERT_TRUE(core_->SaveState(Path("one.xml")));
    EXPECT_TRUE(XmlLintAccepts(Path("one.xml")));
    const std::string saved = ReadFile(Path("one.xml"));
    EXPECT_EQ(
        saved.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Sarlo_Workbench_State_File>\r\n", 0), 0u);
    EXPECT_NE(saved.find("<Receiver_List Count=\"2\">"), std::string::npos);
    EXPECT_NE(saved.find("<Viewer_List Count=\"3\">"), std::string::npos);
    EXPECT_NE(saved.find("<FloatWindow>"), std::string::npos);

    // Loading empties the workbench first, then rebuilds it from the file.
    core_->GetSettings().SetMeasurementUnit(0);
    // The unit and the tool bar are moved away from their saved values, so the checks after the
    // load pass only if the file has set them again.
    ui_.ShowToolBar(true);
    ASSERT_TRUE(core_->LoadState(Path("one.xml")));
    EXPECT_EQ(Workbench(), before);
    EXPECT_EQ(core_->GetSettings().GetMeasurementUnit(), 1);
    EXPECT_EQ(core_->GetSettings().GetTag(2)->text, "LEAVE");
    EXPECT_FALSE(ui_.IsToolBarVisible());
    EXPECT_FALSE(ui_.IsConsoleBarDocked());

    ASSERT_TRUE(core_->SaveState(Path("two.xml")));
    // Comparing the bytes also covers saved values that Workbench() does not print, such as the
    // keys of the tags or the size of a window.
    EXPECT_EQ(ReadFile(Path("two.xml")), saved);
}

TEST_F(StateFileTest, TheOlderRootStillLoads)
{
    MakeReceiver("NMEA 1", {1});
    MakeViewer({CVXReceiver::GetAt(0)}, 1);
    ASSERT_TRUE(core_->SaveState(Path("current.xml")));
    std::string text = ReadFile(Path("current.xml"));
    // The opening tag is replaced first, then the closing one, told apart by the slash in second
    // place. If a tag is not found, replace throws std::out_of_range, so a changed root name fails
    // the test and does not pass unnoticed.
    for (const std::string& from :
         {std::string("<Sarlo_Workbench_State_File>"), std::string("</Sarlo_Workbench_State_File>")})
    {
        text.replace(text.find(from), from.size(),
                     from[1] == '/' ? "</vexlar_state_file>" : "<vexlar_state_file>");
    }
    Write("older.xml", text);
    ASSERT_TRUE(core_->LoadState(Path("older.xml")));
    EXPECT_EQ(CVXReceiver::GetCount(), 1);
    EXPECT_EQ(CVXViewerRecord::GetCount(), 1);
    EXPECT_EQ(CVXViewerRecord::GetAt(0)->GetSubscribedReceivers().size(), 1u);
}

TEST_F(StateFileTest, RootsAndTopLevelElements)
{
    MakeReceiver("kept", {1});
    // A foreign root changes nothing.
    ASSERT_TRUE(core_->LoadStateFromText(
                    "<Sarlo_Workbench_Default_Settings><Settings/></Sarlo_Workbench_Default_Settings>") ==
                false);
    EXPECT_TRUE(ui_.HasLine("*** Error: incorrect settings file."));
    // The root is checked before the workbench is emptied, so the receiver survives a file of the
    // wrong kind.
    EXPECT_EQ(CVXReceiver::GetCount(), 1);

    // A root without elements empties the workbench and fails.
    EXPECT_FALSE(core_->LoadStateFromText("<Sarlo_Workbench_State_File></Sarlo_Workbench_State_File>"));
    // Here the root is right, so the emptying has already happened when the load fails. A false
    // result therefore does not mean that the old workbench is still there.
    EXPECT_EQ(CVXReceiver::GetCount(), 0);

    // Bars: a bare GUI_Bars hides both; Output_Console without Docked docks; the last console wins;
    // a lower-case position leaves the rectangle at 0.
    ui_.SetConsoleBarPlacement(false, WindowPlacement{1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(core_->LoadStateFromText(R"(<Sarlo_Workbench_State_File>
  <Output_Console Visible="0" Docked="0"><FloatWindow><WindowSettings><Position Left="3"/></WindowSettings></FloatWindow></Output_Console>
  <GUI_Bars/>
  <Output_Console Visible="1"><DockWindow><WindowSettings><position Left="9" Right="9"/><MaxPosition X="4" Y="5"/></WindowSettings></DockWindow></Output_Console>
</Sarlo_Workbench_State_File>)"));
    EXPECT_FALSE(ui_.IsToolBarVisible());
    EXPECT_FALSE(ui_.IsStatusBarVisible());
    EXPECT_TRUE(ui_.IsConsoleBarVisible());
    EXPECT_TRUE(ui_.IsConsoleBarDocked());
    WindowPlacement docked;
    ASSERT_TRUE(ui_.GetConsoleBarPlacement(true, &docked));
    EXPECT_EQ(docked.left, 0);
    EXPECT_EQ(docked.right, 0);
    // The elements of a window are read independently: the misspelt position is passed over, yet
    // MaxPosition beside it counts.
    EXPECT_EQ(docked.maxX, 4);
    EXPECT_FALSE(core_->ReadGuiBars(nullptr));

    // Coordinates out of any screen's range leave their element's fields as they were.
    ui_.SetConsoleBarPlacement(false, WindowPlacement{1, 2, 3, 4, 5, 6, 7, 8, 0, 1});
    ASSERT_TRUE(core_->LoadStateFromText(R"(<Sarlo_Workbench_State_File>
  <Output_Console Visible="1" Docked="0"><FloatWindow><WindowSettings>
    <Position Left="-99999999999" Right="99999999999" Top="10" Bottom="20"/><MaxPosition X="1048577" Y="0"/>
    <MinPosition X="-1048576" Y="1048576"/></WindowSettings></FloatWindow></Output_Console>
</Sarlo_Workbench_State_File>)"));
    WindowPlacement floating;
    ASSERT_TRUE(ui_.GetConsoleBarPlacement(false, &floating));
    // The range ends at 1048576 in both directions, and one bad value rejects its whole element.
    // Left and Right are too large, so Top 10 and Bottom 20 are dropped with them; X 1048577 is
    // one too many, so Y 0 is dropped too. MinPosition lies exactly on the limits and is taken.
    EXPECT_EQ(floating, (WindowPlacement{1, 2, 3, 4, 5, 6, -1048576, 1048576, 0, 1}));
}

TEST_F(StateFileTest, EachReceiverElementLoadsOnItsOwn)
{
    struct Case
    {
        const char* name;
        std::string receivers;
        std::vector<std::string> expected;
        const char* line = nullptr; // an event-console line the loading gives
    };
    // The lower-case name still finds the NMEA protocol, and the unknown one is skipped without
    // losing the receiver.
    const std::string protocols =
        R"(<Protocol_List><Protocol Name="nmea"/><Protocol Name="Unknown"/></Protocol_List>)";
    // The tag is a parameter so that one case can write "receiver" in lower case and show that
    // such an element is passed over.
    auto element = [&](const char* tag, const char* name, const char* dll, const char* index)
    {
        return platform::FormatC(R"(<%s Name="%s" DLL="%s" Index="%s">)", {tag, name, dll, index}) +
               protocols +
               R"(<Property_List><Property Index="0" Name="Mode" Value_0="z" Value_1="ignored"/></Property_List>)" +
               platform::FormatC("</%s>", {tag});
    };
    // A stored index of 0 leaves the choice to the program: C gets 1 although A already holds 2. A
    // stored index that is taken is not replaced by another, so the second receiver with index 3
    // is dropped. A protocol list with a foreign first element is ignored as a whole, but its
    // receiver still loads, with the device's own Mode "a".
    const Case cases[] = {
        {"a DLL that is not loaded drops only its own receiver",
         element("Receiver", "A", "AlphaDevice.so", "2") + element("Receiver", "B", "Missing.so", "0") +
             element("Receiver", "C", "AlphaDevice.so", "0"),
         {"receiver 2 A NMEA Mode=z", "receiver 1 C NMEA Mode=z"},
         "*** Error: receiver \"B\" could not be loaded."},
        {"a stored .dll name finds the .so",
         element("Receiver", "W", "AlphaDevice.dll", "0"),
         {"receiver 1 W NMEA Mode=z"}},
        {"the same index twice",
         element("Receiver", "A", "AlphaDevice.so", "3") + element("Receiver", "B", "AlphaDevice.so", "3"),
         {"receiver 3 A NMEA Mode=z"},
         "*** Error: receiver \"B\" could not be loaded."},
        {"names are exact", element("receiver", "A", "AlphaDevice.so", "1"), {}},
        {"an element without children is not opened",
         R"(<Receiver Name="A" DLL="AlphaDevice.so" Index="1"/>)",
         {}},
        {"the protocol list must start with a Protocol",
         R"(<Receiver Name="A" DLL="AlphaDevice.so" Index="1"><Protocol_List><Other/><Protocol Name="NMEA"/></Protocol_List></Receiver>)",
         {"receiver 1 A Mode=a"}},
        {"a property without values gets an empty one",
         R"(<Receiver Name="A" DLL="AlphaDevice.so" Index="1"><Property_List><Property Index="0" Name="Mode"/></Property_List></Receiver>)",
         {"receiver 1 A Mode="}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two cases expect the same error line about receiver "B", so a line left from the earlier
        // one would make the later check pass by itself.
        ui_.ClearLines();
        // The load has to succeed in every case: a receiver that cannot be loaded costs only
        // itself. Nothing is cleaned up between cases, as each load empties the workbench first.
        ASSERT_TRUE(core_->LoadStateFromText("<Sarlo_Workbench_State_File><Receiver_List>" + c.receivers +
                                             "</Receiver_List></Sarlo_Workbench_State_File>"));
        EXPECT_EQ(Workbench(), c.expected);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(ui_.HasLine(c.line)) << c.line;
        }
    }
}

// An unplugged device: its receiver stays, closed, with its settings, the console says so, and the
// next save writes it back as it was.
TEST_F(StateFileTest, AReceiverWhoseDeviceCannotBeOpenedStaysAndIsSavedBack)
{
    const std::string receivers =
        R"(<Receiver Name="Gone" DLL="AlphaDevice.so" Index="2"><Property_List><Property Index="0" Name="Mode" Value_0="unplugged"/><Property Index="1" Name="Extra" Value_0="kept"/></Property_List><Protocol_List><Protocol Name="NMEA"/></Protocol_List></Receiver>)"
        R"(<Receiver Name="Here" DLL="AlphaDevice.so" Index="1"><Property_List><Property Index="0" Name="Mode" Value_0="z"/></Property_List></Receiver>)";
    const std::string file = "<Sarlo_Workbench_State_File><Receiver_List>" + receivers +
                             "</Receiver_List><Viewer_List><Viewer DLL=\"TestViewer.so\"><Receiver_List>"
                             "<Receiver Name=\"Gone\"/></Receiver_List></Viewer></Viewer_List>"
                             "</Sarlo_Workbench_State_File>";
    // The result is true although one device does not open, so callers cannot learn of a closed
    // receiver from it.
    ASSERT_TRUE(core_->LoadStateFromText(file));
    // The closed receiver stays in the registry, so the viewer finds it there by name and keeps
    // its subscription.
    EXPECT_EQ(Workbench(),
              (std::vector<std::string>{"receiver 2 Gone NMEA Mode=unplugged", "receiver 1 Here Mode=z",
                                        "viewer Gone Protocol=0, Colors=red,green, Empty= at 0,0"}));
    EXPECT_TRUE(ui_.HasLine("Receiver \"Gone\" is not connected."));
    // Position 0 is "Gone" because the registry follows the file, even though its index is 2.
    EXPECT_FALSE(CVXReceiver::GetAt(0)->IsDeviceOpen());
    EXPECT_TRUE(CVXReceiver::GetAt(1)->IsDeviceOpen());

    ASSERT_TRUE(core_->SaveState(Path("saved.xml")));
    const std::string saved = ReadFile(Path("saved.xml"));
    EXPECT_NE(saved.find(R"(<Receiver Name="Gone" DLL="AlphaDevice.so" Index="2">)"), std::string::npos)
        << saved;
    // Workbench() shows only property 0, so the saved text is where the second property of the
    // closed receiver can be seen to survive.
    EXPECT_NE(saved.find(R"(<Property Index="1" Name="Extra" Value_0="kept"/>)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(<Protocol Name="NMEA"/>)"), std::string::npos) << saved;
}

TEST_F(StateFileTest, ViewerElements)
{
    MakeReceiver("NMEA 1", {1});
    // The second name belongs to no receiver. It is skipped, and neither the viewer nor its first
    // subscription is lost.
    const std::string receiverList =
        R"(<Receiver_List><Receiver Name="NMEA 1"/><Receiver Name="gone"/></Receiver_List>)";
    struct Case
    {
        const char* name;
        std::string viewers;
        bool receiverFirst;
        std::vector<std::string> expected;
    };
    // The properties stand in reverse order, so they must be matched by index and not by place.
    // Protocol has no value attribute and ends up with an empty list, not with its default "0".
    const std::string props2 =
        R"(<Property_List><Property Index="1" Name="Colors" Value_0="c" Value_1="d"/><Property Index="0" Name="Protocol"/></Property_List>)";
    // A viewer element needs at least one child, but any child will do: <x/> is enough to open one
    // with its defaults. A receiver or property list that begins with a foreign element is ignored
    // as a whole, so the viewer stays without a receiver and Protocol stays "0".
    const Case cases[] = {
        {"subscriptions by name and properties by index",
         R"(<Viewer DLL="TestViewer.so">)" + receiverList + props2 + "</Viewer>",
         true,
         {"viewer NMEA 1 Protocol= Colors=c,d, Empty= at 0,0"}},
        // Their names find nothing; the receiver's opening then reaches the viewer without one.
        {"viewers before their receivers",
         R"(<Viewer DLL="TestViewer.so">)" + receiverList + "</Viewer>",
         false,
         {"viewer NMEA 1 Protocol=0, Colors=red,green, Empty= at 0,0"}},
        {"the DLL name is compared with regard to case",
         R"(<Viewer DLL="testviewer.so">)" + receiverList + "</Viewer>",
         true,
         {}},
        {"a viewer without children fails",
         R"(<Viewer DLL="TestViewer.so"/><Viewer DLL="TestViewer.so"><x/></Viewer>)",
         true,
         {"viewer Protocol=0, Colors=red,green, Empty= at 0,0"}},
        {"lists must start with their own elements",
         R"(<Viewer DLL="TestViewer.so"><Receiver_List><x/><Receiver Name="NMEA 1"/></Receiver_List>)"
         R"(<Property_List><x/><Property Index="0" Name="Protocol" Value_0="9"/></Property_List></Viewer>)",
         true,
         {"viewer Protocol=0, Colors=red,green, Empty= at 0,0"}},
        {"the window placement",
         R"(<Viewer DLL="TestViewer.so"><WindowSettings><Position Left="7" Top="8"/></WindowSettings></Viewer>)",
         true,
         {"viewer Protocol=0, Colors=red,green, Empty= at 7,8"}},
    };
    const std::string receiverElement =
        R"(<Receiver_List><Receiver Name="NMEA 1" DLL="AlphaDevice.so" Index="1"><Protocol_List><Protocol Name="NMEA"/></Protocol_List></Receiver></Receiver_List>)";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui_.ClearLines();
        const std::string viewers = "<Viewer_List>" + c.viewers + "</Viewer_List>";
        // Viewers that are dropped do not make the load fail, which is why even the case that
        // leaves no viewer expects true.
        ASSERT_TRUE(core_->LoadStateFromText(
            "<Sarlo_Workbench_State_File>" +
            (c.receiverFirst ? receiverElement + viewers : viewers + receiverElement) +
            "</Sarlo_Workbench_State_File>"));
        std::vector<std::string> viewerLines;
        // The receiver is the same in each case, so only the viewer lines are compared.
        for (const std::string& line : Workbench())
        {
            if (line.rfind("viewer", 0) == 0)
            {
                viewerLines.push_back(line);
            }
        }
        EXPECT_EQ(viewerLines, c.expected);
    }
    // The lines are cleared at the start of each case, so this one comes from the last.
    EXPECT_TRUE(ui_.HasLine("Viewer \"FakeViewer\" opened."));
    core_->CloseAllViewers();
    // Instances are counted after the records are closed, so one left behind by a viewer that
    // failed to load would still show here.
    EXPECT_EQ(viewerDll_->GetInstanceCount(), 0) << "failed viewers were released";
}

// A property's values are read in one pass: value k from the first attribute named Value_k (any
// case, exactly that number), as many values as attributes beyond Index and Name, and tens of
// thousands of them load and save in a moment.
TEST_F(StateFileTest, PropertyValuesLoadInOnePass)
{
    // Loads a file with a single viewer and returns what its Colors property then holds, or an
    // empty list if there is no such property. Each call replaces the viewer of the call before.
    auto load = [&](const std::string& property)
    {
        const std::string file = R"(<Sarlo_Workbench_State_File><Viewer_List><Viewer DLL="TestViewer.so">)"
                                 R"(<Receiver_List/><Property_List>)" +
                                 property +
                                 "</Property_List></Viewer></Viewer_List></Sarlo_Workbench_State_File>";
        EXPECT_TRUE(core_->LoadStateFromText(file));
        EXPECT_EQ(CVXViewerRecord::GetCount(), 1);
        for (const auto& [name, values] : Viewer(CVXViewerRecord::GetAt(0))->Properties())
        {
            if (name == "Colors")
            {
                return values;
            }
        }
        return std::vector<std::string>{};
    };
    // Seven attributes stand beside Index and Name, so seven values result. Value_1, value_0 and
    // Value_2 fill places 1, 0 and 2. Value_01, VALUE_2, Value_3x and Other fill none but still
    // count, which leaves four empty values at the end.
    EXPECT_EQ(load(R"(<Property Index="1" Name="Colors" Value_1="b" value_0="a" Value_01="x" Value_2="c" )"
                   R"(VALUE_2="not first" Value_3x="y" Other="z"/>)"),
              (std::vector<std::string>{"a", "b", "c", "", "", "", ""}));

    // Through a whole state file and back.
    std::string property = R"(<Property Index="1" Name="Colors")";
    for (int k = 0; k < 2000; ++k)
    {
        // The attributes are spelled and spaced as the writer puts them out, in rising order,
        // because the saved file is searched for this very text further down.
        property += platform::FormatC(R"( Value_%d="v%d")", {k, k});
    }
    const std::vector<std::string> values = load(property + "/>");
    ASSERT_EQ(values.size(), 2000u);
    EXPECT_EQ(values[1999], "v1999");
    ASSERT_TRUE(core_->SaveState(Path("many.xml")));
    EXPECT_NE(ReadFile(Path("many.xml")).find(property + "/>"), std::string::npos);

    // Fifty thousand values are written and read in well under a second of processor time; a search
    // per value takes minutes. The time counted is this thread's processor time, which other work on
    // the machine does not stretch as it does the wall clock.
    auto threadCpuTime = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    constexpr int kCount = 50000;
    std::vector<std::string> many;
    for (int k = 0; k < kCount; ++k)
    {
        many.push_back(platform::FormatC("v%d", {k}));
    }
    CXmlNode element;
    // The clock starts after the list is built, so only the writing and the reading are measured.
    const auto start = threadCpuTime();
    WritePropertyXml(&element, 1, "Colors", many);
    EXPECT_EQ(ReadPropertyValues(&element), many);
    // A search from the first attribute for each value would take about 50000 * 25000 = 1.25
    // billion comparisons for the reading alone. The limit leaves ample room for a slow machine
    // and still catches that.
    EXPECT_LT(threadCpuTime() - start, 20s) << "a search per value";
    EXPECT_EQ(element.GetAttribute("Value_49999"), "v49999");
}

TEST_F(StateFileTest, SavingTheStateKeepsThePluginDefaultsOfTheFile)
{
    const std::string defaults = core_->GetDefaultSettingsPath();
    MakeReceiver("NMEA 1", {1});
    ASSERT_TRUE(core_->SaveState(defaults));
    VXPluginObject* first = viewerDll_->GetFirstInstance();
    ASSERT_TRUE(first->SetProperty(1, "Colors", {"blue", "black"}));
    ASSERT_TRUE(viewerDll_->SaveDefaults(first));
    std::string text = ReadFile(defaults);
    // The extra element goes in just before the closing root tag. It stands for content that the
    // save does not produce from the workbench and so has to carry over from the old file.
    text.insert(text.rfind("</Sarlo_Workbench_State_File>"),
                "  <File_Converter>\r\n    <Tags Value=\"1\"/>\r\n  </File_Converter>\r\n");
    // This must overwrite the very file that the two saves below write to, so the test relies on
    // the default settings path being defaults.xml in the root folder.
    Write("defaults.xml", text);

    ASSERT_TRUE(core_->SaveState(defaults));
    // The second save reads a file that already holds the kept elements, which is where a copy
    // added per save would show up as a duplicate.
    ASSERT_TRUE(core_->SaveState(defaults));
    const std::string saved = ReadFile(defaults);
    EXPECT_NE(saved.find("  <Plugin DLL=\"TestViewer.so\" PropertyCount=\"3\">\r\n"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<Property Index=\"1\" Name=\"Colors\" Value_0=\"blue\" Value_1=\"black\"/>"),
              std::string::npos);
    EXPECT_NE(saved.find("  <File_Converter>\r\n    <Tags Value=\"1\"/>\r\n  </File_Converter>\r\n"),
              std::string::npos);
    // Equal first and last positions mean one occurrence. They would also be equal if there were
    // none, but the search for the Plugin element above rules that out.
    EXPECT_EQ(saved.find("<Plugin"), saved.rfind("<Plugin")) << "kept once, not once per save";
    EXPECT_NE(saved.find("<Receiver Name=\"NMEA 1\""), std::string::npos);

    // New viewers still get the saved defaults.
    VXPluginObject* viewer = viewerDll_->CreateInstance();
    ASSERT_NE(viewer, nullptr);
    std::string name;
    std::vector<std::string> values;
    ASSERT_TRUE(viewer->GetProperty(1, &name, &values));
    EXPECT_EQ(values, (std::vector<std::string>{"blue", "black"}));
    // This instance was made directly and belongs to no viewer record, so the test has to release
    // it itself.
    viewerDll_->ReleaseInstance(viewer);
}

TEST_F(StateFileTest, TheBuiltInDefaultConfiguration)
{
    const std::string& text = BuiltInDefaultConfiguration();
    EXPECT_EQ(
        text.rfind(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Sarlo_Workbench_State_File>\r\n  <Settings>\r\n",
            0),
        0u);
    EXPECT_NE(text.find("      <Tag Index=\"1\" Key=\"37683200\" String=\"ENTRY\"/>\r\n"), std::string::npos);
    EXPECT_NE(
        text.find(
            "      <Property_List PropertyCount=\"10\">\r\n        <Property Index=\"1\" Name=\"Bilinear\""),
        std::string::npos)
        << "TrackMap counts 10 properties and lists nine";
    EXPECT_NE(
        text.find(
            "<Property Index=\"9\" Name=\"Receiver\" Value_0=\"NMEA 1\" Value_1=\"10000\" Value_2=\"0\" "
            "Value_3=\"32512\"/>"),
        std::string::npos);
    EXPECT_NE(text.find("<Position Left=\"-2\" Right=\"231\" Top=\"219\" Bottom=\"474\"/>"),
              std::string::npos);
    // This looks at the first line end only; the comparison with the source text below covers the
    // rest.
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
    Write("builtin.xml", text);
    EXPECT_TRUE(XmlLintAccepts(Path("builtin.xml")));
    // Nothing of the hand-written text is lost or reordered on its way through the writer: only the
    // line ends change.
    std::string source(BuiltInDefaultConfigurationSource());
    // Each replacement makes the text one character longer and moves the line feed to at + 1. The
    // search goes on at at + 2, since from at + 1 it would find the same line feed for ever.
    for (std::size_t at = source.find('\n'); at != std::string::npos; at = source.find('\n', at + 2))
        source.replace(at, 1, "\r\n");
    // The source has no line end after its last line; the writer adds that one.
    EXPECT_EQ(text, source + "\r\n");

    // Loaded here, its ComLink receiver and its five viewers are missing and skipped.
    ASSERT_TRUE(core_->LoadDefaultConfiguration());
    for (const char* dll :
         {"FixTable.dll", "CarrierBars.dll", "SatDome.dll", "TrackMap.dll", "TrendChart.dll"})
    {
        EXPECT_TRUE(ui_.HasLine(platform::FormatC("Couldn't open view from DLL: %s", {dll})));
    }
    EXPECT_EQ(core_->GetSettings().GetDateFormat(), "%Y-%m-%d");
    EXPECT_EQ(core_->GetSettings().GetTag(3)->text, "MARK");
    // Loading the built-in text must not leave a temporary file in the working folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "temp.xml"));
}

TEST_F(StateFileTest, AFailedSaveIsReported)
{
    EXPECT_FALSE(core_->SaveState(Path("missing-folder/state.xml")));
    // The save must not create the missing folder on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(Path("missing-folder")));
}

} // namespace
