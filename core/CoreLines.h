// What the event console is given: text made safe to show and to write to its log, and the
// summarising of bursts of alike lines (a receiver sending garbage reports an error per frame).
#pragma once

#include <chrono>
#include <cstddef>
#include <set>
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
// masked, and with every name masked: a word of capitals (with digits only beside an underscore)
// such as a message name, so that an error about many messages is one kind, whatever the
// messages. Of each burst of lines of one kind the first kShownPerBurst are shown as they are; the
// rest are counted and reported as "... N more like: <the latest of them>" (with the count of
// different names among them when there was more than one) when the burst ends (no line of its
// kind for kQuiet) and, while it lasts, every kSummaryEvery. At most kKinds kinds are followed one
// by one; lines of further kinds form one more burst of their own while the others last, so that
// no number of kinds makes the output grow. Not thread-safe.
class CLineBursts
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kShownPerBurst = 10;
    static constexpr Clock::duration kQuiet = std::chrono::seconds(5);
    static constexpr Clock::duration kSummaryEvery = std::chrono::seconds(10);
    // Kinds followed one by one.
    static constexpr std::size_t kKinds = 32;
    // Different names counted in one summary; more are told as "at least".
    static constexpr std::size_t kNamesCounted = 1000;

    // Appends to out what to print for the line at time now: summaries of bursts that ended, then
    // the line itself or a summary that is due.
    void Add(std::string_view line, Clock::time_point now, std::vector<std::string>* out);
    // Appends the summaries of bursts that ended by now.
    void Expire(Clock::time_point now, std::vector<std::string>* out);
    // Appends the summary of every burst with lines not shown, and forgets every burst.
    void Flush(std::vector<std::string>* out);

    // The kind of a line (exposed for tests); names, when given, gets the masked names, each
    // followed by a blank.
    static std::string KindOf(std::string_view line, std::string* names = nullptr);

private:
    struct Burst
    {
        std::string kind;
        int shown = 0;
        long long unshown = 0;
        std::string latest;
        // The names of the unshown lines, up to kNamesCounted.
        std::set<std::string> names;
        // The burst of the kinds beyond kKinds.
        bool others = false;
        Clock::time_point lastSeen;
        Clock::time_point lastSummary;
    };
    static void Summarise(Burst& burst, std::vector<std::string>* out);
    // Shows the line or counts it in the burst.
    static void Count(Burst& burst, std::string_view line, std::string names, Clock::time_point now,
                      std::vector<std::string>* out);

    std::vector<Burst> bursts_;
    // The lines of kinds beyond kKinds; active while its lastSeen is within kQuiet.
    Burst others_;
    bool othersActive_ = false;
};
