// The RINEX road of a recording: one navigation file per day or hour, named by the RINEX writer. The
// file opened at the start gets the name of the first period once a message tells the time; each
// later period gets a new file. No existing file is ever emptied, replaced or deleted: a name in use
// gives way to its first free variant.
#include <cstring>
#include <utility>

#include "messages/CoreHooks.h"
#include "recording/LogFormatWriter.h"
#include "recording/LogTextFile.h"
#include "recording/LogWriter.h"
#include "recording/RinexNavWriter.h"
#include "resources/NavFileStrings.h"

namespace
{

// A RINEX name split before its first '.' (the extension ".26N" keeps the year).
std::pair<std::string, std::string> SplitAtFirstDot(const std::string& name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos)
    {
        return {name, std::string()};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

void SayWhenNameTaken(const std::string& wanted, const std::string& taken)
{
    if (taken != wanted)
    {
        hooks::PrintFormatted("Log file %s exists already; recording into %s instead.", {wanted, taken});
    }
}

} // namespace

void CVXMsgLogWriter::StartRinexFile()
{
    if (auto* rinex = dynamic_cast<CRinexNavWriter*>(formatWriter_))
    {
        std::lock_guard<std::mutex> names(nameLock_);
        rinex->SetWrittenFile(fileName_);
    }
    const char* period = formatWriter_->GetFileName();
    rinexPeriodName_ = period != nullptr ? period : "";
    CHeapText header(formatWriter_->GetHeader());
    rinexHeaderLength_ = header != nullptr ? std::strlen(header.get()) : 0;
    if (header != nullptr)
    {
        Emit(std::string_view(header.get(), rinexHeaderLength_));
    }
}

void CVXMsgLogWriter::RewriteRinexHeader()
{
    if (file_ == nullptr || !file_->IsOpen() || rinexHeaderLength_ == 0)
    {
        return;
    }
    CHeapText header(formatWriter_->GetHeader());
    // The writer's header has one length by construction; a header of another length would cut into
    // the first record or leave bytes of the old one, so it is never written over the start.
    if (header == nullptr || std::strlen(header.get()) != rinexHeaderLength_)
    {
        return;
    }
    Flush();
    if (!file_->Seek(0, CLogTextFile::Origin::Begin))
    {
        return;
    }
    out_.assign(header.get(), rinexHeaderLength_);
    Flush();
    (void)file_->Seek(0, CLogTextFile::Origin::End);
}

void CVXMsgLogWriter::EndRinexFile()
{
    RewriteRinexHeader();
    WriteFormatted(formatWriter_->GetFooter());
    const auto* rinex = dynamic_cast<const CRinexNavWriter*>(formatWriter_);
    if (rinex != nullptr && rinex->RecordsOfEndedPeriod() == 0)
    {
        // A file with a header only: say so, so nobody looks for navigation data in it.
        hooks::PrintFormatted(res::kRinexPeriodWithoutRecord, {fileName_});
    }
}

void CVXMsgLogWriter::WriteRinex(CMsgBase* message)
{
    auto* rinex = dynamic_cast<CRinexNavWriter*>(formatWriter_);
    if (rinex == nullptr)
    {
        if (formatWriter_ != nullptr)
        {
            WriteFormatted(formatWriter_->FormatMessage(message));
        }
        return;
    }
    const platform::FileTime periodEnd = rinex->GetPeriodEnd();
    const platform::FileTime time = rinex->GetPeriodStart(message);
    if (time.ticks != 0 && periodEnd.ticks == 0)
    {
        // The first period: the file opened at the start takes the period's name, unless it was made
        // for that name already.
        const char* period = rinex->GetFileName();
        if (period != nullptr && rinexPeriodName_ != period && file_ != nullptr)
        {
            const auto [stem, extension] = SplitAtFirstDot(period);
            const std::string taken = file_->RenameToFreeName(stem, extension);
            if (taken.empty())
            {
                hooks::PrintFormatted("RINEX log %s could not be renamed to %s; it keeps its name.",
                                      {fileName_, std::string(period)});
            }
            else
            {
                SayWhenNameTaken(period, taken);
                rinex->SetWrittenFile(taken);
                std::lock_guard<std::mutex> names(nameLock_);
                fileName_ = taken;
                if (!files_.empty())
                {
                    files_.back() = file_->GetFullPath();
                }
            }
            rinexPeriodName_ = period;
        }
    }
    else if (time.ticks != 0 && time >= periodEnd)
    {
        // The period ended: the file gets its final header and the held records, the next one starts.
        EndRinexFile();
        Flush();
        rinexHeaderLength_ = 0;
        if (file_ != nullptr)
        {
            file_->Close();
        }
        // The message is formatted once its period's file is open (or known to be missing), so the
        // console lines about its records name the file they go to.
        const char* period = rinex->GetFileName();
        const std::string name = period != nullptr ? period : "";
        std::string taken;
        if (!name.empty() && file_ != nullptr)
        {
            const auto [stem, extension] = SplitAtFirstDot(name);
            taken = file_->OpenWriteFreeName(stem, extension);
        }
        if (taken.empty())
        {
            // Records wait for the next period's file; until then nothing is written.
            hooks::PrintFormatted("RINEX log %s could not be created; this period is not recorded.", {name});
            rinex->SetWrittenFile(std::string());
            CHeapText dropped(rinex->FormatMessage(message));
            return;
        }
        SayWhenNameTaken(name, taken);
        {
            std::lock_guard<std::mutex> names(nameLock_);
            fileName_ = taken;
            files_.push_back(file_->GetFullPath());
        }
        StartRinexFile();
        CHeapText text(rinex->FormatMessage(message));
        if (text != nullptr)
        {
            Emit(std::string_view(text.get()));
        }
        return;
    }
    WriteFormatted(rinex->FormatMessage(message));
}
