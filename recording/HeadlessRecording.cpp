// CHeadlessRecording: a device-less receiver feeding one or more recordings.
#include "recording/HeadlessRecording.h"

#include <algorithm>

#include "core/Receiver.h"
#include "platform/Numbers.h"
#include "protocols/framework/Protocol.h"
#include "recording/LogWriter.h"

CHeadlessRecording::CHeadlessRecording(CProtocol* protocol, const std::string& name)
    : receiver_(new CVXReceiver(CVXReceiver::Unlisted{})), protocolType_(protocol != nullptr ? protocol->GetType() : -1)
{
    receiver_->SetName(name);
    if (protocol != nullptr)
    {
        // Recorded bytes, as from the log player: never ask them for a version.
        protocol->SetDeviceGuid(kLogPlayerDeviceKind);
        receiver_->AddProtocol(protocol);
    }
}

CHeadlessRecording::~CHeadlessRecording()
{
    Stop();
    receiver_->Destroy();
}

bool CHeadlessRecording::Start(LogType type, const std::filesystem::path& folder, const std::string& stem)
{
    std::error_code ec;
    std::string name = stem;
    for (int variant = 2; std::filesystem::exists(folder / ExplicitLogFileName(type, name + ".x"), ec); ++variant)
    {
        name = platform::FormatC("%s_%d", {stem, variant});
    }
    const std::string explicitName = name + ".x";
    // A conversion may wait for the disk: the files are made now, so a file that cannot be made
    // fails the start and the names below are those taken.
    const CDiskWaitScope diskWait(true);
    if (!receiver_->StartLog(type, folder.string(), name, protocolType_, platform::FileTime{}, explicitName.c_str(),
                             nullptr))
    {
        return false;
    }
    // The names the recordings actually took: another program may have made a file of this name
    // since the look above, and a RINEX recording names its files by period.
    files_ = finished_;
    for (const std::string& file : receiver_->GetRecordingFiles())
    {
        files_.emplace_back(file);
    }
    return true;
}

void CHeadlessRecording::Feed(const std::uint8_t* data, std::size_t length)
{
    // What is fed comes from a file or a test: it runs at the recording's speed and loses nothing.
    const CDiskWaitScope diskWait(true);
    while (length > 0)
    {
        const auto block = static_cast<std::uint16_t>(std::min<std::size_t>(length, 0xFFFF));
        receiver_->OnData(data, block);
        data += block;
        length -= block;
    }
}

bool CHeadlessRecording::Stop()
{
    std::vector<std::string> files;
    const bool whole = receiver_->StopAllLogsChecked(&files);
    for (const std::string& file : files)
    {
        finished_.emplace_back(file);
    }
    files_ = finished_;
    return whole;
}
