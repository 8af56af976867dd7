// The core's plug-in scan and loader checks, plug-in defaults, protocol prototypes and serial numbers.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Core.h"
#include "core/PluginDll.h"
#include "protocols/framework/Protocol.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/core/plugins/FakeDevice.h"
#include "xml/XmlNode.h"

using namespace coretest;

namespace
{

// Puts each name under kFakePlugins, keeping the order given. Whether a file exists is not checked
// here, so a misspelt name only shows up later, in CTempProgramFolder or in the test.
std::vector<std::filesystem::path> FakeFiles(std::initializer_list<const char*> names)
{
    std::vector<std::filesystem::path> files;
    for (const char* name : names)
    {
        files.push_back(kFakePlugins / name);
    }
    return files;
}

// True when want appears in lines in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& want)
{
    // Index of the wanted line still awaited. It only moves forward, so one line satisfies at most
    // one entry. With want A, B the lines A, X, B take it from 0 to 1 to 2 and pass; the lines B,
    // A leave it at 1, because B went by while A was awaited.
    std::size_t next = 0;
    for (const std::string& line : lines)
    {
        // The bound is tested first: once the last entry is found, next equals want.size() and
        // want[next] would read past the end. Lines after that are simply passed over.
        if (next < want.size() && line == want[next])
        {
            ++next;
        }
    }
    if (next == want.size())
    {
        return ::testing::AssertionSuccess();
    }
    std::string all;
    for (const auto& line : lines)
    {
        all += "\n  " + line;
    }
    // Here next is below want.size(), so want[next] exists. The line it names may well be among
    // the lines printed, only earlier than the entries wanted before it.
    return ::testing::AssertionFailure()
           << "missing or out of order: \"" << want[next] << "\"; lines:" << all;
}

} // namespace

// The expected order ignores case: BadApi comes before betaViewer.SO, and that before Evil. A
// plain byte comparison would put the lower-case name after every other one.
TEST(PluginScan, LoadsGoodPluginsInNameOrderAndReportsEveryRefusal)
{
    CTempProgramFolder folder(
        FakeFiles({"AlphaDevice.so", "betaViewer.SO", "NewViewer.so", "OldViewer.so", "WrongDevice.so",
                   "NoVersion.so", "BadApi.so", "NoDotApi.so", "WrongType.so", "NoDescription.so",
                   "NoCreate.so", "NullCreate.so", "PlayerDevice.so"}));
    // Files that are no plug-ins, and a link that leads out of the folder.
    std::ofstream(folder.Plugins() / "notes.txt") << "not a plug-in";
    // A good library under a name with a second dot, so nothing but the name can keep it out of
    // the scan.
    std::filesystem::copy_file(kFakePlugins / "AlphaDevice.so", folder.Plugins() / "two.dots.so");
    // A folder with the right ending: the extension alone must not make an entry a plug-in.
    std::filesystem::create_directory(folder.Plugins() / "sub.so");
    // The link's target is a copy of a library that loads well from the plugins folder, so the
    // refusal of Evil.so can only come from where the link leads.
    std::filesystem::copy_file(kFakePlugins / "AlphaDevice.so", folder.Root() / "Outside.so");
    std::filesystem::create_symlink(folder.Root() / "Outside.so", folder.Plugins() / "Evil.so");

    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));

    // InOrder lets other lines, such as those about unloading, come between these. A library of
    // the wrong kind gives two lines, first "Incorrect DLL ..." and then "DLL loading failed", and
    // both are expected next to each other in the list.
    EXPECT_TRUE(InOrder(ui.Lines(), {
                                        "DLL AlphaDevice.so loaded successfully.",
                                        "Incorrect plugin API version v5.0 (BadApi.so).",
                                        "DLL betaViewer.SO loaded successfully.",
                                        "DLL Evil.so refused: only the plugins folder is loaded.",
                                        "DLL NewViewer.so loaded successfully.",
                                        "DLL loading failed: NoCreate.so.",
                                        "DLL loading failed: NoDescription.so.",
                                        "Incorrect plugin API version v4 (NoDotApi.so).",
                                        "Not Sarlo Analyzer plugin DLL: NoVersion.so.",
                                        "DLL loading failed: NullCreate.so.",
                                        "Incorrect DLL OldViewer.so loaded successfully.",
                                        "DLL loading failed: OldViewer.so.",
                                        "DLL PlayerDevice.so loaded successfully.",
                                        "Incorrect DLL WrongDevice.so loaded successfully.",
                                        "DLL loading failed: WrongDevice.so.",
                                        "Unknown plugin type 3 in DLL WrongType.so.",
                                        "DLL loading failed: WrongType.so.",
                                        "VX Core Initialized.",
                                    }));
    // A refused file that was mapped is unmapped again.
    EXPECT_TRUE(ui.HasLine("DLL BadApi.so unloaded successfully."));
    // These three are passed over in silence, unlike the refused files above. Searching for a part
    // of the name catches a line of any wording.
    for (const auto& line : ui.Lines())
    {
        EXPECT_EQ(line.find("two.dots"), std::string::npos) << line;
        EXPECT_EQ(line.find("notes.txt"), std::string::npos) << line;
        EXPECT_EQ(line.find("sub.so"), std::string::npos) << line;
    }

    // Each kind has its own list, still in the order of the scan. The size is asserted because the
    // lines below index into the list.
    ASSERT_EQ(core.GetDeviceDlls().size(), 2u);
    EXPECT_EQ(core.GetDeviceDlls()[0]->GetName(), "AlphaDevice.so");
    EXPECT_EQ(core.GetDeviceDlls()[1]->GetName(), "PlayerDevice.so");
    ASSERT_EQ(core.GetViewerDlls().size(), 2u);
    EXPECT_EQ(core.GetViewerDlls()[0]->GetName(), "betaViewer.SO");
    EXPECT_EQ(core.GetViewerDlls()[1]->GetName(), "NewViewer.so");
    EXPECT_EQ(core.GetDeviceDlls()[1]->GetKindGuid(), kLogPlayerDeviceKind);
    // Configurations written on Windows name the ".dll".
    EXPECT_EQ(core.FindDeviceDll("AlphaDevice.dll"), core.GetDeviceDlls()[0]);
    // The scan accepts ".SO" and sorts without regard to case, but the lookup by name is exact
    // about case, even though it takes ".dll" for ".so".
    EXPECT_EQ(core.FindDeviceDll("alphadevice.so"), nullptr);

    core.Shutdown();
    EXPECT_TRUE(ui.HasLine("DLL AlphaDevice.so unloaded successfully."));
    EXPECT_TRUE(core.GetDeviceDlls().empty());
}

// Calls Load directly instead of going through the scan, so the folder check has to sit in the
// loader itself.
TEST(PluginScan, FilesOutsideThePluginFolderAreNeverLoaded)
{
    CTempProgramFolder folder({});
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    // The first path is plainly elsewhere. The second begins with the plugins folder's own path
    // and then climbs out with "..", so comparing the beginnings of the unresolved paths would let
    // it through.
    for (const std::string& path : {(kFakePlugins / "AlphaDevice.so").string(),
                                    (folder.Plugins() / ".." / ".." / "AlphaDevice.so").string()})
    {
        SCOPED_TRACE(path);
        CVXPluginDll dll;
        EXPECT_FALSE(dll.Load(path));
        EXPECT_FALSE(dll.IsLoaded());
    }
    // The message holds the bare file name, which is the same for both paths. It cannot tell which
    // of them was reported, so the results are checked for each path in the loop.
    EXPECT_TRUE(ui.HasLine("DLL AlphaDevice.so refused: only the plugins folder is loaded."));
}

// A call without an interface fails but does not use up the initialization: the next call on the
// same core succeeds, and only the one after that is refused as a second.
TEST(PluginScan, InitFailsWithoutInterfaceAndOnSecondCall)
{
    CTempProgramFolder folder({});
    CTestUi ui;
    CVXCore core(folder.Root());
    EXPECT_FALSE(core.Init(nullptr));
    EXPECT_TRUE(core.Init(&ui));
    EXPECT_FALSE(core.Init(&ui));
    EXPECT_TRUE(std::filesystem::exists(folder.Root() / "logs" / "eventconsole.log"));
}

TEST(PluginVersions, MajorPartRules)
{
    struct Case
    {
        const char* version;
        const char* major;
    };
    // The major part is what stands before the first dot, so "v10.1.2" gives "v10" and not
    // "v10.1". Without a dot there is no major part at all, which is why "v4" gives an empty text,
    // just as ".5" does.
    for (const Case& c :
         {Case{"v4.0", "v4"}, Case{"v4", ""}, Case{".5", ""}, Case{"v10.1.2", "v10"}, Case{"", ""}})
    {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(GetMajorVersion(c.version), c.major);
    }
}

TEST(PluginDll, UnloadWaitsForTheLastInstance)
{
    CTempProgramFolder folder(FakeFiles({"AlphaDevice.so"}));
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    CVXPluginDll* dll = core.GetDeviceDlls().at(0);
    VXPluginObject* device = dll->CreateInstance();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(dll->GetInstanceCount(), 1);
    // An instance runs code that lies in the mapped library, so unmapping it now would leave the
    // object's virtual calls pointing nowhere. Unload therefore refuses, reports the count and
    // leaves the library loaded; after ReleaseInstance the same call succeeds.
    EXPECT_FALSE(dll->Unload());
    EXPECT_TRUE(ui.HasLine("Reference counter 1 in library \"AlphaDevice.so\" unload."));
    EXPECT_TRUE(dll->IsLoaded());
    dll->ReleaseInstance(device);
    EXPECT_TRUE(dll->Unload());
}

TEST(PluginDll, DefaultsApplyToInstancesAndSavingKeepsOtherElements)
{
    CTempProgramFolder folder(FakeFiles({"AlphaDevice.so"}));
    // PropertyCount 2: the foreign child in between uses up the second place, so "Extra" stays.
    std::ofstream(folder.Root() / "defaults.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<Sarlo_Workbench_Default_Settings>\r\n"
           "  <Settings Keep=\"1\"/>\r\n"
           "  <Plugin DLL=\"AlphaDevice.so\" PropertyCount=\"2\">\r\n"
           "    <Property Index=\"0\" Name=\"Mode\" Value_0=\"b\"/>\r\n"
           "    <Other/>\r\n"
           "    <Property Index=\"1\" Name=\"Extra\" Value_0=\"x\"/>\r\n"
           "  </Plugin>\r\n"
           "</Sarlo_Workbench_Default_Settings>\r\n";
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    CVXPluginDll* dll = core.GetDeviceDlls().at(0);
    // The cast is unchecked and holds only because AlphaDevice.so makes CFakeDevice objects.
    auto* first = static_cast<CFakeDevice*>(dll->GetFirstInstance());
    EXPECT_EQ(first->Property(0), "b");
    // The "x" of the file was not applied, so the "saved" found at the end can only come from the
    // SetProperty call below.
    EXPECT_EQ(first->Property(1), "");

    auto* device = static_cast<CFakeDevice*>(dll->CreateInstance());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Property(0), "b"); // copied from the first instance
    device->SetProperty(1, "Extra", {"saved"});
    EXPECT_TRUE(dll->SaveDefaults(device));
    dll->ReleaseInstance(device);

    // The file is read afresh from disk, so the checks below see what was really written and not
    // what the DLL object remembers.
    CXmlNode document;
    CXmlNode* root = document.Load(core.GetDefaultSettingsPath());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindChild("Settings"), nullptr);
    CXmlNode* entry = root->FindChild("Plugin");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetAttribute("PropertyCount"), "2");
    // Saving replaces everything inside the plug-in's own entry: "Other" and the old "Extra" are
    // gone, leaving two properties that match PropertyCount. What stands beside the entry, like
    // "Settings", is kept.
    CXmlNode* second = entry->GetFirstChild()->GetNextSibling();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetAttribute("Name"), "Extra");
    EXPECT_EQ(second->GetAttribute("Value_0"), "saved");
    EXPECT_EQ(second->GetNextSibling(), nullptr);
}

// The file is well-formed XML with another root element. Init still succeeds with it, and only the
// saving is refused.
TEST(PluginDll, SavingDefaultsNeverOverwritesAForeignDocument)
{
    CTempProgramFolder folder(FakeFiles({"AlphaDevice.so"}));
    const std::string foreign = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Something_Else/>\r\n";
    std::ofstream(folder.Root() / "defaults.xml") << foreign;
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));
    EXPECT_FALSE(core.GetDeviceDlls().at(0)->SaveDefaults(core.GetDeviceDlls().at(0)->GetFirstInstance()));
    // Compared as raw bytes, so even a rewrite that changed nothing but line ends or spacing would
    // show.
    std::ifstream in(folder.Root() / "defaults.xml", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), foreign);
}

TEST(CoreServices, ProtocolPrototypesAndSerialNumbers)
{
    CTempProgramFolder folder({});
    CTestUi ui;
    CVXCore core(folder.Root());
    ASSERT_TRUE(core.Init(&ui));

    // With true the core hands out its shared prototype, the same object at each call, as the
    // lookup by name confirms. With false the caller gets an object of its own and has to end it
    // with Destroy, as is done for tbp below.
    CProtocol* nmea = core.GetProtocol(1, true);
    ASSERT_NE(nmea, nullptr);
    EXPECT_EQ(nmea->GetKeyName(), "NMEA");
    EXPECT_EQ(core.GetProtocolByName("nmea", true), nmea);
    CProtocol* tbp = core.GetProtocol(2, false);
    ASSERT_NE(tbp, nullptr);
    EXPECT_NE(tbp, core.GetProtocol(2, true));
    EXPECT_EQ(tbp->GetType(), PROTOCOL_TBP);
    tbp->Destroy();
    CProtocol* agps = core.GetProtocolByName("agps3gpp2", true);
    ASSERT_NE(agps, nullptr);
    EXPECT_EQ(agps->GetType(), PROTOCOL_AGPS3GPP2);
    ASSERT_EQ(core.GetProtocols().size(), 4u);
    EXPECT_EQ(core.GetProtocols()[2]->GetKeyName(), "AGPS3GPP");
    // Ids start at 1 while the list starts at 0, so with four prototypes 0 and 5 are the nearest
    // ids outside the range.
    EXPECT_EQ(core.GetProtocol(5, true), nullptr);
    EXPECT_EQ(core.GetProtocol(0, false), nullptr);
    // "GPS" is a part of the key "AGPS3GPP": the lookup ignores case but wants the whole name.
    EXPECT_EQ(core.GetProtocolByName("GPS", true), nullptr);

    EXPECT_EQ(core.NextId(), 1);
    EXPECT_EQ(core.NextId(), 2);
    core.SetLastId(-1);
    EXPECT_EQ(core.NextId(), 1); // 0 is never handed out
    core.SetLastId(2147483647);
    // After the largest 32-bit value the numbers go on at the smallest. It is written as a
    // subtraction because 2147483648 does not fit an int, so negating that literal would give a
    // wider type.
    EXPECT_EQ(core.NextId(), -2147483647 - 1);
}

// Code that compares a device's kind with one of these constants would not notice a changed digit
// if both sides were built from it. The texts written out here would.
TEST(CoreServices, DeviceKindConstantsMatchTheirTexts)
{
    EXPECT_EQ(kSerialDeviceKind.ToString(), "{950FA3AD-6718-4E6A-9575-58962E484219}");
    EXPECT_EQ(kSerialDeviceKind2.ToString(), "{0A73CFD9-7750-4911-A1FD-8C78F8760247}");
    EXPECT_EQ(kTbpOnlyDeviceKind.ToString(), "{FFFB30A3-4FD8-4E25-96DE-A82497E79B30}");
    EXPECT_EQ(kLogPlayerDeviceKind.ToString(), "{BB2D2C75-2BE3-466D-BB1E-0323D96A2561}");
}
