// What the event console is given: text made safe to show and to write to its log, and the
// summarising of bursts of alike lines (a receiver sending garbage reports an error per frame).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text with every byte that is not printable written as "\xHH" (hex): controls (ESC, NUL, ...),
// DEL and bytes that do not form a printable UTF-8 character. Printable ASCII and UTF-8 text stay.
// keepLineEnds: CR and LF stay wherever they are (a counted text); otherwise only the line end at
// the very end of the text stays (one line).
std::string PrintableText(std::string_view text, bool keepLineEnds);

// Lines that may repeat without end (protocol and device reports) are grouped by their kind: the
// line with every word holding a digit (numbers, times, hex values) and every unprintable byte
// masked. Of each burst of lines of one kind the first kShownPerBurst are shown as they are; the rest
// are counted and reported as "... N more like: <the latest of them>" when the burst ends (no line
// of its kind for kQuiet) and, while it lasts, every kSummaryEvery. Not thread-safe.
class CLineBursts
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kShownPerBurst = 10;
    static constexpr Clock::duration kQuiet = std::chrono::seconds(5);
    static constexpr Clock::duration kSummaryEvery = std::chrono::seconds(10);
    // Kinds followed at once; a new kind beyond them ends the burst seen least recently.
    static constexpr std::size_t kKinds = 32;

    // Appends to out what to print for the line at time now: summaries of bursts that ended, then
    // the line itself or a summary that is due.
    void Add(std::string_view line, Clock::time_point now, std::vector<std::string>* out);
    // Appends the summaries of bursts that ended by now.
    void Expire(Clock::time_point now, std::vector<std::string>* out);
    // Appends the summary of every burst with lines not shown, and forgets every burst.
    void Flush(std::vector<std::string>* out);

    // The kind of a line (exposed for tests).
    static std::string KindOf(std::string_view line);

private:
    struct Burst
    {
        std::string kind;
        int shown = 0;
        long long unshown = 0;
        std::string latest;
        Clock::time_point lastSeen;
        Clock::time_point lastSummary;
    };
    static void Summarise(Burst& burst, std::vector<std::string>* out);

    std::vector<Burst> bursts_;
};
