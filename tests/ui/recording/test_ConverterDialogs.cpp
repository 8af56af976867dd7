// The converter dialogs driven as a user drives them: the log converter's enabling rules, a real NMEA
// capture converted by the dialog's worker, refusals, Stop and closing while converting; the XML
// converter's boxes, its table and its remembered values; the main window's converter commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>

#include "core/DefaultConfiguration.h"
#include "datafiles/RecordingServices.h"
#include "resources/ConverterStrings.h"
#include "resources/Strings.h"
#include "tests/recording/FilesTestUtil.h"
#include "tests/ui/UiTestUtil.h"
#include "tests/ui/WindowFixture.h"
#include "tests/TestInput.h"
#include "ui/recording/ConverterDialogs.h"

using rectest::TempFolder;

namespace
{

// The trailing slash lets a capture's file name be appended directly, as in kCaptures +
// "skytraq-dgps.log".
const std::string kCaptures = std::string(SARLO_SHARED_DATA) + "/nmea-real/";
const std::string kGpxSchema = std::string(SARLO_SHARED_DATA) + "/schemas/gpx10.xsd";

// Answers the dialogs' file questions with set answers and counts them.
class CAnsweringChooser : public CConverterFileChooser
{
public:
    std::optional<std::string> OpenFile(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return openAnswer;
    }
    std::optional<std::string> SaveFile(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return saveAnswer;
    }
    std::optional<std::string> Folder(QWidget*, const std::string&, const std::string&) override
    {
        return folderAnswer;
    }
    // The answers start empty, and an empty answer stands for a cancelled question. An answer that
    // is set stays until a test changes it, so it also serves later browses.
    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    std::optional<std::string> folderAnswer;
};

// The lookup result is dereferenced unchecked, so pass only numbers that FindConvertKind knows.
// The tests use 5, the NMEA to GPX conversion.
const ConvertKind& Kind(int kind)
{
    return *FindConvertKind(kind);
}

// Each test gets its own folder and chooser, because the framework builds a new fixture object per
// test. Dialogs are given the chooser's address and are locals of the test body, so they are gone
// before the members they point to.
class ConverterDialogTest : public ::testing::Test
{
protected:
    // This runs before each test, so one process calls it several times when the tests run
    // together.
    void SetUp() override { InstallRecordingServices(); }
    TempFolder folder_;
    CAnsweringChooser chooser_;
};

} // namespace

TEST_F(ConverterDialogTest, ConvertNeedsBothPathsAndTheBrowsersFillThem)
{
    CLogConverterDialog dialog(Kind(5), nullptr, &chooser_);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Convert NMEA-Log to GPX-Log");
    // The output folder starts as the current folder; without an input, nothing to convert.
    EXPECT_EQ(dialog.GetOutputPath(), std::filesystem::current_path().string());
    EXPECT_FALSE(dialog.ConvertButton()->isEnabled());
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // Choosing the input puts the output beside it.
    chooser_.openAnswer = "/data/drive/run1.log";
    // The chosen path does not exist on disk. The output becomes its parent folder, /data/drive,
    // replacing the current folder the dialog started with.
    QTest::mouseClick(dialog.InputBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.GetInputPath(), "/data/drive/run1.log");
    EXPECT_EQ(dialog.GetOutputPath(), "/data/drive");
    EXPECT_TRUE(dialog.ConvertButton()->isEnabled());

    // Cancelling the folder browser empties the output folder.
    chooser_.folderAnswer.reset();
    QTest::mouseClick(dialog.OutputBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.GetOutputPath(), "");
    EXPECT_FALSE(dialog.ConvertButton()->isEnabled());
    chooser_.folderAnswer = folder_.String();
    QTest::mouseClick(dialog.OutputBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.GetOutputPath(), folder_.String());
    EXPECT_TRUE(dialog.ConvertButton()->isEnabled());

    // Typing counts as well.
    dialog.InputEdit()->clear();
    EXPECT_FALSE(dialog.ConvertButton()->isEnabled());
    // Convert looks at whether both fields hold text, not at whether the input exists: no x.log
    // was written. The output still holds the folder chosen above, so the typed name alone enables
    // the button again.
    QTest::keyClicks(dialog.InputEdit(), "x.log");
    EXPECT_TRUE(dialog.ConvertButton()->isEnabled());
}

TEST_F(ConverterDialogTest, ARealCaptureBecomesValidGpxThroughTheDialogsWorker)
{
    CLogConverterDialog dialog(Kind(5), nullptr, &chooser_);
    dialog.show();
    dialog.SetInputPath(kCaptures + "skytraq-dgps.log");
    dialog.SetOutputPath(folder_.String());
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    // Accepts both outcomes of the click: the worker is still running, or it has already finished
    // and left an output path. Requiring IsConverting alone would make the test depend on timing.
    EXPECT_TRUE(dialog.IsConverting() || !dialog.GetLastResult().output.empty());
    ASSERT_TRUE(uitest::WaitUntil([&] { return !dialog.IsConverting(); }, std::chrono::seconds(30)));
    const CLogConversion::Result& result = dialog.GetLastResult();
    ASSERT_TRUE(result.complete) << result.error;
    // The output name is the input's name with its extension replaced, placed in the output
    // folder: skytraq-dgps.log gives skytraq-dgps.gpx.
    EXPECT_EQ(result.output, folder_.Path() / "skytraq-dgps.gpx");
    EXPECT_TRUE(dialog.GetStatusText().contains(QString::fromStdString(result.output.string())));
    EXPECT_EQ(dialog.ProgressBar()->value(), dialog.ProgressBar()->maximum());
    EXPECT_TRUE(rectest::XmllintAccepts(result.output, kGpxSchema));
    // Passing the schema is not enough, since a GPX file without a single track point can be valid
    // too. This shows that positions from the capture arrived.
    EXPECT_NE(rectest::ReadWhole(result.output).find("<trkpt "), std::string::npos);
    // Idle again: everything but Stop.
    EXPECT_TRUE(dialog.ConvertButton()->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
    uitest::Screenshot(dialog, "log-converter.png");
}

// The result names both paths and wraps over several lines: the dialog grows to hold it, and the path
// fields keep their height, also when the user makes the dialog narrower.
TEST_F(ConverterDialogTest, TheResultTextLeavesThePathFieldsWhole)
{
    // The status text contains the output path, so a folder name of almost 70 characters plus a
    // second level forces it to wrap. Both levels must exist before Convert is clicked, because a
    // missing output folder is refused.
    const std::filesystem::path deep =
        folder_.Path() / "a folder for the converted drive recordings of the long test campaign" / "second day";
    std::filesystem::create_directories(deep);
    CLogConverterDialog dialog(Kind(5), nullptr, &chooser_);
    dialog.show();
    // The heights measured below mean something only once the window is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetInputPath(kCaptures + "skytraq-dgps.log");
    dialog.SetOutputPath(deep.string());
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitUntil([&] { return !dialog.IsConverting(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(dialog.GetLastResult().complete) << dialog.GetLastResult().error;
    // The status label is recognised by its text, so this search has to come after the conversion
    // has set the final text.
    QLabel* status = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == dialog.GetStatusText())
            status = label;
    ASSERT_NE(status, nullptr);
    // Both widths are read before the first pass, so the resize inside the loop cannot change the
    // second one. The first pass measures the width the dialog has after the result, the second
    // the narrowest allowed.
    for (int width : {dialog.width(), dialog.minimumWidth()})
    {
        SCOPED_TRACE(width);
        dialog.resize(width, dialog.height());
        // Lets the layout react to the resize before anything is measured; otherwise the checks
        // could see the old geometry.
        QCoreApplication::processEvents();
        for (QLineEdit* field : {dialog.InputEdit(), dialog.OutputEdit()})
            EXPECT_GE(field->height(), field->sizeHint().height());
        // heightForWidth gives the height the wrapped text needs at the label's present width, so
        // a smaller label would hide its last lines.
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << "the result is cut";
        // Makes sure the case is really exercised: with a font height of 16 pixels the label must
        // be taller than 32. A short text on one line would pass the check above without proving
        // anything.
        EXPECT_GT(status->height(), 2 * status->fontMetrics().height()) << "the result is not wrapped";
    }
    uitest::Screenshot(dialog, "log-converter-long-result.png");
}

TEST_F(ConverterDialogTest, AMissingFolderOrTheInputAsOutputIsSaidInTheDialog)
{
    // The NMEA text is deliberately stored under a .gpx name. Converting in.gpx into its own
    // folder would produce in.gpx again, which is the collision the second half of the test needs.
    rectest::WriteWhole(folder_ / "in.gpx", "$GPTXT,01,01,02,x*00\r\n");
    CLogConverterDialog dialog(Kind(5), nullptr, &chooser_);
    dialog.show();
    dialog.SetInputPath(folder_ / "in.gpx");
    dialog.SetOutputPath(folder_ / "missing");
    // Refusals are decided during the click itself, so IsConverting is checked straight away,
    // without waiting for a worker.
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.IsConverting());
    EXPECT_TRUE(dialog.GetStatusText().contains("does not exist")) << dialog.GetStatusText().toStdString();
    dialog.SetOutputPath(folder_.String());
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.IsConverting());
    EXPECT_TRUE(dialog.GetStatusText().contains("input file itself"));
    // The input must be unchanged byte for byte, which shows that the refusal came before the
    // output was opened for writing.
    EXPECT_EQ(rectest::ReadWhole(folder_ / "in.gpx"), "$GPTXT,01,01,02,x*00\r\n");
    EXPECT_TRUE(dialog.ConvertButton()->isEnabled());
}

// A named pipe is refused at once (the dialog's thread never waits for a writer), and a log without
// anything the output records says so instead of reporting a converted empty file.
TEST_F(ConverterDialogTest, APipeOrALogWithoutWhatTheOutputNeedsIsSaid)
{
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang
    // the test here.
    const std::string fifo = folder_ / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The checksum is correct: XOR over the characters between $ and * gives 1B. The sentence is
    // therefore well formed, and what it lacks is a position or speed, not validity.
    rectest::WriteWhole(folder_ / "text.log", "$GPTXT,01,01,02,no fix*1B\r\n");
    CLogConverterDialog dialog(Kind(5), nullptr, &chooser_);
    dialog.show();
    dialog.SetOutputPath(folder_.String());
    dialog.SetInputPath(fifo);
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.IsConverting());
    EXPECT_TRUE(dialog.GetStatusText().contains("not a regular file")) << dialog.GetStatusText().toStdString();

    dialog.SetInputPath(folder_ / "text.log");
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitUntil([&] { return !dialog.IsConverting(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(dialog.GetLastResult().nothingFound);
    EXPECT_TRUE(dialog.GetStatusText().contains("holds no sentence with a position or speed"))
        << dialog.GetStatusText().toStdString();
    EXPECT_FALSE(dialog.GetStatusText().contains("Converted"));
    // Finding nothing must not leave an empty output file behind either.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "text.gpx"));
    uitest::Screenshot(dialog, "log-converter-nothing-found.png");
}

// Runs the same large conversion twice, ended once by the Stop button and once by Escape. Both
// must end as a stopped conversion with a well-formed partial file; they differ in whether the
// dialog stays open.
TEST_F(ConverterDialogTest, StopAndClosingWhileConvertingLeaveFinishedFiles)
{
    const std::string once = testinput::Read(kCaptures + "skytraq-dgps.log");
    std::string big;
    // Whole copies of the capture are appended until at least 16777216 bytes are reached, enough
    // work for the conversion to be still running when it is interrupted. The capture must not be
    // empty, or this loop would never end.
    while (big.size() < 16u * 1024 * 1024)
        big += once;
    rectest::WriteWhole(folder_ / "big.log", big);
    for (const bool close : {false, true})
    {
        SCOPED_TRACE(close ? "close" : "stop");
        CLogConverterDialog dialog(Kind(5), nullptr, &chooser_);
        dialog.show();
        dialog.SetInputPath(folder_ / "big.log");
        dialog.SetOutputPath(folder_.String());
        QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog.IsConverting());
        // While converting only Stop is there.
        EXPECT_TRUE(dialog.StopButton()->isEnabled());
        EXPECT_FALSE(dialog.ConvertButton()->isEnabled());
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        EXPECT_FALSE(dialog.InputBrowseButton()->isEnabled());
        // Waits for some progress so that the interruption falls in the middle of the work. The
        // outcome is not checked here; the assertions after the interruption decide the test.
        uitest::WaitUntil([&] { return dialog.ProgressBar()->value() > 0; });
        if (close)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
        // Only asked: the dialog's thread does not wait for the worker, whose end notice finishes
        // the conversion (and then closes the dialog when that was asked for).
        EXPECT_FALSE(dialog.StopButton()->isEnabled());
        ASSERT_TRUE(uitest::WaitUntil([&] { return !dialog.IsConverting(); }, std::chrono::seconds(30)));
        // After Stop the dialog stays open with its result; after Escape it is hidden once the
        // worker has ended. The object itself is a local, so its result can still be read.
        EXPECT_EQ(dialog.isVisible(), !close);
        const CLogConversion::Result& result = dialog.GetLastResult();
        EXPECT_TRUE(result.stopped);
        // Fewer bytes read than the file holds proves that the worker really broke off instead of
        // running to the end.
        EXPECT_LT(result.bytesRead, big.size());
        EXPECT_TRUE(dialog.GetStatusText().startsWith("Stopped after")) << dialog.GetStatusText().toStdString();
        // A stopped conversion still closes its XML elements, so the shortened file passes the
        // schema.
        EXPECT_TRUE(rectest::XmllintAccepts(result.output, kGpxSchema));
        // The next pass writes to the same name, so the partial file is removed to give it a clean
        // start.
        std::filesystem::remove(result.output);
    }
}

TEST_F(ConverterDialogTest, XmlConverterAsksForWhatIsMissingAndConverts)
{
    uitest::CRecordingPrompts prompts;
    const std::string defaults = folder_ / "defaults.xml";
    rectest::WriteWhole(defaults, BuiltInDefaultConfiguration());
    // The remembered values outlive a dialog within the process. Clearing them keeps another
    // test's values from filling the boxes, which must start empty here.
    XmlConverterMemory() = {};
    CXmlConverterDialog dialog(defaults, prompts, nullptr, &chooser_);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "File converter");
    uitest::Screenshot(dialog, "xml-converter.png");

    // The missing values are asked for in a fixed order: tags, then input, then output. This click
    // finds all three empty and reports the tags; the next one, with tags typed, reports the
    // input.
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    QTest::keyClicks(dialog.TagsEdit(), "a b");
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    const std::string input = folder_ / "log.xml";
    rectest::WriteWhole(input, "<r><a>1</a><b>2</b><a>3</a><b>4</b></r>");
    chooser_.openAnswer = input;
    dialog.OnBrowseInput();
    // The output was filled in beside the input; without it the third box would come.
    EXPECT_EQ(dialog.OutputEdit()->text().toStdString(), folder_ / "log.txt");
    dialog.OutputEdit()->clear();
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[0], res::kXmlTagsMissing);
    EXPECT_EQ(prompts.shown[1], res::kXmlInputMissing);
    EXPECT_EQ(prompts.shown[2], res::kXmlOutputMissing);

    // The output the user typed stays when another input is chosen.
    QTest::keyClicks(dialog.OutputEdit(), QString::fromStdString(folder_ / "table.txt"));
    dialog.OnBrowseInput();
    EXPECT_EQ(dialog.OutputEdit()->text().toStdString(), folder_ / "table.txt");
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.back(), res::kXmlConverted);
    // The tags "a b" become the columns: a=1 and b=2 form the first row, a=3 and b=4 the second.
    // Tabs separate columns and a line break separates rows, with none after the last.
    EXPECT_EQ(rectest::ReadWhole(folder_ / "table.txt"), "1\t2\n3\t4");

    // An existing output: No keeps it; Yes converts again.
    prompts.shown.clear();
    rectest::WriteWhole(folder_ / "table.txt", "keep");
    prompts.yes = false;
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    // Exactly one box: after No, neither a success nor a failure message follows the question.
    EXPECT_EQ(prompts.shown, std::vector<std::string>{std::string(res::kXmlOutputExists)});
    EXPECT_EQ(rectest::ReadWhole(folder_ / "table.txt"), "keep");
    // The input as output is refused before anything is asked.
    dialog.OutputEdit()->setText(QString::fromStdString(input));
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.back(), res::kXmlOutputIsInput);
    EXPECT_EQ(rectest::ReadWhole(input), "<r><a>1</a><b>2</b><a>3</a><b>4</b></r>");
    // Not XML, or no tag found: a failure box.
    prompts.yes = true;
    dialog.OutputEdit()->setText(QString::fromStdString(folder_ / "table.txt"));
    dialog.TagsEdit()->setText("z");
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.back(), res::kXmlNothingFound);
    // Yes gave up the old content: "keep" is gone and the file is left empty although no tag z was
    // found.
    EXPECT_EQ(rectest::ReadWhole(folder_ / "table.txt"), "");
    rectest::WriteWhole(input, "just text");
    // The tag is still z, which this input does not hold either, yet the box says that the input
    // is not XML. That check therefore takes precedence over finding nothing.
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.back(), res::kXmlNotXml);
    dialog.InputEdit()->setText(QString::fromStdString(folder_ / "none.xml"));
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    // The box text is a fixed beginning followed by the system's own message for a missing file.
    EXPECT_EQ(prompts.shown.back(), std::string(res::kXmlInputOpenFailed) + "No such file or directory");
    // A named pipe is refused at once instead of holding the window until a writer comes.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.xml").c_str(), 0600), 0);
    dialog.InputEdit()->setText(QString::fromStdString(folder_ / "pipe.xml"));
    QTest::mouseClick(dialog.ConvertButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.back(), std::string(res::kXmlInputOpenFailed) + std::string(res::kConvertNotRegular));
}

TEST_F(ConverterDialogTest, XmlConverterRemembersItsValuesInTheDefaultsFile)
{
    uitest::CRecordingPrompts prompts;
    const std::string defaults = folder_ / "defaults.xml";
    rectest::WriteWhole(defaults, BuiltInDefaultConfiguration());
    XmlConverterMemory() = {};
    // Each pass leaves by Escape without converting, so closing alone must save the values. Three
    // rounds rewrite the same file, which would reveal entries being added instead of replaced.
    for (const char* tags : {"a", "a b", "a b c"})
    {
        CXmlConverterDialog dialog(defaults, prompts, nullptr, &chooser_);
        dialog.TagsEdit()->setText(tags);
        dialog.InputEdit()->setText("/d/in.xml");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    }
    EXPECT_TRUE(rectest::XmllintAccepts(defaults));
    const std::string text = rectest::ReadWhole(defaults);
    // First and last occurrence at the same position means no second Tags element. The equality
    // would also hold if there were none at all; reading the values back below rules that out.
    EXPECT_EQ(text.find("<Tags "), text.rfind("<Tags "));
    // A new run of the program reads them back; the output was never chosen, so the next input
    // fills it in.
    XmlConverterMemory() = {};
    CXmlConverterDialog dialog(defaults, prompts, nullptr, &chooser_);
    EXPECT_EQ(dialog.GetValues(), (XmlConverterValues{"a b c", "/d/in.xml", ""}));
}

TEST(ConverterCommands, TheMainWindowOpensEachConverter)
{
    uitest::CProgramFolder folder;
    uitest::CFakeOwner owner;
    uitest::CRecordingPrompts prompts;
    CMainFrame frame(&owner, &prompts, folder.Root());
    ASSERT_TRUE(frame.Create());
    // The order matters: titles below is matched to this list by index, so a new command needs its
    // title at the same place.
    const std::vector<unsigned> commands{res::ID_CONVERT_TBP_NMEA, res::ID_CONVERT_TBP_GML, res::ID_CONVERT_TBP_TRACE,
                                         res::ID_CONVERT_TBP_GPX,  res::ID_CONVERT_NMEA_GPX, res::ID_XML_CONVERTER};
    // The actions exist as soon as the frame is created but stay disabled until
    // InstallConverterCommands connects them.
    for (unsigned id : commands)
        EXPECT_FALSE(frame.GetAction(id)->isEnabled());
    InstallConverterCommands(frame, prompts);
    const std::vector<QString> titles{"Convert TBP-Log to NMEA-Log", "Convert TBP-Log to GML-Log",
                                      "Convert TBP-Log to Trace-Log", "Convert TBP-Log to GPX-Log",
                                      "Convert NMEA-Log to GPX-Log", "File converter"};
    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        QAction* action = frame.GetAction(commands[i]);
        ASSERT_TRUE(action->isEnabled());
        QString seen;
        // Must be queued before the trigger, which does not return while the modal dialog is open.
        // The dialog's own event loop runs this callback, which notes the title and closes the
        // dialog, and that lets trigger return.
        QTimer::singleShot(0, [&seen] {
            if (QWidget* modal = QApplication::activeModalWidget())
            {
                seen = modal->windowTitle();
                modal->close();
            }
        });
        action->trigger();
        EXPECT_EQ(seen, titles[i]);
    }
    frame.close();
}
