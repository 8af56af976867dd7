// Bytes and messages per second through the TBP framer and validation, for both frame variants.
#include "messages/MsgBase.h"
#include "protocols/tbp/TbpProtocol.h"
#include "protocols/tbp/catalog/TbpCatalog.h"
#include "tools/tbpgen/TbpGen.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// A stream of generated frames of one variant: every catalogued ID in turn, `dataWords` data words each
// (0: a spread of sizes up to the variant's largest frame), repeated to about 4 MB.
std::vector<std::uint8_t> MakeStream(int variant, std::size_t dataWords)
{
    std::vector<std::uint8_t> stream;
    const tbp::TbpCatalogEntry* rows =
        variant == 1 ? tbp::GetTbpMsgCatalog() : tbp::GetTbpTransferMsgCatalog();
    const std::size_t maxWords = variant == 1 ? tbpgen::kMaxDataWordsFirst : tbpgen::kMaxDataWordsSecond;
    while (stream.size() < (4u << 20))
    {
        for (const tbp::TbpCatalogEntry* row = rows; row->name[0] != '\0'; ++row)
        {
            if (row->id == 0)
                continue;
            tbpgen::FrameSpec spec;
            spec.variant = variant;
            spec.id = row->id;
            const std::size_t words =
                dataWords != 0 ? dataWords : (row->id * 37u + stream.size()) % (maxWords + 1);
            spec.data = tbpgen::PatternData(words, row->id);
            const auto frame = tbpgen::BuildWireFrame(spec);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
    }
    return stream;
}

void CountMessage(void* context, CMsgBase*)
{
    ++*static_cast<std::int64_t*>(context);
}

// Arguments: variant, data words per frame (0 = spread), block size in bytes.
void BM_TbpFeed(benchmark::State& state)
{
    const auto variant = static_cast<int>(state.range(0));
    const auto stream = MakeStream(variant, static_cast<std::size_t>(state.range(1)));
    const auto block = static_cast<std::size_t>(state.range(2));
    CTbpProtocol protocol;
    protocol.SetDeviceGuid(kLogPlayerDeviceKind);
    std::int64_t messages = 0;
    protocol.SetMsgCallback(&CountMessage, &messages);
    for (auto _ : state)
    {
        for (std::size_t pos = 0; pos < stream.size(); pos += block)
            protocol.Feed(stream.data() + pos, static_cast<unsigned>(std::min(block, stream.size() - pos)));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
    state.SetItemsProcessed(messages);
    state.counters["messages_per_pass"] =
        benchmark::Counter(static_cast<double>(messages) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TbpFeed)
    ->ArgNames({"variant", "words", "block"})
    ->Args({1, 0, 65535})
    ->Args({2, 0, 65535})
    ->Args({1, 0, 4096})
    ->Args({2, 0, 4096})
    ->Args({1, 100, 65535})
    ->Args({2, 100, 65535})
    ->Args({1, 32, 65535})
    ->Args({2, 32, 65535})
    ->Args({2, 0, 64});

} // namespace

BENCHMARK_MAIN();
